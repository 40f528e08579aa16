// UI text: a graphic that lays its text out from a real font's metrics (FreeType) into a
// mesh of one quad (four vertices) per UTF-16 unit of the text, markup included, in the
// text's order. Headless: the mesh is what would be drawn.
//
// Layout: left-aligned lines from the top of the element's rectangle, wrapped at word
// breaks (after a space) to the rectangle's width (no wrapping for a width of 0), and at
// "\n". Each character's quad is its cell: from the pen position across its advance, from
// the line's descender to its ascender. A unit that draws nothing (markup, a line break,
// the second unit of a surrogate pair) gets a zero-size quad at the pen position.
// Vertex order in a quad: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left (1 and 3
// are opposite corners).
//
// Rich text (on by default): "<color=#RRGGBB>" or "<color=#RRGGBBAA>" ... "</color>"
// colours what lies between (nested tags stack); "<quad size="S" width="W" height="H" />"
// reserves a box of S·W by S·H pixels on the baseline's descender, carried by the tag's
// first unit. A tag that does not read is plain text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Canvas.h"
#include "engine/Vector.h"

namespace Engine {

// A font face at pixel sizes. The default font is DejaVu Sans from the system's fonts
// ($VANTOR_FONT names another file); without a readable font the metrics are a fixed
// fallback (advance size/2, ascender 0.8·size, descender −0.2·size) and an engine error
// line says so once. Characters the default face lacks (Chinese, for one) take their
// advance and their picture from a second face, WenQuanYi Micro Hei ($VANTOR_FONT_CJK
// names another file), when it is there.
class Font {
public:
    struct LineMetrics {
        float ascender = 0;   // above the baseline, positive
        float descender = 0;  // below the baseline, negative
        float lineHeight = 0;
    };
    static std::shared_ptr<Font> Default();
    static std::shared_ptr<Font> FromFile(const std::string& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool valid() const noexcept { return face_ != nullptr; }
    LineMetrics Metrics(int pixelSize);
    // The horizontal advance of the code point at that size, in pixels.
    float Advance(char32_t cp, int pixelSize);

    // A glyph's coverage picture: `width` × `height` bytes, rows from the top, placed
    // `left` pixels right of the pen and `top` pixels above the baseline.
    struct GlyphBitmap {
        int width = 0, height = 0, left = 0, top = 0;
        std::vector<uint8_t> coverage;
    };
    // Rasterises the code point at that size (from the second face when this one lacks
    // it); false when there is no face or nothing to draw (a space).
    bool RenderGlyph(char32_t cp, int pixelSize, GlyphBitmap& out);
    // The face that draws characters the default one lacks, or none.
    static std::shared_ptr<Font> Fallback();

private:
    Font() = default;
    void Select(int pixelSize);
    // The face (this or the fallback) holding the code point, and its glyph index.
    Font* FaceFor(char32_t cp, unsigned& glyph);
    bool isFallback_ = false;
    void* library_ = nullptr;  // FT_Library
    void* face_ = nullptr;     // FT_Face
    int selected_ = 0;
    std::unordered_map<uint64_t, float> advances_;
    std::unordered_map<int, LineMetrics> metrics_;
};

class Text : public Graphic {
public:
    const std::string& text() const noexcept { return text_; }
    // A new text marks the vertices dirty.
    void setText(std::string t);
    int fontSize() const noexcept { return fontSize_; }
    void setFontSize(int s);
    bool supportRichText() const noexcept { return richText_; }
    void setSupportRichText(bool v);
    const std::shared_ptr<Font>& font() const;
    void setFont(std::shared_ptr<Font> f);

    // Lays `s` out as this element would, appending to `out`.
    void LayoutText(const std::string& s, std::vector<UIVertex>& out) const;
    // The layout of any text element: `s` in `font` at `size` pixels into the rectangle
    // `r`, in the colour `base`, rich text read when `richText`.
    static void Layout(const std::string& s, Font& font, int size, bool richText, Color base, Rect r,
                       std::vector<UIVertex>& out);
    // The text the last mesh build laid out (a subclass may have swapped it in).
    const std::string& builtText() const noexcept { return built_; }

protected:
    // Fills the mesh from the text (a subclass may swap the text around the build).
    void OnPopulateMesh(std::vector<UIVertex>& out) override;

    // Writes the text field without marking anything dirty.
    void SwapText(std::string t) { text_ = std::move(t); }

private:
    std::string text_;
    std::string built_;
    int fontSize_ = 24;
    bool richText_ = true;
    mutable std::shared_ptr<Font> font_;
};

}  // namespace Engine
