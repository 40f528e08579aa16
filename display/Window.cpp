/*
 * Renders the engine's scene through SDL and feeds SDL's events to the engine's input and its UI
 * toolkit. Drawing goes into one texture of the screen's size: cameras by depth, then canvases
 * that lie over them, the toolkit's root tree and the overlay callback; a window gets a stretched
 * copy, and an offscreen instance just keeps the texture. Open must succeed before anything else,
 * since the other methods need the renderer it makes. Screenshots and pixel queries share one lazy
 * copy of the last frame, which a new draw makes stale. Engine positions have y up and SDL's have
 * y down, so conversions in both directions go through a few small helpers.
 */
#include "display/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Debug.h"
#include "engine/Input.h"
#include "engine/Player.h"
#include "engine/RenderTexture.h"
#include "engine/Screen.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/Transform.h"
#include "lite/FileIO.h"
#include "lite/Utf16.h"
#include "platform/PirelUI.h"

namespace Engine {

namespace {

// Width and height of the square glyph atlas in pixels; a glyph larger than this in either
// direction is not drawn.
constexpr int kAtlasSize = 1024;

SDL_Color ToSdl(Color32 c) { return SDL_Color{c.r, c.g, c.b, c.a}; }

// Multiplies a colour's own alpha by a factor and truncates: 255 at 0.5 gives 127. The clamp is
// needed because converting a float outside 0..255 to uint8_t is undefined.
Color32 WithAlpha(Color32 c, float alpha) {
    c.a = static_cast<uint8_t>(std::clamp(c.a * alpha, 0.0f, 255.0f));
    return c;
}

// A glyph in the atlas: its place there and its offsets from the pen and baseline.
struct Glyph {
    // Atlas pixels, counted from the top left, without the one-pixel gap that GlyphOf leaves after
    // each glyph.
    SDL_Rect rect{0, 0, 0, 0};
    // left runs from the pen to the bitmap's left edge, top from the baseline up to its top edge,
    // both in pixels.
    int left = 0, top = 0;
    // Stays true for a glyph that could not be rendered or is too large. Such a glyph is cached
    // too, so it is not rendered again on each use.
    bool empty = true;
};

// One glyph image per font, pixel size and code point. Fonts are told apart by address, so two
// Font objects do not share entries.
struct GlyphKey {
    const Font* font;
    int size;
    char32_t cp;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const noexcept {
        // Puts the size in the high bits and spreads the code point by a multiplication, so that
        // neighbouring letters land in different buckets. The shift by 40 presumes a 64-bit
        // size_t. Collisions are harmless, as the key's equality decides.
        return std::hash<const void*>()(k.font) ^ (static_cast<size_t>(k.size) << 40) ^ (static_cast<size_t>(k.cp) * 2654435761u);
    }
};

// The SDL copy of an engine texture's pixels. The weak owner shows when the engine object is gone
// without keeping it alive.
struct CachedTexture {
    std::weak_ptr<const Object> owner;
    SDL_Texture* texture = nullptr;
    // Starts at -1 so that a new entry differs from any count from 0 up and gets its pixels on
    // first use.
    int applyCount = -1;
    int width = 0, height = 0;
};

}  // namespace

// The state behind Window. It owns its SDL objects as raw pointers, so whatever is created must
// also be released in the destructor.
struct Window::Impl {
    SDL_Window* window = nullptr;
    SDL_Surface* surface = nullptr;  // offscreen
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* frame = nullptr;
    // Size of the frame texture, set in EnsureFrame. Drawing, pixel queries and the y flip use
    // these values, not the Screen's, which may already have changed since the last draw.
    int frameW = 0, frameH = 0;
    // A camera's post-effect picture: the texture it goes back through (made anew only
    // when the size changes) and the pixels read back.
    SDL_Texture* effect = nullptr;
    // Both are 0 when the texture could not be made, so the next use tries again.
    int effectW = 0, effectH = 0;
    std::vector<uint32_t> effectPx;
    WindowOptions options;
    Stats stats;
    std::function<void(SDL_Renderer*)> overlay;
    std::function<bool(const SDL_Event&)> filter;

    // Readback of the last frame.
    std::vector<uint32_t> readback;  // top-down ABGR (RGBA bytes)
    // Cleared at the start of each Draw and set by Readback, so several pixel queries between two
    // frames cost one read.
    bool readbackValid = false;

    // Textures by the engine object they show.
    std::unordered_map<const Object*, CachedTexture> textures;
    // One white pixel, made on first use by White, which lets plain coloured rectangles take the
    // same path as textured ones.
    SDL_Texture* white = nullptr;

    // Glyph atlas (shelf packed; cleared when full).
    SDL_Texture* atlas = nullptr;
    std::unordered_map<GlyphKey, Glyph, GlyphKeyHash> glyphs;
    // Place for the next glyph in the current shelf, and the height of the tallest glyph in that
    // shelf, which decides where the next shelf begins.
    int shelfX = 0, shelfY = 0, shelfH = 0;

    // Keyboard axes.
    bool left = false, right = false, up = false, down = false;

    // Scratch list for DrawTriangles, kept between calls so that its memory is reused.
    std::vector<SDL_Vertex> verts;
    std::vector<int> indices;

    // The order matters: textures belong to the renderer and must go before it, and the renderer
    // must go before the window or surface it draws into. Open also relies on this to clean up
    // after a failure halfway, so each pointer may still be null.
    ~Impl() {
        for (auto& [k, t] : textures)
            if (t.texture) SDL_DestroyTexture(t.texture);
        if (white) SDL_DestroyTexture(white);
        if (atlas) SDL_DestroyTexture(atlas);
        if (frame) SDL_DestroyTexture(frame);
        if (effect) SDL_DestroyTexture(effect);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (surface) SDL_FreeSurface(surface);
    }

    // ---------------------------------------------------------------- textures

    SDL_Texture* Upload(const Object* key, const std::shared_ptr<const Object>& owner, int w, int h,
                        const std::vector<Color32>& pixels, int applyCount, bool everyFrame) {
        // The first use of a key inserts an empty entry, which the steps below fill.
        auto& c = textures[key];
        // The key is a bare address, which a new object can get after an old one has died, so the
        // owner is compared as well. A changed size also needs a new texture, because an SDL
        // texture cannot be resized.
        if (c.texture && (c.owner.expired() || c.owner.lock() != owner || c.width != w || c.height != h)) {
            SDL_DestroyTexture(c.texture);
            c = CachedTexture{};
        }
        if (!c.texture) {
            c.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
            // The entry stays behind without an owner and counts as expired, so the next
            // PruneTextures removes it.
            if (!c.texture) return nullptr;
            SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
            c.owner = owner;
            c.width = w;
            c.height = h;
        }
        // Uploading is the costly part, so a texture with an apply count is sent again only when
        // that count has moved.
        if (everyFrame || c.applyCount != applyCount) {
            // SDL reads w * 4 bytes for each of h rows, so a list of another length must not be
            // passed on.
            if (pixels.size() == static_cast<size_t>(w) * h)
                SDL_UpdateTexture(c.texture, nullptr, pixels.data(), w * 4);
            c.applyCount = applyCount;
        }
        return c.texture;
    }

    // Rows are uploaded as kept (bottom row first), so texture coordinates from the
    // bottom left map straight onto the SDL texture.
    SDL_Texture* TextureOf(const std::shared_ptr<Texture2D>& t) {
        if (!t) return nullptr;
        // Uploads again when the texture's apply count differs from the one last sent.
        return Upload(t.get(), t, t->width(), t->height(), t->GetPixels32(), t->applyCount(), false);
    }
    // A render texture has no apply count to compare, so its pixels are uploaded at each call.
    // Without an area there is nothing SDL could make a texture of.
    SDL_Texture* TextureOf(const std::shared_ptr<RenderTexture>& t) {
        if (!t || t->width() <= 0 || t->height() <= 0) return nullptr;
        return Upload(t.get(), t, t->width(), t->height(), t->pixels, 0, true);
    }

