/*
 * Loads font faces through FreeType, measures and rasterises their glyphs, and turns a string into
 * a mesh. A mesh build goes from OnPopulateMesh through LayoutText to the static Layout, which
 * works in three passes: measure the units and read tags, choose where lines start, then emit the
 * quads. Font caches line metrics and advances by pixel size. A face holds one current size, so
 * Select has to run before a glyph is loaded or the metrics are read.
 */
#include "engine/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "engine/Debug.h"
#include "engine/Transform.h"
#include "lite/Utf16.h"

namespace Engine {

namespace {
const char* const kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

}  // namespace


// ---------------------------------------------------------------- Font

std::shared_ptr<Font> Font::Default() {
    // The variable is read once, at the first call, and the font is then shared; an empty value
    // counts as unset.
    static std::shared_ptr<Font> font = [] {
        const char* env = std::getenv("VANTOR_FONT");
        return FromFile(env && *env ? env : kDefaultFont);
    }();
    return font;
}

std::shared_ptr<Font> Font::Fallback() {
    static std::shared_ptr<Font> font = []() -> std::shared_ptr<Font> {
        const char* env = std::getenv("VANTOR_FONT_CJK");
        std::string path = env && *env ? env : kCjkFont;
        std::error_code ec;
        // FromFile logs an error for a file it cannot open, so a missing second font is caught
        // here and stays quiet.
        if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
        auto f = FromFile(path);
        if (!f->valid()) return nullptr;
        // Makes FaceFor on this font stop at its own face instead of looking for a further
        // fallback.
        f->isFallback_ = true;
        return f;
    }();
    return font;
}

// Glyph index 0 is FreeType's "missing glyph". A code point of 0x80 or above that gets 0 here is
// looked up in the fallback; if that lacks it too, this face is returned with glyph 0, so its
// missing-glyph picture is used. Null comes back only when this font has no face and the fallback
// did not help.
Font* Font::FaceFor(char32_t cp, unsigned& glyph) {
    glyph = 0;
    if (face_) glyph = FT_Get_Char_Index(static_cast<FT_Face>(face_), cp);
    if (glyph != 0 || isFallback_ || cp < 0x80) return face_ ? this : nullptr;
    if (auto fb = Fallback()) {
        unsigned g = FT_Get_Char_Index(static_cast<FT_Face>(fb->face_), cp);
        if (g != 0) {
            glyph = g;
            return fb.get();
        }
    }
    return face_ ? this : nullptr;
}

bool Font::RenderGlyph(char32_t cp, int pixelSize, GlyphBitmap& out) {
    pixelSize = std::max(pixelSize, 1);
    unsigned glyph = 0;
    Font* f = FaceFor(cp, glyph);
    if (!f) return false;
    // The size is set on the face that was chosen, which may be the fallback's; a glyph index
    // means something only in the face it came from.
    f->Select(pixelSize);
    auto* face = static_cast<FT_Face>(f->face_);
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return false;
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    // A space renders to an empty bitmap. Coverage is one byte per pixel, so only the grey format
    // can be copied.
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) return false;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.left = face->glyph->bitmap_left;
    out.top = face->glyph->bitmap_top;
    out.coverage.resize(static_cast<size_t>(out.width) * out.height);
    // Source rows lie `pitch` bytes apart, which can exceed the width, so they are copied one by
    // one into a tightly packed picture.
    for (int y = 0; y < out.height; ++y)
        std::copy_n(bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch, out.width,
                    out.coverage.begin() + static_cast<ptrdiff_t>(y) * out.width);
    return true;
}

std::shared_ptr<Font> Font::FromFile(const std::string& path) {
    // The result is never null: on failure it is a font without a face, which callers tell by
    // valid().
    std::shared_ptr<Font> f(new Font());
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        Debug::LogError("Font: FreeType does not start; texts use fixed metrics");
        return f;
    }
    // Handed over before the face is opened, so the destructor releases the library even when
    // opening fails.
    f->library_ = lib;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0) {
        Debug::LogError("Font: cannot read " + path + "; texts use fixed metrics");
        return f;
    }
    f->face_ = face;
    return f;
}

