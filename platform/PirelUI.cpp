/*
 * Builds trees of UI objects from JSON descriptions and runs their clicks, typing, transitions and
 * scaling. A description enters through AddPackage or AddPackageFromText and is kept as JSON;
 * CreateObject later turns one item into objects through Build, which recurses into the children.
 * A parent owns its children and each child points back weakly, so tree edits go through
 * UIComponent to keep both sides in step. The root, scale, packages, playing transitions and touch
 * target share one static record reached through R(). Transition::Play registers with UIRoot, and
 * an updater on a hidden-from-callers host object steps the registered transitions every frame.
 */
#include "platform/PirelUI.h"

#include <algorithm>
#include <regex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/Assets.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/OutsideJson.h"
#include "engine/Transform.h"
#include "engine/Object.h"
#include "engine/Screen.h"
#include "engine/Time.h"

namespace Pirel {

namespace {

struct RootState {
    std::shared_ptr<UIComponent> root;
    // Carries the PirelUpdater that drives UIRoot::Update; inst() makes a new one when this is no
    // longer alive.
    std::shared_ptr<Engine::GameObject> host;
    // Screen pixels per root unit. ApplyScale replaces zero or less by 1, so dividing by it is
    // possible.
    float scale = 1.0f;
    int designW = 0, designH = 0;
    ScreenMatchMode mode = ScreenMatchMode::MatchWidthOrHeight;
    std::function<Engine::Vector2()> screen;
    // Weak, so a transition whose object is gone simply drops out at the next Update.
    std::vector<std::weak_ptr<Transition>> playing;
    std::map<std::string, std::shared_ptr<UIPackage>> packages;
    UIPackage::Loader loader;
    Engine::Vector2 stageScale{1, 1};
    std::weak_ptr<UIObject> touchTarget;
};
// Made on first use, so it is ready even for a call during static initialisation.
RootState& R() {
    static RootState s;
    return s;
}

Engine::Vector2 ScreenSize() {
    auto& r = R();
    if (r.screen) return r.screen();
    return Engine::Vector2(static_cast<float>(Engine::Screen::width()), static_cast<float>(Engine::Screen::height()));
}

// Runs when the root is made, when the design size is set and when the screen source changes, not
// on each frame. Example: design 1080x1920 on a 540x1200 screen gives sx 0.5 and sy 0.625; the
// default mode takes 0.5, and the root becomes 1080x2400. Without a positive design size the
// current scale stays.
void ApplyScale() {
    auto& r = R();
    Engine::Vector2 s = ScreenSize();
    if (r.designW > 0 && r.designH > 0) {
        float sx = s.x / static_cast<float>(r.designW), sy = s.y / static_cast<float>(r.designH);
        switch (r.mode) {
            case ScreenMatchMode::MatchWidth: r.scale = sx; break;
            case ScreenMatchMode::MatchHeight: r.scale = sy; break;
            // The smaller ratio keeps the whole design area on the screen; the other axis gets
            // extra room.
            default: r.scale = std::min(sx, sy); break;
        }
        // A screen of zero size would give scale 0 and a division by zero below.
        if (r.scale <= 0) r.scale = 1.0f;
    }
    if (r.root) r.root->SetSize(s.x / r.scale, s.y / r.scale);
}

// Steps the toolkit once per frame.
class PirelUpdater : public Engine::Behaviour {
public:
    void Update() override { UIRoot::Update(Engine::Time::unscaledDeltaTime()); }
};

std::shared_ptr<UIObject> Build(const nlohmann::json& d, const std::string& pkg);

// Sets what all kinds of object share. Missing keys fall back to position 0,0 and size 100x100.
void Fill(UIObject& o, const nlohmann::json& d) {
    o.setName(d.value("name", std::string()));
    o.SetXY(d.value("x", 0.0f), d.value("y", 0.0f));
    o.SetSize(d.value("width", 100.0f), d.value("height", 100.0f));
    // A value that is not a boolean leaves the object visible.
    if (d.contains("visible") && d["visible"].is_boolean()) o.setVisible(d["visible"].get<bool>());
    if (auto it = d.find("transitions"); it != d.end() && it->is_array())
        for (auto& t : *it) o.AddTransition(std::make_shared<Transition>(t.value("name", std::string()), t.value("duration", 0.0f)));
}

std::shared_ptr<UIComponent> MakeComponent(const std::string& kind, const nlohmann::json& d, const std::string& pkg) {
    if (kind == "button") {
        auto b = std::make_shared<UIButton>();
        b->setMode(d.value("mode", std::string()) == "check" ? ButtonMode::Check : ButtonMode::Common);
        b->setSelected(d.value("selected", false));
        return b;
    }
    if (kind == "combo") {
        auto c = std::make_shared<UIComboBox>();
        std::vector<std::string> items;
        if (auto it = d.find("items"); it != d.end() && it->is_array())
            for (auto& e : *it)
                if (e.is_string()) items.push_back(e.get<std::string>());
        int first = items.empty() ? -1 : 0;
        // The items go in before the index, because setSelectedIndex checks its range against
        // them. The default is the first entry, or -1 for an empty list.
        c->setItems(std::move(items));
        c->setSelectedIndex(d.value("selectedIndex", first));
        return c;
    }
    if (kind == "list") {
        auto l = std::make_shared<UIList>();
        std::string item = d.value("item", std::string());
        // Splits at the first slash: "Common/Row" means item "Row" of package "Common", while
        // plain "Row" is looked up in `pkg`. Just the names are stored; setNumItems resolves them,
        // so the other package may be added later.
        if (auto slash = item.find('/'); slash != std::string::npos)
            l->setDefaultItem(item.substr(0, slash), item.substr(slash + 1));
        else
            l->setDefaultItem(pkg, item);
        return l;
    }
    // "component" and any unknown kind end up here as a plain component.
    return UIComponent::Create();
}

// Chooses the class by "type": loaders and texts return early as leaves, the rest become
// components whose children are built recursively with the same package name.
std::shared_ptr<UIObject> Build(const nlohmann::json& d, const std::string& pkg) {
    std::string type = d.value("type", std::string("component"));
    if (type == "loader") {
        auto l = std::make_shared<UILoader>();
        Fill(*l, d);
        // Only records the url; no texture is set by this.
        l->setUrl(d.value("url", std::string()));
        return l;
    }
    if (type == "text" || type == "input") {
        std::shared_ptr<UITextField> t;
        if (type == "input") {
            auto in = std::make_shared<UITextInput>();
            in->setEditable(d.value("editable", true));
            in->setRestrict(d.value("restrict", std::string()));
            t = in;
        } else {
            t = std::make_shared<UITextField>();
        }
        // Comes before the colour is read, since the error message below uses the name set here.
        Fill(*t, d);
        t->setText(d.value("text", std::string()));
        t->setFontSize(d.value("fontSize", 24));
        if (auto c = d.find("color"); c != d.end() && c->is_string()) {
            // "#RRGGBB" or "#RRGGBBAA"; anything else keeps the default.
            std::string hex = c->get<std::string>();
            // The hash is optional, so "336699" reads the same as "#336699".
            if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
            // Checked before std::stoul, which throws on text without digits and stops quietly at
            // a bad character. Example: "#FF8000" becomes "FF8000FF", opaque, and eight digits
            // always fit 32 bits.
            bool ok = (hex.size() == 6 || hex.size() == 8) &&
                      hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
            if (ok) t->setColor(static_cast<uint32_t>(std::stoul(hex.size() == 6 ? hex + "FF" : hex, nullptr, 16)));
            else Engine::Debug::LogError("UI text " + t->name() + ": colour \"" + c->get<std::string>() + "\" does not read");
        }
        return t;
    }
    // "extension" wins over "type", so a "component" with extension "button" and a plain "button"
    // both give a UIButton.
    std::string kind = d.value("extension", type);
    auto c = MakeComponent(kind, d, pkg);
    Fill(*c, d);
    if (auto it = d.find("children"); it != d.end() && it->is_array())
        for (auto& child : *it) c->AddChild(Build(child, pkg));
    // Runs after the children are added, because setTitle also writes to a child text named
    // "title".
    if (auto b = std::dynamic_pointer_cast<UIButton>(c); b && d.contains("title") && d["title"].is_string())
        b->setTitle(d["title"].get<std::string>());
    return c;
}

// The code points of a UTF-8 text, each as its own text (a stray byte stands alone).
std::vector<std::string> SplitCodePoints(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 0x6, so two bytes. A
        // continuation byte such as 0xA9 fits no pattern and counts as one.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is split into single bytes, so nothing is read
        // past the end.
        if (i + n > s.size()) n = 1;
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

// Playing again starts from zero and replaces the earlier callback, which is dropped without being
// called. The transition must be owned by a shared_ptr.
void Transition::Play(std::function<void()> onComplete) {
    onComplete_ = std::move(onComplete);
    elapsed_ = 0;
    playing_ = true;
    // Comes last: Track steps a transition of zero duration at once, and Step ignores one that is
    // not marked as playing. Its callback then runs inside Play.
    UIRoot::Track(shared_from_this());
}

void Transition::Stop(bool complete) {
    if (!playing_) return;
    playing_ = false;
    // The callback is moved out and the state cleared before the call, so the callback may Play
    // this same transition again without its new callback being lost.
    auto cb = std::move(onComplete_);
    onComplete_ = nullptr;
    if (complete && cb) cb();
}

// With duration 0.25 and steps of 0.1 the elapsed time reaches 0.3 on the third step, which ends
// it and runs the callback.
void Transition::Step(float dt) {
    if (!playing_) return;
    elapsed_ += dt;
    if (elapsed_ >= duration_) Stop(true);
}

UIObject::~UIObject() = default;

namespace {
std::weak_ptr<UITextField>& Focus() {
    static std::weak_ptr<UITextField> f;
    return f;
}
}  // namespace

// A disposed field that someone still holds counts as no focus.
std::shared_ptr<UITextField> UITextField::focused() {
    auto f = Focus().lock();
    return f && !f->isDisposed() ? f : nullptr;
}

void UITextField::SetFocused(const std::shared_ptr<UITextField>& field) { Focus() = field; }

void UIObject::RemoveFromParent() {
    if (auto p = parent_.lock()) p->RemoveChild(shared_from_this());
}

std::shared_ptr<Transition> UIObject::GetTransition(const std::string& name) const {
    for (auto& t : transitions_)
        if (t->name() == name) return t;
    return nullptr;
}

// The flag is set first, so a repeated call returns at once.
void UIObject::Dispose() {
    if (disposed_) return;
    disposed_ = true;
    for (auto& t : transitions_) t->Stop(false);  // killed silently
    // Must stay last: the parent may hold the final owning reference, and then this object is gone
    // when the call returns.
    RemoveFromParent();
}

void UIObject::Click() {
    if (disposed_ || !visible_ || !touchable_) return;
    onClick_.Call();
}

// Defined here so that users of the header do not need the regex library.
struct UITextInput::Rule {
    std::regex one;
};

void UITextInput::setRestrict(std::string pattern) {
    restrict_ = std::move(pattern);
    // The old rule goes first. A non-empty restrict_ with no rule_ is how Type recognises a
    // pattern that failed to compile.
    rule_.reset();
    if (restrict_.empty()) return;
    try {
        rule_ = std::make_shared<const Rule>(Rule{std::regex(restrict_)});
    } catch (const std::regex_error&) {
        Engine::Debug::LogError("Bad input restriction: " + restrict_);
    }
}

// With restriction "[0-9]", typing "12a3" keeps "123". Dropped characters do not make the result
// false.
bool UITextInput::Type(const std::string& typed) {
    if (!editable_ || isDisposed()) return false;
    std::string kept;
    if (restrict_.empty()) {
        kept = typed;
    } else {
        if (!rule_) return false;  // a bad pattern, logged when it was set
        for (auto& cp : SplitCodePoints(typed))
            if (std::regex_match(cp, rule_->one)) kept += cp;
    }
    // Unchanged text is accepted but raises no change event.
    if (kept == text()) return true;
    setText(std::move(kept));
    onChanged_.Call();
    return true;
}

// The child text wins over title_, so text set directly on that child shows up here.
std::string UIButton::title() const {
    if (auto t = std::dynamic_pointer_cast<UITextField>(GetChild("title"))) return t->text();
    return title_;
}

void UIButton::setTitle(std::string t) {
    // Copies `t` into the child before it is moved into title_, which serves when there is no such
    // child.
    if (auto f = std::dynamic_pointer_cast<UITextField>(GetChild("title"))) f->setText(t);
    title_ = std::move(t);
}

// Replaces the base Click, so it repeats its checks. The state flips and onChanged fires before
// onClick, so click listeners already see the new state.
void UIButton::Click() {
    if (isDisposed() || !visible() || !touchable()) return;
    if (mode_ == ButtonMode::Check) {
        selected_ = !selected_;
        onChanged_.Call();
    }
    onClick_.Call();
}

// Choosing the entry that is already selected still raises the event.
bool UIComboBox::Choose(int i) {
    if (isDisposed() || !visible() || i < 0 || i >= static_cast<int>(items_.size())) return false;
    selected_ = i;
    onChanged_.Call();
    return true;
}

// Rebuilds from nothing, so references to old items point to disposed objects. Zero or a negative
// count just empties the list.
void UIList::setNumItems(int n) {
    while (numChildren() > 0) {
        auto c = GetChildAt(numChildren() - 1);
        c->Dispose();
        // Dispose normally detaches the child already, but it does nothing on a child disposed
        // earlier; without this call the loop would then never end.
        RemoveChild(c);
    }
    for (int i = 0; i < n; ++i) {
        std::shared_ptr<UIObject> item = UIPackage::CreateObject(pkg_, defaultItem_);
        if (!item) {
            Engine::Debug::LogError("List item not found: " + pkg_ + "/" + defaultItem_);
            return;
        }
        // Added before rendering, so the renderer sees the item with its parent set.
        AddChild(item);
        if (renderer_) renderer_(i, item);
    }
}

// The local reference keeps the item alive even if its click listener rebuilds the list.
bool UIList::ClickItem(int index) {
    auto item = GetChildAt(index);
    if (!item || isDisposed() || !visible()) return false;
    item->Click();
    onClickItem_.Call(item);
    return true;
}

std::shared_ptr<UIComponent> UIComponent::Create(std::string name) {
    auto c = std::make_shared<UIComponent>();
    c->setName(std::move(name));
    return c;
}

void UIComponent::AddChild(const std::shared_ptr<UIObject>& child) { AddChildAt(child, numChildren()); }

// Keeps an object under one parent at most: it leaves its old parent first, and a child already
// here is just moved. This component must itself be owned by a shared_ptr.
void UIComponent::AddChildAt(const std::shared_ptr<UIObject>& child, int index) {
    if (!child || child.get() == this) return;
    if (auto p = child->parent_.lock()) {
        if (p.get() == this) { SetChildIndex(child, index); return; }
        p->RemoveChild(child);
    }
    // Clamped after the detaching above; the count is a valid index and means the end.
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
    child->parent_ = std::static_pointer_cast<UIComponent>(shared_from_this());
}

void UIComponent::RemoveChild(const std::shared_ptr<UIObject>& child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    (*it)->parent_.reset();
    children_.erase(it);
}

// Looks at direct children only; among equal names the first in child order wins.
std::shared_ptr<UIObject> UIComponent::GetChild(const std::string& name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

std::shared_ptr<UIObject> UIComponent::GetChildAt(int index) const {
    return index >= 0 && index < numChildren() ? children_[static_cast<size_t>(index)] : nullptr;
}

int UIComponent::GetChildIndex(const std::shared_ptr<UIObject>& child) const {
    auto it = std::find(children_.begin(), children_.end(), child);
    return it == children_.end() ? -1 : static_cast<int>(it - children_.begin());
}

// `index` counts without the child itself: moving A to 1 in [A, B, C] leaves [B, C] and then gives
// [B, A, C].
void UIComponent::SetChildIndex(const std::shared_ptr<UIObject>& child, int index) {
    int cur = GetChildIndex(child);
    if (cur < 0) return;
    children_.erase(children_.begin() + cur);
    index = std::clamp(index, 0, numChildren());
    children_.insert(children_.begin() + index, child);
}

// Maps each child to its position, so the cost does not grow with listed times existing children.
// Example: [A, B, C] with order [C, null, C, A] gives [C, A, B].
void UIComponent::SetChildrenOrder(const std::vector<std::shared_ptr<UIObject>>& order) {
    std::vector<std::shared_ptr<UIObject>> out;
    out.reserve(children_.size());
    std::vector<char> placed(children_.size(), 0);
    std::unordered_map<const UIObject*, size_t> at;
    at.reserve(children_.size());
    for (size_t i = 0; i < children_.size(); ++i) at.emplace(children_[i].get(), i);
    for (auto& c : order) {
        auto it = c ? at.find(c.get()) : at.end();
        // Skips null, objects that are not children here, and repeats; a repeat would otherwise
        // put one child in the list twice.
        if (it == at.end() || placed[it->second]) continue;
        placed[it->second] = 1;
        out.push_back(children_[it->second]);
    }
    for (size_t i = 0; i < children_.size(); ++i)
        if (!placed[i]) out.push_back(std::move(children_[i]));
    children_ = std::move(out);
}

// Climbs the parent links from `obj`, so the cost is its depth, and null gives false.
bool UIComponent::IsAncestorOf(const UIObject* obj) const noexcept {
    for (const UIObject* o = obj; o; ) {
        if (o == this) return true;
        auto p = o->parent_.lock();
        o = p.get();
    }
    return false;
}

void UIComponent::Dispose() {
    if (disposed_) return;
    // A copy, because each child's Dispose removes it from children_ during the loop.
    auto kids = children_;
    for (auto& k : kids) k->Dispose();
    UIObject::Dispose();
}

void UIPackage::SetLoader(Loader loader) { R().loader = std::move(loader); }

// A path also counts as not found when no loader is set.
std::shared_ptr<UIPackage> UIPackage::AddPackage(const std::string& path) {
    auto& r = R();
    std::optional<std::string> text = r.loader ? r.loader(path) : std::nullopt;
    if (!text) {
        Engine::Debug::LogError("UI package not found: " + path);
        return nullptr;
    }
    return AddPackageFromText(*text);
}

// A package with a known name replaces the old one, and a later component replaces an earlier one
// of the same name. Objects already built stay as they are, but lists look their item up by name
// at the next setNumItems.
std::shared_ptr<UIPackage> UIPackage::AddPackageFromText(const std::string& json) {
    auto d = Engine::OutsideJson::Parse(json);
    if (d.is_discarded() || !d.is_object()) {
        Engine::Debug::LogError("UI package is not a valid description");
        return nullptr;
    }
    auto pkg = std::make_shared<UIPackage>();
    pkg->name_ = d.value("name", std::string());
    if (auto it = d.find("components"); it != d.end() && it->is_array())
        for (auto& c : *it) pkg->components_[c.value("name", std::string())] = std::make_shared<const nlohmann::json>(c);
    R().packages[pkg->name_] = pkg;
    return pkg;
}

std::shared_ptr<UIPackage> UIPackage::GetByName(const std::string& name) {
    auto& p = R().packages;
    auto it = p.find(name);
    return it == p.end() ? nullptr : it->second;
}

void UIPackage::RemoveAllPackages() { R().packages.clear(); }

bool UIPackage::HasItem(const std::string& itemName) const { return components_.count(itemName) > 0; }

bool UIPackage::HasComponent(const std::string& itemName) const {
    auto it = components_.find(itemName);
    return it != components_.end() && it->second->value("kind", std::string("component")) == "component";
}

std::shared_ptr<UIComponent> UIPackage::CreateObject(const std::string& pkgName, const std::string& itemName) {
    auto pkg = GetByName(pkgName);
    if (!pkg || !pkg->HasComponent(itemName)) return nullptr;
    // A copy, so erasing "type" leaves the shared description intact for the next object.
    auto item = *pkg->components_.at(itemName);
    item.erase("type");  // a component item is built as a component, whatever its type says
    // The cast holds because without "type" Build defaults to "component" and cannot take the
    // loader or text branch; "extension" may still choose a button, combo or list.
    return std::static_pointer_cast<UIComponent>(Build(item, pkgName));
}

std::shared_ptr<UIComponent> UIRoot::inst() {
    auto& r = R();
    if (!r.root) {
        r.root = UIComponent::Create("GRoot");
        ApplyScale();
    }
    // Checked apart from the root, since the host can be destroyed while the root lives on;
    // without it no transition would advance.
    if (!Engine::IsAlive(r.host)) {
        r.host = Engine::GameObject::Create("[PirelUI]");
        Engine::GameObject::KeepAcrossScenes(r.host);
        r.host->AddComponent<PirelUpdater>();
    }
    return r.root;
}

void UIRoot::SetContentScaleFactor(int designWidth, int designHeight, ScreenMatchMode mode) {
    auto& r = R();
    r.designW = designWidth;
    r.designH = designHeight;
    r.mode = mode;
    inst();
    // inst() applies the scale just when it makes the root, so an existing root needs this call.
    ApplyScale();
}

std::shared_ptr<UIComponent> UIRoot::existing() { return R().root; }

float UIRoot::contentScaleFactor() noexcept { return R().scale; }
void UIRoot::SetScreenSource(std::function<Engine::Vector2()> source) {
    R().screen = std::move(source);
    ApplyScale();
}

// At scale 0.5 the screen point (270, 600) becomes (540, 1200).
Engine::Vector2 UIRoot::GlobalToLocal(Engine::Vector2 global) {
    float s = R().scale;
    return {global.x / s, global.y / s};
}

void UIRoot::Track(const std::shared_ptr<Transition>& t) {
    // Makes sure the host exists, so that Update gets called.
    inst();
    R().playing.push_back(t);
    if (t->duration() <= 0) t->Step(0);
}

void UIRoot::Update(float dt) {
    auto& r = R();
    if (r.playing.empty()) return;
    // A copy, because a completion callback may play another transition and so add to r.playing
    // during the loop.
    auto list = r.playing;
    for (auto& w : list)
        if (auto t = w.lock()) t->Step(dt);
    // Checked after the steps, so a transition replayed by its own callback stays registered.
    std::erase_if(r.playing, [](const std::weak_ptr<Transition>& w) {
        auto t = w.lock();
        return !t || !t->playing();
    });
}

// The screen source and the package loader are kept.
void UIRoot::Reset() {
    auto& r = R();
    r.root.reset();
    r.host.reset();
    r.scale = 1.0f;
    r.designW = r.designH = 0;
    r.mode = ScreenMatchMode::MatchWidthOrHeight;
    r.playing.clear();
    r.packages.clear();
    r.stageScale = Engine::Vector2(1, 1);
    r.touchTarget.reset();
}

Engine::Vector2 Stage::scale() noexcept { return R().stageScale; }
void Stage::SetScale(Engine::Vector2 s) { R().stageScale = s; }
bool Stage::isTouchOnUI() noexcept { return !R().touchTarget.expired(); }
std::shared_ptr<UIObject> Stage::touchTarget() {
    auto t = R().touchTarget.lock();
    return t && !t->isDisposed() ? t : nullptr;
}
void Stage::SetTouchTarget(const std::shared_ptr<UIObject>& target) { R().touchTarget = target; }

// In screen space, or without an owner or main camera, this only divides by the scale. In world
// space, with origin (2, 3), world point (3, 1) and scale 0.5, the result is (2, 4).
Engine::Vector2 UIContainer::GlobalToLocal(Engine::Vector2 global) const {
    // A zero scale is read as 1 to avoid dividing by zero.
    float sx = scale_.x != 0 ? scale_.x : 1.0f, sy = scale_.y != 0 ? scale_.y : 1.0f;
    auto owner = owner_.lock();
    auto cam = Engine::Camera::main();
    if (renderMode_ != RenderMode::WorldSpace || !owner || !cam) return {global.x / sx, global.y / sy};
    Engine::Vector3 origin = owner->transform()->position();
    // Flips y from a top to a bottom origin and takes the depth as the z distance from camera to
    // panel. The result is flipped back, since the container's y points down.
    Engine::Vector3 world = cam->ScreenToWorldPoint(
        Engine::Vector3(global.x, static_cast<float>(Engine::Screen::height()) - global.y, origin.z - cam->transform()->position().z));
    return {(world.x - origin.x) / sx, -(world.y - origin.y) / sy};
}

// Made on first request. The name is copied once then, so a later rename of the object does not
// reach it.
const std::shared_ptr<UIContainer>& UIPanel::container() {
    if (!container_) {
        container_ = std::make_shared<UIContainer>();
        container_->owner_ = gameObject();
        if (auto go = gameObject()) container_->setName(go->name());
    }
    return container_;
}

UITexture::UITexture(std::shared_ptr<Engine::Texture2D> texture) : texture_(std::move(texture)) {
    if (texture_) {
        region_ = Engine::Rect(0, 0, static_cast<float>(texture_->width()), static_cast<float>(texture_->height()));
        originalSize_ = Engine::Vector2(region_.width, region_.height);
    }
}

// A root region at (100, 50) and a region at (10, 20) give (110, 70). The size is taken as given,
// not cut to the root's.
UITexture::UITexture(const UITexture& root, Engine::Rect region, bool rotated, Engine::Vector2 originalSize,
                     Engine::Vector2 offset)
    : texture_(root.texture_),
      region_(root.region_.x + region.x, root.region_.y + region.y, region.width, region.height),
      rotated_(rotated),
      originalSize_(originalSize),
      offset_(offset) {}

void UILoader::setTexture(std::shared_ptr<Engine::Texture2D> t) {
    // Runs before `t` is moved away below. Both setters keep texture_ equal to the engine texture
    // of uiTexture_, with both empty for null.
    uiTexture_ = t ? std::make_shared<UITexture>(t) : nullptr;
    texture_ = std::move(t);
}

void UILoader::setUITexture(std::shared_ptr<UITexture> t) {
    texture_ = t ? t->nativeTexture() : nullptr;
    uiTexture_ = std::move(t);
}

}  // namespace Pirel