    // Frees the SDL copies of engine objects that have died. Draw calls it before drawing, so the
    // cache does not grow with textures that come and go.
    void PruneTextures() {
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.owner.expired()) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                // erase invalidates the iterator but returns the next one, so the loop moves on by
                // itself only in the other branch.
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    SDL_Texture* White() {
        // Made lazily, as the renderer does not exist yet when Impl is constructed.
        if (!white) {
            white = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 1, 1);
            uint32_t px = 0xFFFFFFFFu;
            SDL_UpdateTexture(white, nullptr, &px, 4);
            SDL_SetTextureBlendMode(white, SDL_BLENDMODE_BLEND);
        }
        return white;
    }

    // ---------------------------------------------------------------- glyphs

    const Glyph* GlyphOf(Font& font, int size, char32_t cp) {
        // Looks the glyph up and, on a miss, renders it, finds it a place on a shelf and uploads
        // it. Shelves are rows filled from left to right, each as high as its tallest glyph.
        GlyphKey key{&font, size, cp};
        if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
        Glyph g;
        Font::GlyphBitmap bm;
        if (font.RenderGlyph(cp, size, bm) && bm.width <= kAtlasSize && bm.height <= kAtlasSize) {
            if (!atlas) {
                atlas = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, kAtlasSize, kAtlasSize);
                SDL_SetTextureBlendMode(atlas, SDL_BLENDMODE_BLEND);
            }
            // The extra pixel keeps neighbours apart. With shelfX at 1000, a glyph 30 wide would
            // need 1031 pixels, so it opens a new shelf one pixel below the tallest glyph of the
            // old one.
            if (shelfX + bm.width + 1 > kAtlasSize) {
                shelfX = 0;
                shelfY += shelfH + 1;
                shelfH = 0;
            }
            if (shelfY + bm.height + 1 > kAtlasSize) {
                // Full: start again (the glyphs already drawn this frame are on screen).
                glyphs.clear();
                // The atlas keeps its old pixels, which new glyphs overwrite. With the map
                // emptied, no lookup can return a place that has been taken over.
                shelfX = shelfY = shelfH = 0;
            }
            std::vector<uint32_t> px(static_cast<size_t>(bm.width) * bm.height);
            for (size_t i = 0; i < px.size(); ++i) {
                // White with the coverage as alpha, so that the colour given to Quad tints the
                // glyph and one image serves text of all colours.
                Color32 c(255, 255, 255, bm.coverage[i]);
                std::memcpy(&px[i], &c, 4);
            }
            g.rect = SDL_Rect{shelfX, shelfY, bm.width, bm.height};
            // Replaces just this glyph's rectangle; the pitch is the bitmap's own row length, not
            // the atlas's.
            SDL_UpdateTexture(atlas, &g.rect, px.data(), bm.width * 4);
            shelfX += bm.width + 1;
            shelfH = std::max(shelfH, bm.height);
            g.left = bm.left;
            g.top = bm.top;
            g.empty = false;
        }
        // An unordered_map leaves its elements in place when it grows, so the pointer holds until
        // the map is cleared. A later GlyphOf call can do that, so use the result before asking
        // for the next glyph.
        return &glyphs.emplace(key, g).first->second;
    }

    // ---------------------------------------------------------------- primitives

    // A textured quad from four screen points (SDL pixels, top-left origin) in the order
    // top-left, top-right, bottom-right, bottom-left, with texture coordinates in the
    // same order.
    void Quad(SDL_Texture* tex, const SDL_FPoint p[4], const SDL_FPoint uv[4], Color32 color) {
        // An upright rectangle over an upright part of the texture is a plain copy, which
        // the software renderer does several times faster than triangles.
        if (tex && p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x &&
            uv[0].y == uv[1].y && uv[2].y == uv[3].y && uv[0].x == uv[3].x && uv[1].x == uv[2].x) {
            // A copy wants whole source pixels, so the 0..1 coordinates are scaled by the
            // texture's size.
            int tw = 0, th = 0;
            SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th);
            const float u0 = std::min(uv[0].x, uv[1].x), u1 = std::max(uv[0].x, uv[1].x);
            const float v0 = std::min(uv[0].y, uv[3].y), v1 = std::max(uv[0].y, uv[3].y);
            // Both edges are rounded and the size taken from them, so that neighbouring regions
            // meet without gap or overlap. In a texture 10 wide, 0..0.25 becomes pixels 0..3 and
            // 0.25..1 becomes 3..10.
            SDL_Rect src{static_cast<int>(std::lround(u0 * tw)), static_cast<int>(std::lround(v0 * th)), 0, 0};
            src.w = static_cast<int>(std::lround(u1 * tw)) - src.x;
            src.h = static_cast<int>(std::lround(v1 * th)) - src.y;
            const float x0 = std::min(p[0].x, p[1].x), x1 = std::max(p[0].x, p[1].x);
            const float y0 = std::min(p[0].y, p[3].y), y1 = std::max(p[0].y, p[3].y);
            // The texture's rows run from the bottom: v grows upwards on screen.
            int flip = SDL_FLIP_NONE;
            // SDL copies from ordered rectangles, which lose the direction. Mirror when u and x
            // run opposite ways.
            if ((uv[1].x < uv[0].x) != (p[1].x < p[0].x)) flip |= SDL_FLIP_HORIZONTAL;
            // Flips when the larger v lies at the top of the screen, as for sprites, whose first
            // row is the bottom one. Atlas glyphs have their smaller v at the top and are copied
            // unflipped.
            if ((uv[0].y > uv[3].y) == (p[0].y < p[3].y)) flip |= SDL_FLIP_VERTICAL;
            // A region that rounds to no pixels, or a target without area, draws nothing.
            if (src.w > 0 && src.h > 0 && x1 > x0 && y1 > y0) {
                SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
                SDL_SetTextureColorMod(tex, color.r, color.g, color.b);
                SDL_SetTextureAlphaMod(tex, color.a);
                SDL_RenderCopyExF(renderer, tex, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
                // The modulation is state of the texture, not of the call, so it is put back to
                // neutral for the texture's next use.
                SDL_SetTextureColorMod(tex, 255, 255, 255);
                SDL_SetTextureAlphaMod(tex, 255);
            }
            return;
        }
        // A turned or skewed quad goes out as two triangles that share the diagonal from corner 0
        // to corner 2. Colour travels with the vertices here, not with the texture.
        SDL_Vertex v[4];
        for (int i = 0; i < 4; ++i) v[i] = SDL_Vertex{p[i], ToSdl(color), uv[i]};
        static const int idx[6] = {0, 1, 2, 2, 3, 0};
        SDL_RenderGeometry(renderer, tex, v, 4, idx, 6);
    }

    // ---------------------------------------------------------------- the scene

    using ToScreen = std::function<SDL_FPoint(Vector3)>;

    // Flips y against the frame's height: in a frame 600 high, engine y 100 becomes SDL y 500.
    SDL_FPoint FromEngine(Vector3 s) const { return SDL_FPoint{s.x, static_cast<float>(frameH) - s.y}; }

    // Projects the sprite's four corners one by one, so a turned or scaled transform needs no
    // special case. A sprite without a texture is skipped, where DrawImage would fill with white.
    void DrawSprite(SpriteRenderer& r, const Camera& cam) {
        const auto& sp = r.sprite();
        if (!sp || !sp->texture()) return;
        SDL_Texture* tex = TextureOf(sp->texture());
        if (!tex) return;
        const auto tf = r.transform();
        const Matrix4x4& m = tf->localToWorldMatrix();
        Rect rc = sp->rect();
        Vector2 pv = sp->pivot();
        float ppu = sp->pixelsPerUnit();
        // The pivot is in pixels from the sprite's lower left corner and becomes the local origin.
        // A 100 x 50 sprite with pivot (50, 25) at 100 pixels per unit spans -0.5..0.5 by
        // -0.25..0.25.
        float x0 = -pv.x / ppu, x1 = (rc.width - pv.x) / ppu, y0 = -pv.y / ppu, y1 = (rc.height - pv.y) / ppu;
        // In Quad's corner order, starting at the top left; y1 is the upper edge because local y
        // points up.
        Vector3 corners[4] = {{x0, y1, 0}, {x1, y1, 0}, {x1, y0, 0}, {x0, y0, 0}};
        SDL_FPoint p[4];
        for (int i = 0; i < 4; ++i) p[i] = FromEngine(cam.WorldToScreenPoint(m.MultiplyPoint3x4(corners[i])));
        float tw = static_cast<float>(sp->texture()->width()), th = static_cast<float>(sp->texture()->height());
        // The sprite's rectangle counts from the texture's lower left, as the uploaded rows do, so
        // dividing by the size is enough.
        float u0 = rc.x / tw, u1 = (rc.x + rc.width) / tw, v0 = rc.y / th, v1 = (rc.y + rc.height) / th;
        SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        Quad(tex, p, uv, ToColor32(r.color()));
        ++stats.sprites;
    }

    // A rectangle of local space (x0..x1, y0..y1, y up) of a texture's (u0..u1, v0..v1).
    void LocalRect(SDL_Texture* tex, const ToScreen& to, const Matrix4x4& m, float x0, float y0, float x1, float y1,
                   float u0, float v0, float u1, float v1, Color32 color) {
        // Drops empty rectangles, which DrawImage relies on for borders of width 0.
        if (x1 <= x0 || y1 <= y0) return;
        // Local y points up, so the top corners take y1. The texture coordinates follow the same
        // order, which keeps each corner with its own part of the image.
        SDL_FPoint p[4] = {to(m.MultiplyPoint3x4({x0, y1, 0})), to(m.MultiplyPoint3x4({x1, y1, 0})),
                           to(m.MultiplyPoint3x4({x1, y0, 0})), to(m.MultiplyPoint3x4({x0, y0, 0}))};
        SDL_FPoint uv[4] = {{u0, v1}, {u1, v1}, {u1, v0}, {u0, v0}};
        Quad(tex, p, uv, color);
    }

    // Draws the rectangle as a white fill, one stretched region or nine parts. The alpha given
    // multiplies the image's own.
    void DrawImage(Image& img, const ToScreen& to, float alpha) {
        auto rt = img.rectTransform();
        if (!rt) return;
        const Rect r = rt->rect();
        const Matrix4x4& m = rt->localToWorldMatrix();
        Color32 color = WithAlpha(ToColor32(img.color()), alpha);
        const auto& sp = img.sprite();
        SDL_Texture* tex = sp ? TextureOf(sp->texture()) : nullptr;
        if (!tex) {
            // No sprite or no usable texture still gives a rectangle in the image's colour.
            LocalRect(White(), to, m, r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, 1, 1, color);
            return;
        }
        float tw = static_cast<float>(sp->texture()->width()), th = static_cast<float>(sp->texture()->height());
        Rect sr = sp->rect();
        Vector4 b = sp->border();
        // Slicing needs at least one border above 0; without that the whole region is stretched
        // over the rectangle.
        if (img.type() != ImageType::Sliced || (b.x <= 0 && b.y <= 0 && b.z <= 0 && b.w <= 0)) {
            LocalRect(tex, to, m, r.x, r.y, r.x + r.width, r.y + r.height, sr.x / tw, sr.y / th, (sr.x + sr.width) / tw,
                      (sr.y + sr.height) / th, color);
            return;
        }
        // Nine parts: borders kept in pixels (shrunk together when the rectangle is
        // smaller than they are), the middle stretched.
        float l = b.x, bo = b.y, rr = b.z, t = b.w;
        // Borders of 20 + 20 in a rectangle 30 wide get k = 0.75 and become 15 each. The middle is
        // then 0 wide and LocalRect drops it. The second test keeps the division away from 0.
        if (l + rr > r.width && l + rr > 0) {
            float k = r.width / (l + rr);
            l *= k;
            rr *= k;
        }
        if (bo + t > r.height && bo + t > 0) {
            float k = r.height / (bo + t);
            bo *= k;
            t *= k;
        }
        const float xs[4] = {r.x, r.x + l, r.x + r.width - rr, r.x + r.width};
        const float ys[4] = {r.y, r.y + bo, r.y + r.height - t, r.y + r.height};
        // Taken from the full borders, not the shrunk ones, so a shrunk border shows its whole
        // picture squeezed and not a cut-off part.
        const float us[4] = {sr.x / tw, (sr.x + b.x) / tw, (sr.x + sr.width - b.z) / tw, (sr.x + sr.width) / tw};
        const float vs[4] = {sr.y / th, (sr.y + b.y) / th, (sr.y + sr.height - b.w) / th, (sr.y + sr.height) / th};
        // j counts rows from the bottom and i columns from the left, matching the order of the
        // edge arrays.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                LocalRect(tex, to, m, xs[i], ys[j], xs[i + 1], ys[j + 1], us[i], vs[j], us[i + 1], vs[j + 1], color);
    }

    void DrawRawImage(RawImage& img, const ToScreen& to, float alpha) {
        auto rt = img.rectTransform();
        if (!rt) return;
        SDL_Texture* tex = nullptr;
        // The two texture kinds upload differently, so the real type picks the overload; for
        // anything else tex stays null and white is used.
        if (auto t2 = std::dynamic_pointer_cast<Texture2D>(img.texture())) tex = TextureOf(t2);
        else if (auto rtex = std::dynamic_pointer_cast<RenderTexture>(img.texture())) tex = TextureOf(rtex);
        const Rect r = rt->rect();
        LocalRect(tex ? tex : White(), to, rt->localToWorldMatrix(), r.x, r.y, r.x + r.width, r.y + r.height, 0, 0, 1,
                  1, WithAlpha(ToColor32(img.color()), alpha));
    }

    // Glyph quads over a text mesh: `units` quads (four corners each, 0 top-left and
    // 2 bottom-right) per copy of the text, the copies one after another.
    void DrawGlyphs(const std::u16string& u, bool rich, Font& font, int size, const std::vector<UIVertex>& tris,
                    const ToScreen& to, const Matrix4x4& m, float alpha) {
        const size_t units = u.size();
        // Besides saving work, this keeps the modulo by units below from dividing by 0.
        if (units == 0) return;
        const Font::LineMetrics lm = font.Metrics(size);
        // Markup units draw nothing (their quads are empty); the first unit of a quad tag
        // carries a box, and the second unit of a surrogate pair belongs to the first.
        std::vector<char32_t> cps(units, 0);
        for (size_t i = 0; i < units; ++i) {
            char16_t c = u[i];
            // Leaves 0 at the tag's first unit, so its box does not show a '<' glyph.
            if (rich && c == u'<' && u.compare(i, 5, u"<quad") == 0) continue;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF) {
                // Joins the two halves: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The
                // extra step of i leaves the second half at 0, so the pair is drawn once.
                cps[i] = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (u[i + 1] - 0xDC00);
                ++i;
                continue;
            }
            // Half a pair on its own is no character and stays 0.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            // Blank characters have no ink and need no place in the atlas.
            if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') continue;
            cps[i] = c;
        }
        // Six vertices make one quad in the corner order 0, 1, 2, 2, 3, 0, so q is the top left
        // and q + 2 the bottom right.
        for (size_t q = 0; q + 5 < tris.size(); q += 6) {
            // Copies of the text repeat the units: with 5 units, quad 7 belongs to the second copy
            // and shows unit 2.
            const size_t unit = (q / 6) % units;
            const char32_t cp = cps[unit];
            if (!cp) continue;
            const UIVertex& tl = tris[q];
            const UIVertex& br = tris[q + 2];
            // A quad without width or height stands for a unit that is not shown, such as markup.
            if (br.position.x <= tl.position.x || tl.position.y <= br.position.y) continue;
            if (tl.color.a == 0) continue;
            const Glyph* g = GlyphOf(font, size, cp);
            if (!g || g->empty) continue;
            // The quad's left edge is the pen and its top lies one ascender above the baseline.
            // With a top of 0 and an ascender of 16, the baseline is at -16.
            const float penX = tl.position.x, baseline = tl.position.y - lm.ascender;
            // The glyph keeps its bitmap's own size; the mesh quad supplies just the position and
            // colour.
            const float x0 = penX + static_cast<float>(g->left), y1 = baseline + static_cast<float>(g->top);
            const float x1 = x0 + static_cast<float>(g->rect.w), y0 = y1 - static_cast<float>(g->rect.h);
            const float a = 1.0f / kAtlasSize;
            // Atlas rows run from the top, so the glyph's top is its first row.
            LocalRect(atlas, to, m, x0, y0, x1, y1, g->rect.x * a, (g->rect.y + g->rect.h) * a,
                      (g->rect.x + g->rect.w) * a, g->rect.y * a, WithAlpha(tl.color, alpha));
            ++stats.glyphs;
        }
    }

    void DrawText(Text& t, const ToScreen& to, float alpha) {
        auto rt = t.rectTransform();
        if (!rt) return;
        // DrawGlyphs pairs the text's units with the mesh's quads by index, so the mesh must be up
        // to date before either is read.
        if (t.verticesDirty()) t.Rebuild();
        DrawGlyphs(Vantor::Text::ToUtf16(t.builtText()), t.supportRichText(), *t.font(), std::max(t.fontSize(), 1),
                   t.triangles(), to, rt->localToWorldMatrix(), alpha);
    }

    // The fallback for graphics that are no image, raw image or text: their own coloured mesh,
    // without a texture.
    void DrawTriangles(Graphic& g, const ToScreen& to, float alpha) {
        auto rt = g.rectTransform();
        if (!rt) return;
        const auto& tris = g.triangles();
        if (tris.empty()) return;
        const Matrix4x4& m = rt->localToWorldMatrix();
        verts.clear();
        for (const auto& v : tris)
            verts.push_back(SDL_Vertex{to(m.MultiplyPoint3x4(v.position)), ToSdl(WithAlpha(v.color, alpha)), {0, 0}});
        // With no index list, SDL takes each three vertices in a row as a triangle.
        SDL_RenderGeometry(renderer, nullptr, verts.data(), static_cast<int>(verts.size()), nullptr, 0);
    }

    // Draws in list order, so later graphics cover earlier ones. The caller's `to` decides whether
    // positions pass through a camera or are already screen pixels.
    void DrawCanvas(Canvas& canvas, const ToScreen& to) {
        std::vector<std::shared_ptr<Graphic>> list;
        canvas.gameObject()->GetComponentsInChildren(list);
        for (auto& g : list) {
            if (!g->enabledInScene()) continue;
            float alpha = 1;
            // The alpha comes from a CanvasRenderer on the graphic's own object; without one it is
            // 1.
            if (auto cr = g->GetComponent<CanvasRenderer>()) alpha = cr->GetAlpha();
            if (alpha <= 0) continue;
            ++stats.graphics;
            // The type is tested at run time, as each kind needs data of its own; DrawTriangles
            // takes whatever is left.
            if (auto* img = dynamic_cast<Image*>(g.get())) DrawImage(*img, to, alpha);
            else if (auto* raw = dynamic_cast<RawImage*>(g.get())) DrawRawImage(*raw, to, alpha);
            else if (auto* txt = dynamic_cast<Text*>(g.get())) DrawText(*txt, to, alpha);
            else DrawTriangles(*g, to, alpha);
        }
    }

    static std::vector<std::shared_ptr<Canvas>> RootCanvases() {
        std::vector<std::shared_ptr<Canvas>> out, all;
        for (auto& root : Player::RootObjects()) {
            all.clear();
            root->GetComponentsInChildren(all);
            for (auto& c : all)
                if (c->enabledInScene() && c->isRootCanvas()) out.push_back(c);
        }
        // A stable sort, so canvases of equal sorting order keep the order in which they were
        // found and do not swap from frame to frame.
        std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a->sortingOrder() < b->sortingOrder(); });
        return out;
    }

    // The camera's area in SDL pixels. It is widened to whole pixels, cut to the frame and
    // flipped: in a frame 600 high, engine rows 0..300 become y 300 with height 300.
    SDL_Rect CameraRect(const Camera& cam) const {
        Rect pr = cam.pixelRect();
        int x0 = static_cast<int>(std::floor(pr.x)), x1 = static_cast<int>(std::ceil(pr.x + pr.width));
        int y0 = static_cast<int>(std::floor(pr.y)), y1 = static_cast<int>(std::ceil(pr.y + pr.height));
        // Keeps the rectangle inside the frame, which PostEffects depends on when it sizes its
        // buffer and reads pixels back.
        x0 = std::clamp(x0, 0, frameW);
        x1 = std::clamp(x1, 0, frameW);
        y0 = std::clamp(y0, 0, frameH);
        y1 = std::clamp(y1, 0, frameH);
        return SDL_Rect{x0, frameH - y1, x1 - x0, y1 - y0};
    }

    // Draws one camera's view in layers: background, sprites, canvases, world panels, and then the
    // image effects over the result. No depth buffer is involved, so what is drawn later covers
    // what came before.
    void DrawCamera(Camera& cam, const std::vector<std::shared_ptr<Canvas>>& canvases) {
        SDL_Rect vp = CameraRect(cam);
        if (vp.w <= 0 || vp.h <= 0) return;
        ++stats.cameras;
        // Keeps objects that reach past the camera's view out of the other cameras' areas.
        SDL_RenderSetClipRect(renderer, &vp);
        // A skybox is shown as the plain background colour. Other clear flags leave what earlier
        // cameras drew, which lets views be stacked.
        if (cam.clearFlags() == CameraClearFlags::SolidColor || cam.clearFlags() == CameraClearFlags::Skybox) {
            Color32 bg = ToColor32(cam.backgroundColor());
            // The background must replace the old pixels, so blending is off for this one fill.
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer, bg.r, bg.g, bg.b, 255);
            SDL_RenderFillRect(renderer, &vp);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
        }
        const int32_t mask = cam.cullingMask();
        // Each layer is one bit of the mask: a mask of binary 101 shows layers 0 and 2.
        auto sees = [&](const GameObject& go) { return (mask >> go.layer()) & 1; };

        // Sprites by sorting layer, order in layer, then distance (farthest first).
        struct Item {
            int32_t layer, order;
            float distance;
            // A bare pointer; the sprites list below holds the owning ones until drawing is done.
            SpriteRenderer* r;
        };
        std::vector<Item> items;
        std::vector<std::shared_ptr<SpriteRenderer>> sprites;
        for (auto& root : Player::RootObjects()) root->GetComponentsInChildren(sprites);
        auto camTf = cam.transform();
        const Vector3 camPos = camTf->position();
        const Vector3 fwd = camTf->forward();
        for (auto& s : sprites) {
            if (!s->enabled()) continue;
            auto go = s->gameObject();
            if (!go || !sees(*go)) continue;
            Vector3 p = s->transform()->position() - camPos;
            // Depth along the view direction, not the straight distance, so sprites in a plane
            // facing the camera sort as equal. It is also what the clip planes are measured
            // against.
            float d = p.x * fwd.x + p.y * fwd.y + p.z * fwd.z;
            if (d < cam.nearClipPlane() || d > cam.farClipPlane()) continue;
            items.push_back({s->sortingLayerIndex(), s->sortingOrder(), d, s.get()});
        }
        // Stable, so sprites equal in all three keys keep the order they were collected in and do
        // not flicker.
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            if (a.layer != b.layer) return a.layer < b.layer;
            if (a.order != b.order) return a.order < b.order;
            return a.distance > b.distance;
        });
        for (auto& it : items) DrawSprite(*it.r, cam);

        // Canvases seen through this camera.
        ToScreen to = [this, &cam](Vector3 w) { return FromEngine(cam.WorldToScreenPoint(w)); };
        for (auto& c : canvases) {
            auto go = c->gameObject();
            if (!go || !sees(*go)) continue;
            // A camera canvas belongs to just its own camera, while a world canvas shows in each
            // camera whose mask includes its layer. Overlay canvases are left for Draw.
            bool mine = (c->renderMode() == RenderMode::ScreenSpaceCamera && c->worldCamera().get() == &cam) ||
                        c->renderMode() == RenderMode::WorldSpace;
            if (mine) DrawCanvas(*c, to);
        }
        DrawWorldPanels(cam, sees);
        SDL_RenderSetClipRect(renderer, nullptr);

        // The camera's image behaviours work on what it drew.
        auto camGo = cam.gameObject();
        bool hooks = false;
        // The effects need a slow read of the pixels, so they run just when an enabled behaviour
        // on the camera's object handles images.
        for (auto& b : camGo->GetComponents<Behaviour>())
            if (b->enabled() && dynamic_cast<IRenderImage*>(b.get())) hooks = true;
        if (hooks) PostEffects(*camGo, vp);
    }

    // Copies the camera's area out of the frame, lets the behaviours turn src into dst, and puts
    // dst back in the same place.
    void PostEffects(const GameObject& camGo, const SDL_Rect& vp) {
        std::vector<uint32_t>& px = effectPx;
        px.resize(static_cast<size_t>(vp.w) * vp.h);
        // Reads from the current render target, which Draw has set to the frame. On failure the
        // camera's picture stays as it was drawn.
        if (SDL_RenderReadPixels(renderer, &vp, SDL_PIXELFORMAT_RGBA32, px.data(), vp.w * 4) != 0) return;
        // Taken after the early return above, so that path has nothing to release.
        auto src = RenderTexture::GetTemporary(vp.w, vp.h);
        auto dst = RenderTexture::GetTemporary(vp.w, vp.h);
        src->pixels.resize(px.size());
        dst->pixels.assign(px.size(), Color32());
        for (int y = 0; y < vp.h; ++y)  // top-down rows into bottom-up rows
            std::memcpy(static_cast<void*>(&src->pixels[static_cast<size_t>(vp.h - 1 - y) * vp.w]),
                        &px[static_cast<size_t>(y) * vp.w], static_cast<size_t>(vp.w) * 4);
        Graphics::RenderImage(camGo, src, dst);
        // An effect that left dst with another number of pixels is ignored, since the copy below
        // counts on vp's size.
        if (dst->pixels.size() == px.size()) {
            if (!effect || effectW != vp.w || effectH != vp.h) {
                if (effect) SDL_DestroyTexture(effect);
                effect = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, vp.w, vp.h);
                // The result replaces the camera's picture, so its alpha must not blend with what
                // is there.
                if (effect) SDL_SetTextureBlendMode(effect, SDL_BLENDMODE_NONE);
                effectW = effect ? vp.w : 0;
                effectH = effect ? vp.h : 0;
            }
            if (SDL_Texture* t = effect) {
                // Turns the bottom-up rows back into SDL's top-down order, reusing the buffer the
                // pixels were read into.
                for (int y = 0; y < vp.h; ++y)
                    std::memcpy(&px[static_cast<size_t>(y) * vp.w], &dst->pixels[static_cast<size_t>(vp.h - 1 - y) * vp.w],
                                static_cast<size_t>(vp.w) * 4);
                SDL_UpdateTexture(t, nullptr, px.data(), vp.w * 4);
                SDL_RenderCopy(renderer, t, nullptr, &vp);
            }
        }
        RenderTexture::ReleaseTemporary(src);
        RenderTexture::ReleaseTemporary(dst);
    }

    // ---------------------------------------------------------------- the UI toolkit

    // Toolkit coordinates (x right, y down, in the tree's units) to SDL pixels.
    using UIMap = std::function<SDL_FPoint(float x, float y)>;

    // `alpha`: the parents' alpha times each other; an object's own multiplies in.
    void DrawUI(const Pirel::UIObject& o, float ox, float oy, const UIMap& to, float alpha = 1) {
        // An object that is hidden or disposed hides its whole subtree, since the recursion ends
        // here.
        if (!o.visible() || o.isDisposed()) return;
        alpha *= o.alpha();
        ++stats.uiObjects;
        float x = o.x(), y = o.y();
        // The position then names the pivot, not the top left corner: x 100, pivot 0.5 and width
        // 40 put the left edge at 80. HitUI does the same, and the two must agree or clicks miss
        // what is shown.
        if (o.pivotAsAnchor()) {
            x -= o.pivotX() * o.width();
            y -= o.pivotY() * o.height();
        }
        const float left = ox + x, top = oy + y, w = o.width(), h = o.height();
        if (auto* l = dynamic_cast<const Pirel::UILoader*>(&o)) {
            const auto& ut = l->uiTexture();
            // A loader without a texture draws nothing.
            if (SDL_Texture* tex = ut ? TextureOf(ut->nativeTexture()) : nullptr) {
                SDL_FPoint p[4] = {to(left, top), to(left + w, top), to(left + w, top + h), to(left, top + h)};
                SDL_FPoint uv[4];
                LoaderUVs(*ut, uv);
                Quad(tex, p, uv, WithAlpha(Color32(255, 255, 255, 255), alpha));
            }
        } else if (auto* t = dynamic_cast<const Pirel::UITextField*>(&o)) {
            DrawUIText(*t, left, top, to, alpha);
        } else if (auto* c = dynamic_cast<const Pirel::UIComponent*>(&o)) {
            // Children are placed from this object's top left and inherit its alpha. Later ones
            // cover earlier ones, which is why HitUI searches backwards.
            for (auto& k : c->children()) DrawUI(*k, left, top, to, alpha);
        }
    }

    // The texture coordinates of a toolkit texture's region for the corners top left, top
    // right, bottom right, bottom left. Regions count from the texture's top left, texture
    // coordinates from its bottom left; a region packed rotated holds the image turned a
    // quarter clockwise, so the image's top left lies at the region's top right.
    static void LoaderUVs(const Pirel::UITexture& t, SDL_FPoint uv[4]) {
        const auto& tex = *t.nativeTexture();
        // At least 1, to keep the divisions below away from 0.
        const float tw = static_cast<float>(std::max(1, tex.width())), th = static_cast<float>(std::max(1, tex.height()));
        const Rect r = t.region();
        // Turns v around: in a texture 100 high, a region at y 10 with height 20 spans from 0.9
        // down to 0.7.
        const float u0 = r.x / tw, u1 = (r.x + r.width) / tw, vTop = 1 - r.y / th, vBottom = 1 - (r.y + r.height) / th;
        const SDL_FPoint tl{u0, vTop}, tr{u1, vTop}, br{u1, vBottom}, bl{u0, vBottom};
        if (t.rotated()) {
            // Starting one corner further clockwise undoes the quarter turn of the packed image.
            uv[0] = tr, uv[1] = br, uv[2] = bl, uv[3] = tl;
        } else {
            uv[0] = tl, uv[1] = tr, uv[2] = br, uv[3] = bl;
        }
    }

    void DrawUIText(const Pirel::UITextField& t, float left, float top, const UIMap& map, float alpha) {
        if (t.text().empty()) return;
        uint32_t c = t.color();
        // Red is in the highest byte and alpha in the lowest: 0xFF8000FF is full red, half green,
        // no blue, opaque.
        Color base(((c >> 24) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f);
        auto font = Font::Default();
        const int size = std::max(t.fontSize(), 1);
        std::vector<UIVertex> quads;
        // Layout works with y up, so the box runs from -height to 0 and its top edge lies at 0.
        Text::Layout(t.text(), *font, size, true, base, Rect{0, -t.height(), t.width(), t.height()}, quads);
        std::vector<UIVertex> tris;
        tris.reserve(quads.size() / 4 * 6);
        // Layout gives four corners for each quad, while DrawGlyphs steps through six vertices, so
        // each quad is split into its two triangles.
        for (size_t q = 0; q + 3 < quads.size(); q += 4)
            for (size_t k : {0, 1, 2, 2, 3, 0}) tris.push_back(quads[q + k]);
        // Flips y back into the toolkit's downward direction and adds the field's corner. All
        // placement happens here, hence the identity matrix below.
        ToScreen to = [left, top, &map](Vector3 p) { return map(left + p.x, top - p.y); };
        DrawGlyphs(Vantor::Text::ToUtf16(t.text()), true, *font, size, tris, to, Matrix4x4::identity(), alpha);
    }

    // The world-space toolkit panels this camera sees: each container's tree at its
    // panel's object, one container unit its scale in world units (y up in the world).
    void DrawWorldPanels(const Camera& cam, const std::function<bool(const GameObject&)>& sees) {
        std::vector<std::shared_ptr<Pirel::UIPanel>> panels;
        for (auto& root : Player::RootObjects()) root->GetComponentsInChildren(panels);
        auto camTf = cam.transform();
        const Vector3 camPos = camTf->position(), fwd = camTf->forward();
        for (auto& panel : panels) {
            if (!panel->enabledInScene()) continue;
            auto go = panel->gameObject();
            auto& c = panel->container();
            if (!go || !c || c->renderMode() != Pirel::RenderMode::WorldSpace || !sees(*go)) continue;
            const Vector3 origin = go->transform()->position();
            const Vector3 d = origin - camPos;
            // Measured at the panel's origin alone, so a panel is shown or left out as a whole.
            const float dist = d.x * fwd.x + d.y * fwd.y + d.z * fwd.z;
            if (dist < cam.nearClipPlane() || dist > cam.farClipPlane()) continue;
            const Vector2 sc = c->scale();
            // Uses just the object's position, so the panel lies parallel to the world's x and y
            // axes whatever the object's rotation. The toolkit's downward y is subtracted because
            // the world's y goes up.
            UIMap to = [&](float x, float y) {
                return FromEngine(cam.WorldToScreenPoint({origin.x + x * sc.x, origin.y - y * sc.y, origin.z}));
            };
            DrawUI(*c, 0, 0, to);
        }
    }

    // The topmost visible, touchable toolkit object under a point (screen pixels, top
    // left), the root itself not counted.
    static std::shared_ptr<Pirel::UIObject> HitUI(const std::shared_ptr<Pirel::UIObject>& o, float px, float py,
                                                  float ox, float oy, float s, bool isRoot) {
        // An untouchable object also keeps touches from its children, as they are not looked at.
        if (!o || !o->visible() || o->isDisposed() || !o->touchable()) return nullptr;
        float x = o->x(), y = o->y();
        if (o->pivotAsAnchor()) {
            x -= o->pivotX() * o->width();
            y -= o->pivotY() * o->height();
        }
        // ox and oy are already pixels; the object's own offset is in toolkit units and is scaled
        // here.
        const float left = ox + x * s, top = oy + y * s;
        if (auto c = std::dynamic_pointer_cast<Pirel::UIComponent>(o)) {
            const auto& kids = c->children();
            // Last child first, since it is drawn on top. Children are tried before the object's
            // own box, so one that sticks out of its parent can still be hit.
            for (auto it = kids.rbegin(); it != kids.rend(); ++it)
                if (auto hit = HitUI(*it, px, py, left, top, s, false)) return hit;
        }
        // The root is no hit of its own, so a press on empty space reaches no toolkit object.
        if (isRoot) return nullptr;
        // The right and bottom edges are excluded, so of two objects side by side just one owns
        // the shared border.
        if (px >= left && px < left + o->width() * s && py >= top && py < top + o->height() * s) return o;
        return nullptr;
    }

    // ---------------------------------------------------------------- the frame

    bool EnsureFrame() {
        const int w = Screen::width(), h = Screen::height();
        // A screen without a size keeps the old frame, if there is one.
        if (w <= 0 || h <= 0) return frame != nullptr;
        if (frame && w == frameW && h == frameH) return true;
        if (frame) SDL_DestroyTexture(frame);
        frame = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_TARGET, w, h);
        // frame is null at this point, so drawing stops until a later call manages to make it.
        if (!frame) {
            Debug::LogError(std::string("Window: cannot make the frame picture: ") + SDL_GetError());
            return false;
        }
        frameW = w;
        frameH = h;
        return true;
    }

    // Builds a whole frame and shows it if there is a window. The order of the steps is the order
    // of covering, from back to front.
    void Draw() {
        stats = Stats{};
        // Cleared before the frame is touched, so old pixels cannot be passed off as the new
        // picture.
        readbackValid = false;
        if (!EnsureFrame()) return;
        PruneTextures();
        SDL_SetRenderTarget(renderer, frame);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);

        // Collected once and shared by all cameras and the overlay pass below.
        auto canvases = RootCanvases();
        auto cams = Camera::allCameras();
        // Cameras of greater depth draw later and so on top; equal depths keep their order.
        std::stable_sort(cams.begin(), cams.end(), [](auto& a, auto& b) { return a->depth() < b->depth(); });
        for (auto& c : cams)
            if (c->enabledInScene()) DrawCamera(*c, canvases);

        // These canvases are laid out in screen pixels already and need just the y flip.
        ToScreen overlayTo = [this](Vector3 w) { return FromEngine(w); };
        for (auto& c : canvases) {
            // A camera canvas whose camera is gone is drawn over the screen, as otherwise no
            // camera would pick it up.
            bool onTop = c->renderMode() == RenderMode::ScreenSpaceOverlay ||
                         (c->renderMode() == RenderMode::ScreenSpaceCamera && !IsAlive(c->worldCamera()));
            if (onTop) DrawCanvas(*c, overlayTo);
        }
        if (auto root = Pirel::UIRoot::existing()) {
            // Pixels per toolkit unit; y already points down on both sides, so nothing is flipped.
            const float sc = Pirel::UIRoot::contentScaleFactor();
            DrawUI(*root, 0, 0, [sc](float x, float y) { return SDL_FPoint{x * sc, y * sc}; });
        }
        // Runs while the frame is still the render target, so what it draws also appears in
        // screenshots.
        if (overlay) overlay(renderer);

        SDL_SetRenderTarget(renderer, nullptr);
        if (window) {
            SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
            SDL_RenderClear(renderer);
            // Without rectangles the whole frame is stretched over the whole window, so the two
            // sizes may differ.
            SDL_RenderCopy(renderer, frame, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        }
    }

    bool Readback() {
        if (readbackValid) return true;
        if (!frame) return false;
        // Sized to the frame, four bytes a pixel, to match the pitch given to SDL below.
        readback.assign(static_cast<size_t>(frameW) * frameH, 0);
        // SDL reads from the current target, so the frame is selected just for the read and
        // dropped again before the result is checked, which covers failure too.
        SDL_SetRenderTarget(renderer, frame);
        int rc = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, readback.data(), frameW * 4);
        SDL_SetRenderTarget(renderer, nullptr);
        if (rc != 0) {
            Debug::LogError(std::string("Window: cannot read the frame back: ") + SDL_GetError());
            return false;
        }
        readbackValid = true;
        return true;
    }

    // ---------------------------------------------------------------- input

    static int Button(uint8_t sdl) {
        // Maps SDL's buttons to the engine's numbers, where right is 1 and middle 2. HandleEvent
        // ignores buttons that give -1.
        switch (sdl) {
            case SDL_BUTTON_LEFT: return 0;
            case SDL_BUTTON_RIGHT: return 1;
            case SDL_BUTTON_MIDDLE: return 2;
            case SDL_BUTTON_X1: return 3;
            case SDL_BUTTON_X2: return 4;
            default: return -1;
        }
    }

    // Window pixels (top left) to screen pixels (bottom left).
    Vector2 ToEngine(int x, int y) const {
        // Scales by screen size over window size, then flips y. With a window of 400 x 300 and a
        // screen of 800 x 600, (100, 50) becomes (200, 500). Offscreen, the frame's size stands in
        // for the window's.
        int ww = frameW, wh = frameH;
        if (window) SDL_GetWindowSize(window, &ww, &wh);
        float sx = ww > 0 ? static_cast<float>(Screen::width()) / ww : 1, sy = wh > 0 ? static_cast<float>(Screen::height()) / wh : 1;
        return Vector2(static_cast<float>(x) * sx, static_cast<float>(Screen::height()) - static_cast<float>(y) * sy);
    }

    void Axes() {
        // Each direction counts as 0 or 1, so opposite keys held together cancel out to 0.
        Input::SetAxis("Horizontal", static_cast<float>(right) - static_cast<float>(left));
        Input::SetAxis("Vertical", static_cast<float>(up) - static_cast<float>(down));
    }

    std::shared_ptr<Pirel::UIObject> HitAt(Vector2 pos) const {
        // Turns y back to count from the top, as HitUI expects, with toolkit units scaled the same
        // way as in Draw.
        return HitUI(Pirel::UIRoot::existing(), pos.x, static_cast<float>(Screen::height()) - pos.y, 0, 0,
                     Pirel::UIRoot::contentScaleFactor(), true);
    }

    // What a tap on `hit` clicks: the nearest of it and its parents that is a list's item,
    // a button or has click listeners (with the list, for an item).
    struct ClickTarget {
        std::shared_ptr<Pirel::UIObject> object;
        std::shared_ptr<Pirel::UIList> list;
        int index = -1;
        // Compares the objects alone, so two empty targets are equal; Release tests for an object
        // first.
        bool operator==(const ClickTarget& o) const { return object == o.object; }
    };
    static ClickTarget TargetOf(std::shared_ptr<Pirel::UIObject> o) {
        // Climbs from the hit object towards the root. The list test comes first, so a button
        // placed directly in a list counts as the list's item, and a label inside a button leads
        // to the button.
        for (; o; o = o->parent()) {
            auto parent = o->parent();
            if (auto list = std::dynamic_pointer_cast<Pirel::UIList>(parent))
                return {o, list, list->GetChildIndex(o)};
            if (std::dynamic_pointer_cast<Pirel::UIButton>(o) || !o->onClick().empty()) return {o, nullptr, -1};
        }
        return {};
    }

    // Typed text goes to an editable text input.
    static bool TakesTyping(const Pirel::UITextField& f) {
        auto* in = dynamic_cast<const Pirel::UITextInput*>(&f);
        return in && in->editable();
    }
    // Text inputs receive the new text as typing, other fields as a plain assignment.
    static void SetTyped(Pirel::UITextField& f, std::string text) {
        if (auto* in = dynamic_cast<Pirel::UITextInput*>(&f)) in->Type(text);
        else f.setText(std::move(text));
    }

    // Set by Press and consumed by Release. It holds a shared pointer, so the object pressed stays
    // alive until the button goes up.
    ClickTarget pressTarget;

    void Press(Vector2 pos) {
        // The UI toolkit takes the press when it lies on one of its objects.
        auto hit = HitAt(pos);
        // Set for a miss as well, so a press beside the interface replaces the target of the
        // previous one with null.
        Pirel::Stage::SetTouchTarget(hit);
        pressTarget = TargetOf(hit);
        auto field = std::dynamic_pointer_cast<Pirel::UITextField>(hit);
        if (field && TakesTyping(*field)) {
            Pirel::UITextField::SetFocused(field);
            // Asks SDL to send text events, which HandleEvent appends to the focused field.
            SDL_StartTextInput();
        } else if (Pirel::UITextField::focused()) {
            // Pressing anything that takes no typing ends the editing.
            Pirel::UITextField::SetFocused(nullptr);
        }
    }

    // A release over what the press went down on is a tap: its click.
    void Release(Vector2 pos) {
        ClickTarget t = TargetOf(HitAt(pos));
        ClickTarget pressed = std::move(pressTarget);
        // Forgotten before the click runs, so one press leads to at most one click.
        pressTarget = {};
        // Dragging off the target and letting go elsewhere clicks nothing.
        if (!t.object || !(t == pressed)) return;
        if (t.list) t.list->ClickItem(t.index);
        else t.object->Click();
    }

    void Key(SDL_Keycode k, bool down) {
        switch (k) {
            case SDLK_LEFT: case SDLK_a: left = down; break;
            case SDLK_RIGHT: case SDLK_d: right = down; break;
            case SDLK_UP: case SDLK_w: up = down; break;
            // The parameter hides the member of the same name, hence this->.
            case SDLK_DOWN: case SDLK_s: this->down = down; break;
            default: break;
        }
        Axes();
    }
};