Font::~Font() {
    // The face goes first, because closing the library also destroys the faces it still holds.
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

void Font::Select(int pixelSize) {
    // Needs a face. Callers clamp sizes to at least 1, so the initial 0 never matches and the
    // first call does set the size.
    if (selected_ == pixelSize) return;
    FT_Set_Pixel_Sizes(static_cast<FT_Face>(face_), 0, static_cast<FT_UInt>(pixelSize));
    selected_ = pixelSize;
}

Font::LineMetrics Font::Metrics(int pixelSize) {
    pixelSize = std::max(pixelSize, 1);
    auto it = metrics_.find(pixelSize);
    if (it != metrics_.end()) return it->second;
    LineMetrics m;
    if (!face_) {
        // At size 20 this gives 16, -4 and a line height of 20.
        m.ascender = 0.8f * pixelSize;
        m.descender = -0.2f * pixelSize;
        m.lineHeight = static_cast<float>(pixelSize);
    } else {
        Select(pixelSize);
        auto* face = static_cast<FT_Face>(face_);
        // FreeType gives these in 1/64 pixel, so 1216 means 19 pixels.
        m.ascender = face->size->metrics.ascender / 64.0f;
        m.descender = face->size->metrics.descender / 64.0f;
        m.lineHeight = face->size->metrics.height / 64.0f;
    }
    metrics_.emplace(pixelSize, m);
    return m;
}

float Font::Advance(char32_t cp, int pixelSize) {
    pixelSize = std::max(pixelSize, 1);
    // The size fills the upper 32 bits and the code point the lower, so no two pairs share a key.
    // An advance taken from the fallback is cached here as well.
    const uint64_t key = (static_cast<uint64_t>(pixelSize) << 32) | cp;
    auto it = advances_.find(key);
    if (it != advances_.end()) return it->second;
    // Stays in force when there is no face or the glyph fails to load.
    float adv = 0.5f * pixelSize;
    unsigned glyph = 0;
    if (Font* f = FaceFor(cp, glyph)) {
        f->Select(pixelSize);
        auto* face = static_cast<FT_Face>(f->face_);
        // Without hinting the advance is not rounded to whole pixels.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) == 0)
            adv = face->glyph->advance.x / 64.0f;
    }
    advances_.emplace(key, adv);
    return adv;
}

// ---------------------------------------------------------------- Text

void Text::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    SetVerticesDirty();
}

void Text::setFontSize(int s) {
    if (s == fontSize_) return;
    fontSize_ = s;
    SetVerticesDirty();
}

void Text::setSupportRichText(bool v) {
    if (v == richText_) return;
    richText_ = v;
    SetVerticesDirty();
}

const std::shared_ptr<Font>& Text::font() const {
    // Filled in on first use; setting a null font therefore brings the default back at the next
    // read.
    if (!font_) font_ = Font::Default();
    return font_;
}

void Text::setFont(std::shared_ptr<Font> f) {
    font_ = std::move(f);
    SetVerticesDirty();
}

void Text::OnPopulateMesh(std::vector<UIVertex>& out) {
    built_ = text_;
    LayoutText(text_, out);
}

