// The retained-mode UI toolkit the game's screens are built with (headless stand-in):
// packages of components described in JSON, components with ordered children,
// loaders that show a texture, text fields, named transitions, and the root with its
// content scale.
#pragma once

#include <cstdint>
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

// The listeners of one toolkit event, called in the order they were added; adding or
// removing during a call takes effect from the next call.
template <class... A>
class UIEvent {
public:
    using Listener = std::function<void(A...)>;
    // A token for Remove.
    int Add(Listener l) {
        if (!l) return 0;
        list_.emplace_back(++next_, std::move(l));
        return next_;
    }
    void Remove(int token) { std::erase_if(list_, [token](auto& e) { return e.first == token; }); }
    void Clear() { list_.clear(); }
    bool empty() const noexcept { return list_.empty(); }
    void Call(A... a) const {
        auto copy = list_;
        for (auto& e : copy) e.second(a...);
    }

private:
    std::vector<std::pair<int, Listener>> list_;
    int next_ = 0;
};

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
    // Opacity, 0 to 1.
    float alpha() const noexcept { return alpha_; }
    void setAlpha(float a) { alpha_ = a < 0 ? 0 : a > 1 ? 1 : a; }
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

    // A click (tap) on the object. The toolkit's input, or a test, calls Click(); nothing
    // happens on a disposed, hidden or untouchable object.
    UIEvent<>& onClick() noexcept { return onClick_; }
    virtual void Click();

    // The engine object behind its display object (headless: the one it was given; a
    // panel's container is shown by the panel's object), or none.
    virtual std::shared_ptr<Engine::GameObject> displayObject() const { return displayObject_.lock(); }
    void SetDisplayObject(const std::shared_ptr<Engine::GameObject>& go) { displayObject_ = go; }

protected:
    friend class UIComponent;
    UIEvent<> onClick_;
    std::weak_ptr<Engine::GameObject> displayObject_;
    std::string name_;
    float x_ = 0, y_ = 0, width_ = 100, height_ = 100;
    float pivotX_ = 0, pivotY_ = 0, alpha_ = 1;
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
    // How the text is drawn: its pixel size and colour (0xRRGGBBAA).
    int fontSize() const noexcept { return fontSize_; }
    void setFontSize(int s) { fontSize_ = s; }
    uint32_t color() const noexcept { return color_; }
    void setColor(uint32_t rgba) { color_ = rgba; }
    // The text input that has the keyboard focus (set by a press on it), or none.
    static std::shared_ptr<UITextField> focused();
    static void SetFocused(const std::shared_ptr<UITextField>& field);

private:
    std::string text_;
    int fontSize_ = 24;
    uint32_t color_ = 0x000000FF;
};

// A text the user may type into: `editable` and an optional restriction, a pattern that
// every typed character must match on its own (e.g. "[0-9]"); other characters are
// dropped. Setting the text from code is not restricted.
class UITextInput : public UITextField {
public:
    bool editable() const noexcept { return editable_; }
    void setEditable(bool e) { editable_ = e; }
    const std::string& restrict() const noexcept { return restrict_; }
    // Compiled here, once; a pattern that does not compile is logged and refuses all typing.
    void setRestrict(std::string pattern);
    // The user replaces the text with `typed`; false when the input is not editable.
    bool Type(const std::string& typed);
    UIEvent<>& onChanged() noexcept { return onChanged_; }

private:
    struct Rule;
    bool editable_ = true;
    std::string restrict_;
    std::shared_ptr<const Rule> rule_;  // the compiled restriction; none when bad or empty
    UIEvent<> onChanged_;
};

enum class ButtonMode { Common, Check };

// A component that acts as a button: a title (its child text "title" when it has one),
// and in check mode a selected state that each click flips.
class UIButton : public UIComponent {
public:
    std::string title() const;
    void setTitle(std::string t);
    ButtonMode mode() const noexcept { return mode_; }
    void setMode(ButtonMode m) { mode_ = m; }
    bool selected() const noexcept { return selected_; }
    // From code: no change event.
    void setSelected(bool s) { selected_ = s; }
    // A check button's selected state changed by a click.
    UIEvent<>& onChanged() noexcept { return onChanged_; }
    void Click() override;

private:
    std::string title_;
    ButtonMode mode_ = ButtonMode::Common;
    bool selected_ = false;
    UIEvent<> onChanged_;
};

// A drop-down choice of texts; the user's choice (Choose) raises the change event.
class UIComboBox : public UIComponent {
public:
    const std::vector<std::string>& items() const noexcept { return items_; }
    void setItems(std::vector<std::string> items) { items_ = std::move(items); }
    int selectedIndex() const noexcept { return selected_; }
    // From code: no change event; out of range gives -1.
    void setSelectedIndex(int i) { selected_ = i >= 0 && i < static_cast<int>(items_.size()) ? i : -1; }
    std::string text() const { return selected_ >= 0 ? items_[static_cast<size_t>(selected_)] : std::string(); }
    // The user picks entry `i`; false (and no event) when it is out of range or hidden.
    bool Choose(int i);
    UIEvent<>& onChanged() noexcept { return onChanged_; }

private:
    std::vector<std::string> items_;
    int selected_ = -1;
    UIEvent<> onChanged_;
};

// A list of items made from one package item; the renderer fills item i. As a virtual
// list it would make only the items in view; headless, every item exists.
class UIList : public UIComponent {
public:
    using Renderer = std::function<void(int index, const std::shared_ptr<UIObject>& item)>;
    // The package item each entry is made of ("package/item" or an item of the list's
    // own package).
    const std::string& defaultItem() const noexcept { return defaultItem_; }
    void setDefaultItem(std::string pkg, std::string item) { pkg_ = std::move(pkg); defaultItem_ = std::move(item); }
    void setItemRenderer(Renderer r) { renderer_ = std::move(r); }
    // Makes the list hold `n` items (made anew), each passed to the renderer.
    void setNumItems(int n);
    int numItems() const noexcept { return numChildren(); }
    // A click on an item (after the item's own click event).
    UIEvent<const std::shared_ptr<UIObject>&>& onClickItem() noexcept { return onClickItem_; }
    // The user clicks item `index`; false when there is none.
    bool ClickItem(int index);

private:
    std::string pkg_, defaultItem_;
    Renderer renderer_;
    UIEvent<const std::shared_ptr<UIObject>&> onClickItem_;
};

// A package: items described in JSON (name, size, children, transitions); an item is a
// component unless its "kind" says otherwise (e.g. "image", "sound"). A child's "type"
// is "component" (default), "loader", "text", "input" ("editable", "restrict") or a
// component that acts as a "button" ("title", "mode": "check"), "combo" ("items") or
// "list" ("item": the package item of its entries); a component item takes its
// behaviour from "extension" (one of the last three).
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
    // The root when it has been made, else none (nothing is made).
    static std::shared_ptr<UIComponent> existing();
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