// Sets the screen size, opens either a window or an offscreen surface, and makes a renderer and
// the first frame. Each failure is logged and returns null, and what was created by then is
// released with win.
std::unique_ptr<Window> Window::Open(const WindowOptions& o) {
    // Without a full size in the options, the screen's current size is used.
    if (o.width > 0 && o.height > 0) Screen::SetResolution(o.width, o.height);
    const int w = Screen::width(), h = Screen::height();
    if (w <= 0 || h <= 0) {
        Debug::LogError("Window: the screen has no size");
        return nullptr;
    }
    std::unique_ptr<Window> win(new Window());
    win->impl_ = std::make_unique<Impl>();
    Impl& im = *win->impl_;
    im.options = o;
    if (o.onScreen) {
        // Started just once per process, as a closed window leaves it running.
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            Debug::LogError(std::string("Window: no display: ") + SDL_GetError());
            return nullptr;
        }
        // Without a display SDL falls back to drawing nowhere: that is no window.
        const char* driver = SDL_GetCurrentVideoDriver();
        if (!driver || std::string_view(driver) == "offscreen" || std::string_view(driver) == "dummy") {
            Debug::LogError(std::string("Window: no display (SDL's video driver: ") + (driver ? driver : "none") +
                            "); set DISPLAY, or run under xvfb-run");
            return nullptr;
        }
        // A software renderer draws into the window's own picture, which goes to the X
        // server directly. Unhinted, SDL first opens a hidden OpenGL window to decide how to
        // show that picture, loading the GL driver (and its pool of threads) for nothing.
        if (o.softwareRenderer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        Uint32 flags = SDL_WINDOW_SHOWN | (o.resizable ? SDL_WINDOW_RESIZABLE : 0);
        im.window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
        if (!im.window) {
            Debug::LogError(std::string("Window: cannot open a window: ") + SDL_GetError());
            return nullptr;
        }
        // The scene is drawn into a texture, so the renderer must support render targets.
        Uint32 rflags = SDL_RENDERER_TARGETTEXTURE | (o.softwareRenderer ? SDL_RENDERER_SOFTWARE : 0);
        im.renderer = SDL_CreateRenderer(im.window, -1, rflags);
        // When no default renderer is available, falls back to the software one, with the same
        // hint as above.
        if (!im.renderer && !o.softwareRenderer) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            im.renderer = SDL_CreateRenderer(im.window, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
        }
    } else {
        // Gives the software renderer something to draw into when there is no window; the pictures
        // themselves are made in the frame texture.
        im.surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        if (im.surface) im.renderer = SDL_CreateSoftwareRenderer(im.surface);
    }
    if (!im.renderer) {
        Debug::LogError(std::string("Window: no renderer: ") + SDL_GetError());
        return nullptr;
    }
    SDL_SetRenderDrawBlendMode(im.renderer, SDL_BLENDMODE_BLEND);
    // Made now so that width and height are known before the first draw.
    if (!im.EnsureFrame()) return nullptr;
    return win;
}

