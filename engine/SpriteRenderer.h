// Sprite renderers (a sprite drawn in the world with a tint colour, a sorting layer
// and an order in it) and UI images (a graphic that shows a sprite). Headless: they
// keep what they would draw.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Assets.h"
#include "engine/Canvas.h"
#include "engine/Object.h"

namespace Engine {

// The project's sorting layers, drawn in list order; "Default" is always there.
class SortingLayer {
public:
    // The place of the named layer in the draw order, or -1 for an unknown name.
    static int32_t IndexOf(std::string_view name);
    static const std::vector<std::string>& Names();
    // Project settings: appends a layer (a known name is left where it is).
    static void Add(std::string name);
    // Back to "Default" alone.
    static void ResetLayers();
};

class Material;

// Where a sprite renderer is measured from when renderers are sorted by distance.
enum class SpriteSortPoint : int32_t { Center = 0, Pivot = 1 };

class SpriteRenderer : public Component {
public:
    const std::shared_ptr<Sprite>& sprite() const noexcept { return sprite_; }
    void setSprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }
    Color color() const noexcept { return color_; }
    void setColor(Color c) noexcept { color_ = c; }
    const std::string& sortingLayerName() const noexcept { return sortingLayer_; }
    void setSortingLayerName(std::string n) { sortingLayer_ = std::move(n); }
    // The layer's place in the draw order; an unknown layer draws as "Default" (0).
    int32_t sortingLayerIndex() const { return std::max(0, SortingLayer::IndexOf(sortingLayer_)); }
    int32_t sortingOrder() const noexcept { return sortingOrder_; }
    void setSortingOrder(int32_t o) noexcept { sortingOrder_ = o; }
    bool enabled() const noexcept { return enabled_; }
    void setEnabled(bool e) noexcept { enabled_ = e; }
    bool SetEnabledSwitch(bool e) override {
        setEnabled(e);
        return true;
    }
    SpriteSortPoint spriteSortPoint() const noexcept { return sortPoint_; }
    void setSpriteSortPoint(SpriteSortPoint p) noexcept { sortPoint_ = p; }
    // The material it draws with (none: the engine's default sprite material).
    const std::shared_ptr<Material>& sharedMaterial() const noexcept { return material_; }
    void setSharedMaterial(std::shared_ptr<Material> m) { material_ = std::move(m); }

private:
    std::shared_ptr<Sprite> sprite_;
    std::shared_ptr<Material> material_;
    SpriteSortPoint sortPoint_ = SpriteSortPoint::Center;
    Color color_ = Color::white();
    std::string sortingLayer_ = "Default";
    int32_t sortingOrder_ = 0;
    bool enabled_ = true;
};

// How an image fills its rectangle: stretched whole, or with its borders kept and the
// middle stretched.
enum class ImageType : int32_t { Simple = 0, Sliced = 1 };

// A UI element that shows a sprite.
class Image : public Graphic {
public:
    const std::shared_ptr<Sprite>& sprite() const noexcept { return sprite_; }
    void setSprite(std::shared_ptr<Sprite> s) { sprite_ = std::move(s); }
    ImageType type() const noexcept { return type_; }
    void setType(ImageType t) noexcept { type_ = t; }

private:
    std::shared_ptr<Sprite> sprite_;
    ImageType type_ = ImageType::Simple;
};

}  // namespace Engine
