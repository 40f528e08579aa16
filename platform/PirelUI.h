// The retained-mode UI toolkit the game's screens are built with (headless stand-in):
// packages of components described in JSON, components with ordered children,
// loaders that show a texture, text fields, named transitions, and the root with its
// content scale.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/Vector2.h"

#include "engine/Object.h"

namespace Engine {
class Texture2D;
}

namespace Pirel {

class UIComponent;

// A named effect that plays once; the completion callback runs when it ends.
class Transition : public std::enable_shared_from_this<Transition> {
public:
    Transition(std::string name, float duration) : name_(std::move(name)), duration_(duration) {}
    const std::string& name() const noexcept { return name_; }
    float duration() const noexcept { return duration_; }
    bool playing() const noexcept { return playing_; }
    void Play(std::function<void()> onComplete = nullptr);
    // Ends at once; `complete` runs the completion callback.
    void Stop(bool complete = false);

private:
    friend class UIRoot;
    void Step(float dt);
    std::string name_;
    float duration_;
    float elapsed_ = 0;
    bool playing_ = false;
    std::function<void()> onComplete_;
};

class UIObject : public std::enable_shared_from_this<UIObject> {
public:
    virtual ~UIObject();
    const std::string& name() const noexcept { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    float x() const noexcept { return x_; }
    float y() const noexcept { return y_; }
    void SetXY(float x, float y) { x_ = x; y_ = y; }
    float width() const noexcept { return width_; }
    float height() const noexcept { return height_; }
    void SetSize(float w, float h) { width_ = w; height_ = h; }
    bool visible() const noexcept { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    bool touchable() const noexcept { return touchable_; }
    void setTouchable(bool t) { touchable_ = t; }
    // The pivot, in parts of the size; as an anchor, x and y place the pivot rather than
    // the top-left corner.
    float pivotX() const noexcept { return pivotX_; }
    float pivotY() const noexcept { return pivotY_; }
    bool pivotAsAnchor() const noexcept { return pivotAsAnchor_; }
    void SetPivot(float x, float y, bool asAnchor = false) { pivotX_ = x; pivotY_ = y; pivotAsAnchor_ = asAnchor; }
    // Draws the object and its children in as few batches as the toolkit can.
    bool batching() const noexcept { return batching_; }
    void setBatching(bool b) { batching_ = b; }
    std::shared_ptr<UIComponent> parent() const noexcept { return parent_.lock(); }
    void RemoveFromParent();

    // The named transition, or null.
    std::shared_ptr<Transition> GetTransition(const std::string& name) const;
    void AddTransition(std::shared_ptr<Transition> t) { transitions_.push_back(std::move(t)); }

    virtual void Dispose();
    bool isDisposed() const noexcept { return disposed_; }

    // The engine object behind its display object (headless: the one it was given; a
    // panel's container is shown by the panel's object), or none.
    virtual std::shared_ptr<Engine::GameObject> displayObject() const { return displayObject_.lock(); }
    void SetDisplayObject(const std::shared_ptr<Engine::GameObject>& go) { displayObject_ = go; }

protected:
    friend class UIComponent;
    std::weak_ptr<Engine::GameObject> displayObject_;
    std::string name_;
    float x_ = 0, y_ = 0, width_ = 100, height_ = 100;
    float pivotX_ = 0, pivotY_ = 0;
    bool visible_ = true, touchable_ = true, disposed_ = false, pivotAsAnchor_ = false, batching_ = false;
    std::weak_ptr<UIComponent> parent_;
    std::vector<std::shared_ptr<Transition>> transitions_;
};

class UIComponent : public UIObject {
public:
    static std::shared_ptr<UIComponent> Create(std::string name = {});
    void AddChild(const std::shared_ptr<UIObject>& child);
    void AddChildAt(const std::shared_ptr<UIObject>& child, int index);
    void RemoveChild(const std::shared_ptr<UIObject>& child);
    std::shared_ptr<UIObject> GetChild(const std::string& name) const;
    std::shared_ptr<UIObject> GetChildAt(int index) const;
    int GetChildIndex(const std::shared_ptr<UIObject>& child) const;
    // Moves the child to `index` (clamped), keeping the others in order.
    void SetChildIndex(const std::shared_ptr<UIObject>& child, int index);
    // As SetChildIndex(order[i], i) for each i in turn, in one pass: the listed children
    // come first in that order, the others follow in theirs. Unknown entries are skipped.
    void SetChildrenOrder(const std::vector<std::shared_ptr<UIObject>>& order);
    int numChildren() const noexcept { return static_cast<int>(children_.size()); }
    // Whether `obj` is this component or lies inside it.
    bool IsAncestorOf(const UIObject* obj) const noexcept;
    const std::vector<std::shared_ptr<UIObject>>& children() const noexcept { return children_; }
    void Dispose() override;

private:
    std::vector<std::shared_ptr<UIObject>> children_;
};

// A texture as the toolkit's loaders and images take it: a region of an engine texture
// (pixels from the texture's top left), drawn rotated by 90° when packed so, with the size
// of the untrimmed image and the trimmed region's offset inside it.
class UITexture {
public:
    // The whole texture (none gives an empty region).
    explicit UITexture(std::shared_ptr<Engine::Texture2D> texture);
    // A region of `root`, measured from root's own region.
    UITexture(const UITexture& root, Engine::Rect region, bool rotated, Engine::Vector2 originalSize,
              Engine::Vector2 offset);
    const std::shared_ptr<Engine::Texture2D>& nativeTexture() const noexcept { return texture_; }
    Engine::Rect region() const noexcept { return region_; }
    float width() const noexcept { return region_.width; }
    float height() const noexcept { return region_.height; }
    bool rotated() const noexcept { return rotated_; }
    Engine::Vector2 originalSize() const noexcept { return originalSize_; }
    Engine::Vector2 offset() const noexcept { return offset_; }

private:
    std::shared_ptr<Engine::Texture2D> texture_;
    Engine::Rect region_;
    bool rotated_ = false;
    Engine::Vector2 originalSize_;
    Engine::Vector2 offset_;
};

class UILoader : public UIObject {
public:
    const std::string& url() const noexcept { return url_; }
    void setUrl(std::string u) { url_ = std::move(u); }
    const std::shared_ptr<Engine::Texture2D>& texture() const noexcept { return texture_; }
    // Shows the whole engine texture.
    void setTexture(std::shared_ptr<Engine::Texture2D> t);
    // The toolkit texture it shows (a region of its engine texture), or none.
    const std::shared_ptr<UITexture>& uiTexture() const noexcept { return uiTexture_; }
    void setUITexture(std::shared_ptr<UITexture> t);

private:
    std::string url_;
    std::shared_ptr<Engine::Texture2D> texture_;
    std::shared_ptr<UITexture> uiTexture_;
};

class UITextField : public UIObject {
public:
    const std::string& text() const noexcept { return text_; }
    void setText(std::string t) { text_ = std::move(t); }

private:
    std::string text_;
};

// A package: items described in JSON (name, size, children, transitions); an item is a
// component unless its "kind" says otherwise (e.g. "image", "sound").
//   {"name":"StartupUI","components":[{"name":"StartupUI","width":1080,"height":1920,
//     "children":[{"type":"loader","name":"bg"},{"type":"text","name":"txtMsg"}],
//     "transitions":[{"name":"open","duration":0.25}]}]}
class UIPackage {
public:
    using Loader = std::function<std::optional<std::string>(const std::string& path)>;
    // Where AddPackage(path) reads a description (the engine's built-in resources by default).
    static void SetLoader(Loader loader);
    // Adds the package stored at `path`; null when it cannot be read or parsed.
    static std::shared_ptr<UIPackage> AddPackage(const std::string& path);
    static std::shared_ptr<UIPackage> AddPackageFromText(const std::string& json);
    static std::shared_ptr<UIPackage> GetByName(const std::string& name);
    static void RemoveAllPackages();
    // A new component of the package's item, or null when there is no such component item.
    static std::shared_ptr<UIComponent> CreateObject(const std::string& pkgName, const std::string& itemName);

    const std::string& name() const noexcept { return name_; }
    // Whether the package has an item of that name (of any kind) / a component item.
    bool HasItem(const std::string& itemName) const;
    bool HasComponent(const std::string& itemName) const;

private:
    std::string name_;
    std::map<std::string, std::shared_ptr<const nlohmann::json>> components_;
};

enum class ScreenMatchMode { MatchWidthOrHeight, MatchWidth, MatchHeight };

// The top of the UI: sized to the screen divided by the content scale.
class UIRoot {
public:
    static std::shared_ptr<UIComponent> inst();
    static void SetContentScaleFactor(int designWidth, int designHeight, ScreenMatchMode mode);
    static float contentScaleFactor() noexcept;
    // Screen size the root follows (the engine's screen by default).
    static void SetScreenSource(std::function<Engine::Vector2()> source);
    // Global (top-left origin, screen pixels) to root-local coordinates.
    static Engine::Vector2 GlobalToLocal(Engine::Vector2 global);
    // Steps playing transitions; the engine calls it every frame.
    static void Update(float dt);
    static void Reset();

private:
    friend class Transition;
    static void Track(const std::shared_ptr<Transition>& t);
};

// The toolkit's stage: its scale and the current touch (the object under it, set by the
// toolkit's input handling or by tests).
class Stage {
public:
    static Engine::Vector2 scale() noexcept;
    static void SetScale(Engine::Vector2 s);
    static bool isTouchOnUI() noexcept;
    static std::shared_ptr<UIObject> touchTarget();
    static void SetTouchTarget(const std::shared_ptr<UIObject>& target);
};

enum class RenderMode { ScreenSpace, WorldSpace };

// The container of a panel: a component drawn in screen space or, as world-space UI, in
// the game world at its panel's engine object.
class UIContainer : public UIComponent {
public:
    RenderMode renderMode() const noexcept { return renderMode_; }
    void setRenderMode(RenderMode m) { renderMode_ = m; }
    Engine::Vector2 scale() const noexcept { return scale_; }
    void setScale(Engine::Vector2 s) { scale_ = s; }
    bool touchChildren() const noexcept { return touchChildren_; }
    void setTouchChildren(bool t) { touchChildren_ = t; }
    // A screen point (top-left origin, pixels) in the container's own coordinates (y
    // down): in world space through the main camera onto the panel's plane.
    Engine::Vector2 GlobalToLocal(Engine::Vector2 global) const;
    std::shared_ptr<Engine::GameObject> displayObject() const override {
        auto own = displayObject_.lock();
        return own ? own : owner_.lock();
    }

private:
    friend class UIPanel;
    RenderMode renderMode_ = RenderMode::ScreenSpace;
    Engine::Vector2 scale_{1, 1};
    bool touchChildren_ = true;
    std::weak_ptr<Engine::GameObject> owner_;
};

// The engine component that carries a container.
class UIPanel : public Engine::Behaviour {
public:
    const std::shared_ptr<UIContainer>& container();

private:
    std::shared_ptr<UIContainer> container_;
};

}  // namespace Pirel