// SDL's video part stays up once started, for the rest of the process: the next window
// opens faster, and the display libraries SDL loads (and what they keep) stay loaded.
Window::~Window() { impl_.reset(); }

bool Window::PumpEvents() {
    // Offscreen there is no window to receive events; input can still come in through HandleEvent.
    if (!impl_->window) return !closeRequested_;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
    return !closeRequested_;
}

void Window::HandleEvent(const SDL_Event& e) {
    Impl& im = *impl_;
    // The filter sees events first, and returning true swallows them, including a request to quit.
    if (im.filter && im.filter(e)) return;
    switch (e.type) {
        case SDL_QUIT:
            closeRequested_ = true;
            break;
        case SDL_WINDOWEVENT:
            // One resize can raise both events; the second finds the size unchanged and does
            // nothing.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                // A minimised window reports 0: the screen keeps its last size.
                if (e.window.data1 > 0 && e.window.data2 > 0 &&
                    (e.window.data1 != Screen::width() || e.window.data2 != Screen::height()))
                    Screen::SetResolution(e.window.data1, e.window.data2);
            } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                closeRequested_ = true;
            }
            break;
        case SDL_MOUSEMOTION: {
            Vector2 p = im.ToEngine(e.motion.x, e.motion.y);
            Input::SetMousePosition(p);
            // While the left button is held, the mouse acts as finger 0.
            if (im.options.mouseAsTouch && (e.motion.state & SDL_BUTTON_LMASK)) Input::SetTouch({0, p});
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const bool down = e.type == SDL_MOUSEBUTTONDOWN;
            Vector2 p = im.ToEngine(e.button.x, e.button.y);
            Input::SetMousePosition(p);
            int b = Impl::Button(e.button.button);
            // An unknown button still has moved the mouse position above.
            if (b < 0) break;
            // The toolkit handles the button before Input does, so the touch target is already set
            // when the button's state changes.
            if (b == 0 && down) im.Press(p);
            if (b == 0 && !down) im.Release(p);
            Input::SetMouseButton(b, down);
            if (b == 0 && im.options.mouseAsTouch) {
                if (down) Input::SetTouch({0, p});
                else Input::ReleaseTouch(0);
            }
            break;
        }
        case SDL_MOUSEWHEEL: {
            float dx = static_cast<float>(e.wheel.x), dy = static_cast<float>(e.wheel.y);
            // Undoes a reversed wheel direction, so the engine gets the same signs on all systems.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            Input::Scroll({dx, dy});
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            auto field = Pirel::UITextField::focused();
            // A focused field keeps backspace, return and escape presses for itself. Other keys
            // and all releases go on to the axes, so a direction held while a field gains focus is
            // still let go.
            if (field && down) {
                SDL_Keycode k = e.key.keysym.sym;
                if (k == SDLK_BACKSPACE) {
                    std::string t = field->text();
                    // Drops the last character (all bytes of it).
                    while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
                    // The loop above removed the trailing bytes; this removes the first one. For
                    // C3 A9, A9 goes in the loop and C3 here.
                    if (!t.empty()) t.pop_back();
                    Impl::SetTyped(*field, std::move(t));
                    break;
                }
                if (k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_ESCAPE) {
                    Pirel::UITextField::SetFocused(nullptr);
                    break;
                }
            }
            // Repeats change nothing, since the direction stays held.
            if (!e.key.repeat) im.Key(e.key.keysym.sym, down);
            break;
        }
        case SDL_TEXTINPUT:
            // Text is appended at the end; there is no cursor position here.
            if (auto field = Pirel::UITextField::focused()) Impl::SetTyped(*field, field->text() + e.text.text);
            break;
        default:
            break;
    }
}