namespace {

// The first pass fills one of these per UTF-16 unit. Left at its defaults, a unit has no advance
// and ends up as a zero-size quad.
struct Unit {
    float advance = 0;
    float boxHeight = 0;  // a quad tag's box; 0: the line's cell
    Color32 color;
    bool space = false;
    bool newline = false;
};

int HexDigit(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "<color=#RRGGBB>" or "<color=#RRGGBBAA>" at i: its length, 0 when it is none.
size_t ColorTag(std::u16string_view s, size_t i, Color32& c) {
    static const std::u16string_view head = u"<color=#";
    if (s.substr(i, head.size()) != head) return 0;
    size_t j = i + head.size();
    size_t digits = 0;
    while (j + digits < s.size() && HexDigit(s[j + digits]) >= 0) ++digits;
    // Exactly 6 or 8 digits must be followed at once by ">". "<color=#FF8000>" gives (255, 128, 0,
    // 255) and the length 8 + 6 + 1 = 15.
    if ((digits != 6 && digits != 8) || j + digits >= s.size() || s[j + digits] != u'>') return 0;
    auto byte = [&](size_t k) { return static_cast<uint8_t>(HexDigit(s[j + k]) * 16 + HexDigit(s[j + k + 1])); };
    c = Color32(byte(0), byte(2), byte(4), digits == 8 ? byte(6) : 255);
    return head.size() + digits + 1;
}

// A quoted number attribute `name="v"` inside [from, to).
bool Attribute(std::u16string_view tag, std::u16string_view name, float& v) {
    std::u16string key(name);
    key += u"=\"";
    size_t p = tag.find(key);
    if (p == std::u16string_view::npos) return false;
    p += key.size();
    size_t q = tag.find(u'"', p);
    if (q == std::u16string_view::npos) return false;
    std::string num = Vantor::Text::FromUtf16(tag.substr(p, q - p));
    char* end = nullptr;
    double d = std::strtod(num.c_str(), &end);
    // The whole value must read as a finite number, so "12px" is refused. On failure `v` is
    // untouched and the caller's default survives.
    if (num.empty() || end != num.c_str() + num.size() || !std::isfinite(d)) return false;
    v = static_cast<float>(d);
    return true;
}

// "<quad ... />" at i: its length and box, 0 when it is none.
size_t QuadTag(std::u16string_view s, size_t i, float& w, float& h) {
    static const std::u16string_view head = u"<quad";
    if (s.substr(i, head.size()) != head) return 0;
    size_t end = s.find(u'>', i);
    if (end == std::u16string_view::npos) return 0;
    auto tag = s.substr(i, end - i + 1);
    float size = 0, width = 1, height = 1;
    // Only the size is required; the factors default to 1. Size 20 with width 1.5 gives a box of
    // 30 by 20.
    if (!Attribute(tag, u"size", size)) return 0;
    Attribute(tag, u"width", width);
    Attribute(tag, u"height", height);
    w = std::max(0.0f, size * width);
    h = std::max(0.0f, size * height);
    return tag.size();
}

}  // namespace

void Text::LayoutText(const std::string& s, std::vector<UIVertex>& out) const {
    const auto rt = rectTransform();
    Layout(s, *font(), fontSize_, richText_, color(), rt ? rt->rect() : Rect{}, out);
}

void Text::Layout(const std::string& s, Font& f, int fontSize, bool richText_, Color baseColor, Rect r,
                  std::vector<UIVertex>& out) {
    const std::u16string u = Vantor::Text::ToUtf16(s);
    const int size = std::max(fontSize, 1);
    const Font::LineMetrics lm = f.Metrics(size);
    const Color32 base = ToColor32(baseColor);

    // Advances and colours per unit.
    std::vector<Unit> units(u.size());
    // A stack of open colours. The base at the bottom is never popped, so back() is valid
    // throughout.
    std::vector<Color32> colors{base};
    for (size_t i = 0; i < u.size();) {
        if (richText_ && u[i] == u'<') {
            Color32 c;
            float qw = 0, qh = 0;
            size_t n = ColorTag(u, i, c);
            if (n) {
                // The tag's own units take the colour outside it; the new one is pushed
                // afterwards.
                for (size_t k = 0; k < n; ++k) units[i + k].color = colors.back();
                colors.push_back(c);
                i += n;
                continue;
            }
            if (u.compare(i, 8, u"</color>") == 0) {
                // A closing tag with nothing open is still consumed as markup but leaves the base
                // colour.
                if (colors.size() > 1) colors.pop_back();
                for (size_t k = 0; k < 8; ++k) units[i + k].color = colors.back();
                i += 8;
                continue;
            }
            n = QuadTag(u, i, qw, qh);
            if (n) {
                for (size_t k = 0; k < n; ++k) units[i + k].color = colors.back();
                // Only the tag's first unit carries the box; the others keep a zero advance.
                units[i].advance = qw;
                units[i].boxHeight = qh;
                i += n;
                continue;
            }
        }
        Unit& un = units[i];
        un.color = colors.back();
        char16_t c = u[i];
        if (c == u'\n') {
            un.newline = true;
            ++i;
            continue;
        }
        char32_t cp = c;
        size_t len = 1;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second unit keeps its zero advance, so the pair is counted once.
            cp = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00);
            units[i + 1].color = un.color;
            len = 2;
        }
        un.advance = f.Advance(cp, size);
        un.space = c == u' ' || c == u'\t';
        i += len;
    }

    // Lines: greedy, breaking after the last space that fits (or before the unit that
    // does not fit when the line has no space).
    const float width = r.width;
    std::vector<size_t> lineStart{0};
    float x = 0;
    size_t lastSpace = SIZE_MAX;
    for (size_t k = 0; k < units.size(); ++k) {
        const Unit& un = units[k];
        if (un.newline) {
            lineStart.push_back(k + 1);
            x = 0;
            lastSpace = SIZE_MAX;
            continue;
        }
        // A space may hang over the right edge without wrapping, and a unit wider than the whole
        // line stays on it when it comes first, so no empty line is made.
        if (width > 0 && un.advance > 0 && x > 0 && x + un.advance > width && !un.space) {
            // With width 50 and advances of 10, "aaa bbbb" overflows at the second "b" (index 5).
            // The last space is at 3, so the new line starts at 4 and x restarts at 10 for the "b"
            // carried over.
            size_t start = (lastSpace != SIZE_MAX && lastSpace >= lineStart.back()) ? lastSpace + 1 : k;
            lineStart.push_back(start);
            x = 0;
            for (size_t j = start; j < k; ++j) x += units[j].advance;
            lastSpace = SIZE_MAX;
        }
        if (un.space) lastSpace = k;
        x += un.advance;
    }

    // Four vertices per unit, so unit k begins 4·k vertices after the old end of `out`.
    out.reserve(out.size() + units.size() * 4);
    size_t line = 0;
    float pen = r.x;
    // y grows upwards, so the first baseline lies one ascender below the top. For a rectangle from
    // -50 to 50 and an ascender of 16 it is 34; a line height of 20 puts the next at 14.
    float baseline = r.y + r.height - lm.ascender;
    for (size_t k = 0; k < units.size(); ++k) {
        while (line + 1 < lineStart.size() && k >= lineStart[line + 1]) {
            ++line;
            pen = r.x;
            baseline = r.y + r.height - lm.ascender - lm.lineHeight * static_cast<float>(line);
        }
        const Unit& un = units[k];
        float x0 = pen, x1 = pen, y0 = baseline, y1 = baseline;
        if (un.advance > 0) {
            x1 = pen + un.advance;
            y0 = baseline + lm.descender;
            // A quad tag's box stands on the descender and can rise above the line, since line
            // spacing does not adapt to it.
            y1 = un.boxHeight > 0 ? y0 + un.boxHeight : baseline + lm.ascender;
        }
        UIVertex v;
        v.color = un.color;
        v.position = Vector3(x0, y1, 0);
        v.uv0 = Vector2(0, 1);
        out.push_back(v);
        v.position = Vector3(x1, y1, 0);
        v.uv0 = Vector2(1, 1);
        out.push_back(v);
        v.position = Vector3(x1, y0, 0);
        v.uv0 = Vector2(1, 0);
        out.push_back(v);
        v.position = Vector3(x0, y0, 0);
        v.uv0 = Vector2(0, 0);
        out.push_back(v);
        pen += un.advance;
    }
}

}  // namespace Engine
