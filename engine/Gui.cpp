/*
 * Drives one Dear ImGui context: input setters write into the context's IO, BeginFrame opens a
 * frame with one window over the display, the item calls draw into it, and EndFrame renders it.
 * Frame wraps this cycle around the registered drawers. Items are recorded as they are drawn, and
 * EndFrame turns that record into lastItems_, which the lookup and click helpers read. Dear
 * ImGui's current context is a global, so methods either switch to ctx_ for a scope or, in the
 * frame path, leave it current.
 */
#include "engine/Gui.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <exception>
#include <string>
#include <utility>

#include "engine/Debug.h"
#include "engine/Screen.h"

namespace Engine {

namespace {

// The key indices of GuiKey in io.KeysDown, and Dear ImGui's key for each.
constexpr ImGuiKey kImKeys[] = {ImGuiKey_Tab,    ImGuiKey_LeftArrow, ImGuiKey_RightArrow, ImGuiKey_UpArrow,
                                ImGuiKey_DownArrow, ImGuiKey_Home,   ImGuiKey_End,        ImGuiKey_Delete,
                                ImGuiKey_Backspace, ImGuiKey_Enter,  ImGuiKey_Escape,     ImGuiKey_A,
                                ImGuiKey_C,      ImGuiKey_V,         ImGuiKey_X};
// A GuiKey's value is its position in kImKeys, so both must list the keys in the same order; this
// checks the count, not the order.
static_assert(sizeof(kImKeys) / sizeof(kImKeys[0]) == static_cast<size_t>(GuiKey::Count));

// Makes `ctx` current for the scope and restores the one before.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* ctx) : old_(ImGui::GetCurrentContext()) { ImGui::SetCurrentContext(ctx); }
    ~ContextScope() { ImGui::SetCurrentContext(old_); }

private:
    ImGuiContext* old_;
};

}  // namespace

Gui::Gui() {
    ImGuiContext* old = ImGui::GetCurrentContext();
    ctx_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(ctx_);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no settings file in the working folder
    io.LogFilename = nullptr;
    // GuiKey values serve as the indices of io.KeysDown: GuiKey::Delete is 7, so
    // KeyMap[ImGuiKey_Delete] becomes 7 and SetKey later writes KeysDown[7].
    for (int i = 0; i < static_cast<int>(GuiKey::Count); ++i) io.KeyMap[kImKeys[i]] = i;
    ImGuiStyle& st = ImGui::GetStyle();
    st.WindowPadding = ImVec2(0, 0);
    st.WindowBorderSize = 0;
    // Builds the font atlas (the built-in font), which a frame needs.
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));
    ImGui::SetCurrentContext(old);
}

Gui::~Gui() {
    ImGuiContext* old = ImGui::GetCurrentContext();
    ImGui::DestroyContext(ctx_);
    // If this Gui's own context was current, `old` now points to a destroyed context and must not
    // be made current again.
    if (old != ctx_) ImGui::SetCurrentContext(old);
}

Gui& Gui::Main() {
    static Gui gui;
    return gui;
}

void Gui::MakeCurrent() const { ImGui::SetCurrentContext(ctx_); }

void Gui::SetDisplaySize(float width, float height) {
    // The negated comparisons refuse NaN as well as zero and negative sizes; the earlier size and
    // mode then stay.
    if (!(width > 0) || !(height > 0)) {
        Debug::LogError("Gui: refused display size " + std::to_string(width) + " x " + std::to_string(height));
        return;
    }
    followScreen_ = false;
    width_ = width;
    height_ = height;
}

void Gui::FollowScreen() { followScreen_ = true; }

float Gui::DisplayWidth() const noexcept { return followScreen_ ? static_cast<float>(Screen::width()) : width_; }
float Gui::DisplayHeight() const noexcept { return followScreen_ ? static_cast<float>(Screen::height()) : height_; }