void Window::DrawFrame() { impl_->Draw(); }

// Gives the last frame as a new texture, or null when nothing can be read.
std::shared_ptr<Texture2D> Window::ReadPixels() {
    Impl& im = *impl_;
    if (!im.Readback()) return nullptr;
    auto tex = std::make_shared<Texture2D>(im.frameW, im.frameH, TextureFormat::RGBA32, false);
    std::vector<Color32> px(im.readback.size());
    // SDL's top row comes first but the texture keeps its bottom row first, so rows are copied in
    // reverse.
    for (int y = 0; y < im.frameH; ++y)
        std::memcpy(static_cast<void*>(&px[static_cast<size_t>(im.frameH - 1 - y) * im.frameW]), &im.readback[static_cast<size_t>(y) * im.frameW],
                    static_cast<size_t>(im.frameW) * 4);
    tex->SetPixels32(std::move(px));
    return tex;
}

// Counts from the lower left: in a frame 600 high, y 0 is row 599 of the readback. A point outside
// or a failed read gives a default colour.
Color32 Window::PixelAt(int x, int y) {
    Impl& im = *impl_;
    if (!im.Readback() || x < 0 || y < 0 || x >= im.frameW || y >= im.frameH) return Color32();
    Color32 c;
    std::memcpy(static_cast<void*>(&c), &im.readback[static_cast<size_t>(im.frameH - 1 - y) * im.frameW + x], 4);
    return c;
}