void Gui::SetMousePosition(float x, float y) {
    ContextScope s(ctx_);
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void Gui::SetMouseButton(int button, bool down) {
    if (button < 0 || button >= IM_ARRAYSIZE(ImGuiIO{}.MouseDown)) return;
    ContextScope s(ctx_);
    ImGui::GetIO().MouseDown[button] = down;
}

void Gui::AddWheel(float steps) {
    ContextScope s(ctx_);
    ImGui::GetIO().MouseWheel += steps;
}

void Gui::AddText(std::string_view utf8) {
    ContextScope s(ctx_);
    // The call needs a terminated string, which a string_view doesn't promise, hence the copy;
    // text after an embedded null is dropped.
    ImGui::GetIO().AddInputCharactersUTF8(std::string(utf8).c_str());
}

void Gui::SetKey(GuiKey key, bool down) {
    const int i = static_cast<int>(key);
    if (i < 0 || i >= static_cast<int>(GuiKey::Count)) return;
    ContextScope s(ctx_);
    ImGui::GetIO().KeysDown[i] = down;
}

void Gui::SetCtrl(bool down) {
    ContextScope s(ctx_);
    ImGui::GetIO().KeyCtrl = down;
}

void Gui::SetShift(bool down) {
    ContextScope s(ctx_);
    ImGui::GetIO().KeyShift = down;
}

void Gui::BeginFrame(float dt) {
    if (inFrame_) {
        Debug::LogError("Gui: a frame is already running");
        return;
    }
    MakeCurrent();
    ImGuiIO& io = ImGui::GetIO();
    float w = DisplayWidth(), h = DisplayHeight();
    // A screen of no size still gets a frame (nothing is hit in it).
    io.DisplaySize = ImVec2(w > 0 ? w : 1, h > 0 ? h : 1);
    // Dear ImGui needs a positive time step, so zero, negative and NaN become 1/60 second.
    io.DeltaTime = dt > 0 ? dt : 1.0f / 60;
    ImGui::NewFrame();
    inFrame_ = true;
    // Numbering restarts so the n-th item gets the same ID in each frame; Dear ImGui tracks the
    // pressed button and the focused field by ID, so an ever-growing number would lose them.
    itemIndex_ = 0;
    items_.clear();
    // One window over the whole display, without decoration or background, that
    // holds every item at the position it asks for.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::Begin("##display", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
}

void Gui::EndFrame() {
    if (!inFrame_) {
        Debug::LogError("Gui: no frame to end");
        return;
    }
    MakeCurrent();
    ImGui::End();
    ImGui::Render();
    inFrame_ = false;
    ++frames_;
    std::swap(lastItems_, items_);  // both keep their room for the next frame
    items_.clear();
}

void Gui::Frame(float dt) {
    BeginFrame(dt);
    if (!inFrame_) return;
    // Drawers may add or remove drawers: run over a copy of the ids (its room kept from
    // frame to frame).
    std::vector<int> ids = std::move(frameIds_);
    ids.clear();
    for (auto& [id, d] : drawers_) ids.push_back(id);
    for (int id : ids) {
        // An earlier drawer may have removed this one during the frame; one added meanwhile waits
        // for the next frame, as its id isn't in the copy.
        auto it = drawers_.find(id);
        if (it == drawers_.end()) continue;
        // Runs a copy, since a drawer that removes itself would otherwise destroy the function
        // being executed.
        Drawer d = it->second;
        Debug::Guarded([&] { d(*this); }, "Gui drawer");
        // A drawer may have left another context current.
        MakeCurrent();
    }
    frameIds_ = std::move(ids);
    EndFrame();
}

// Ids start at 1 and count up, so 0 can stand for an empty drawer that was not added.
int Gui::AddDrawer(Drawer drawer) {
    if (!drawer) return 0;
    int id = nextDrawer_++;
    drawers_.emplace(id, std::move(drawer));
    return id;
}

void Gui::RemoveDrawer(int id) { drawers_.erase(id); }

bool Gui::Refuse(const char* what) const {
    if (inFrame_) return false;
    Debug::LogError(std::string("Gui: ") + what + " outside a frame");
    return true;
}

// Opens the state one item needs; Unplace must follow with the same style, as textColor decides
// whether a colour is popped. The font size becomes a scale of the base size: 26 / 13 gives 2.
void Gui::Place(const GuiRect& r, const GuiStyle& style) {
    MakeCurrent();
    ImGui::PushID(itemIndex_++);
    ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
    ImGui::SetWindowFontScale(style.fontSize > 0 ? style.fontSize / kBaseFontSize : 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, style.border ? 1.0f : 0.0f);
    if (style.textColor) {
        auto& c = *style.textColor;
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c[0], c[1], c[2], c[3]));
    }
}

void Gui::Unplace(const GuiStyle& style) {
    if (style.textColor) ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::SetWindowFontScale(1.0f);
    ImGui::PopID();
}

void Gui::Record(std::string_view label, const GuiRect& r) { items_.emplace_back(std::string(label), r); }

bool Gui::Button(const GuiRect& r, std::string_view label, const GuiStyle& style) {
    if (Refuse("button")) return false;
    Place(r, style);
    std::string text(label);
    // Dear ImGui hides the part from "##" on but counts it toward the ID, so an empty label still
    // has one.
    bool clicked = ImGui::Button((text + "##b").c_str(), ImVec2(r.width, r.height));
    Unplace(style);
    Record(label, r);
    return clicked;
}

void Gui::Label(const GuiRect& r, std::string_view text, const GuiStyle& style) {
    if (Refuse("label")) return;
    Place(r, style);
    ImGui::PushClipRect(ImVec2(r.x, r.y), ImVec2(r.x + r.width, r.y + r.height), true);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopClipRect();
    Unplace(style);
    Record(text, r);
}

bool Gui::TextField(const GuiRect& r, std::string_view id, std::string& text, const GuiStyle& style) {
    if (Refuse("text field")) return false;
    Place(r, style);
    // Only the width sizes the box; its height follows from the font, and r.height goes just into
    // the record.
    ImGui::SetNextItemWidth(r.width);
    std::string key = "##" + std::string(id);
    bool changed = ImGui::InputText(key.c_str(), &text);
    Unplace(style);
    Record(id, r);
    return changed;
}

const ImDrawData* Gui::DrawData() const {
    if (frames_ == 0 || inFrame_) return nullptr;
    ContextScope s(ctx_);
    return ImGui::GetDrawData();
}

void Gui::FontAtlasRGBA32(const unsigned char** pixels, int* width, int* height) {
    ContextScope s(ctx_);
    unsigned char* px = nullptr;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&px, width, height);
    if (pixels) *pixels = px;
}

std::optional<GuiRect> Gui::LastRect(std::string_view label) const {
    for (auto& [l, r] : lastItems_)
        if (l == label) return r;
    return std::nullopt;
}

std::vector<std::string> Gui::LastItems() const {
    std::vector<std::string> out;
    for (auto& [l, r] : lastItems_) out.push_back(l);
    return out;
}

bool Gui::AnyItemAt(float x, float y) const {
    for (auto& [l, r] : lastItems_)
        if (r.Contains(x, y)) return true;
    return false;
}

// Press and release need frames of their own because Dear ImGui finds clicks by comparing the
// button between frames; the first frame lets it see the mouse over the item. A Button at the
// point returns true in the third.
void Gui::ClickAt(float x, float y, float dt) {
    SetMousePosition(x, y);
    SetMouseButton(0, false);
    Frame(dt);
    SetMouseButton(0, true);
    Frame(dt);
    SetMouseButton(0, false);
    Frame(dt);
}

// Needs an earlier finished frame that drew the item, since its place comes from lastItems_.
bool Gui::Click(std::string_view label, float dt) {
    auto r = LastRect(label);
    if (!r) return false;
    ClickAt(r->CenterX(), r->CenterY(), dt);
    return true;
}

// Runs six frames for "abc": three to click, one with Ctrl+A, one with both released, one that
// takes in the text over the selection. Empty text has nothing to replace the selection with, so a
// Delete press clears it and adds a seventh.
bool Gui::Type(std::string_view fieldId, std::string_view text, float dt) {
    auto r = LastRect(fieldId);
    if (!r) return false;
    ClickAt(r->CenterX(), r->CenterY(), dt);
    SetCtrl(true);
    SetKey(GuiKey::A, true);
    Frame(dt);
    SetKey(GuiKey::A, false);
    // Must be up before AddText: Dear ImGui's text input drops typed characters while Ctrl is
    // held.
    SetCtrl(false);
    Frame(dt);
    if (text.empty()) {
        SetKey(GuiKey::Delete, true);
        Frame(dt);
        SetKey(GuiKey::Delete, false);
    } else {
        AddText(text);
    }
    Frame(dt);
    return true;
}

}  // namespace Engine