bool Window::SaveScreenshot(const std::string& path) {
    auto tex = ReadPixels();
    if (!tex) return false;
    // Encoding and writing report trouble by throwing, which is turned into a log line and false
    // here.
    try {
        auto png = tex->EncodeToPNG();
        Vantor::Utils::FileIO::WriteFile(path, png);
    } catch (const std::exception& ex) {
        Debug::LogError("Window: cannot write the screenshot " + path + ": " + ex.what());
        return false;
    }
    return true;
}

// The frame's size; windowWidth gives the window's, which may differ because the frame is
// stretched to fit.
int Window::width() const noexcept { return impl_->frameW; }
// Without a window, the frame's width is the answer.
int Window::windowWidth() const noexcept {
    int w = impl_->frameW, h = impl_->frameH;
    if (impl_->window) SDL_GetWindowSize(impl_->window, &w, &h);
    return w;
}
int Window::windowHeight() const noexcept {
    int w = impl_->frameW, h = impl_->frameH;
    if (impl_->window) SDL_GetWindowSize(impl_->window, &w, &h);
    return h;
}
int Window::height() const noexcept { return impl_->frameH; }
// Still owned by the Window and destroyed with it.
SDL_Renderer* Window::renderer() const noexcept { return impl_->renderer; }
SDL_Window* Window::sdlWindow() const noexcept { return impl_->window; }
// Counts of the last Draw. The reference stays the same, but the next Draw starts the numbers
// again.
const Window::Stats& Window::stats() const noexcept { return impl_->stats; }
// Replaces the previous callback; an empty function turns it off.
void Window::SetOverlay(std::function<void(SDL_Renderer*)> overlay) { impl_->overlay = std::move(overlay); }
void Window::SetEventFilter(std::function<bool(const SDL_Event&)> filter) { impl_->filter = std::move(filter); }

}  // namespace Engine
