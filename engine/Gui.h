// The engine's immediate-mode GUI: buttons, labels and text fields drawn anew every
// frame by whoever wants them, over Dear ImGui. Headless: nothing here reads a device or
// draws a pixel. The owner of the frame (the frame driver's owner, a window, a test)
// sets the display size, injects the mouse and keys, and runs frames; a renderer reads
// the frame's draw lists afterwards.
//
//   Engine::Gui& gui = Engine::Gui::Main();
//   int id = gui.AddDrawer([](Engine::Gui& g) {
//       if (g.Button({10, 10, 120, 30}, "Go")) Go();
//   });
//   gui.Frame(1.0f / 60);          // begin, every drawer, end
//   const ImDrawData* dd = gui.DrawData();
//
// Rectangles are pixels with the origin at the top left of the display, y down.
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ImGuiContext;
struct ImDrawData;

namespace Engine {

struct GuiRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool Contains(float px, float py) const noexcept { return px >= x && py >= y && px < x + width && py < y + height; }
    float CenterX() const noexcept { return x + width / 2; }
    float CenterY() const noexcept { return y + height / 2; }
    friend bool operator==(const GuiRect&, const GuiRect&) = default;
};

// How one item is drawn. A font size of 0 keeps the GUI's base size (13 pixels).
struct GuiStyle {
    float fontSize = 0;
    bool border = true;
    // RGBA, 0 to 1; none keeps the theme's text colour.
    std::optional<std::array<float, 4>> textColor;
};

// Keys a text field reacts to.
enum class GuiKey : int32_t { Tab, Left, Right, Up, Down, Home, End, Delete, Backspace, Enter, Escape, A, C, V, X, Count };

// The parameterless callback of GUI items (a button's click).
using GuiAction = std::function<void()>;

// A text field's state kept between frames: its id (unique on the display) and text.
struct GuiField {
    explicit GuiField(std::string id, std::string text = {}) : id(std::move(id)), text(std::move(text)) {}
    std::string id;
    std::string text;
};

class Gui {
public:
    static constexpr float kBaseFontSize = 13.0f;

    Gui();
    ~Gui();
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;

    // The GUI that scenes draw into and that the app's window renders.
    static Gui& Main();

    // ---- Display. Until SetDisplaySize is called, every frame takes the screen's size
    // (Engine::Screen); a size of 0 or less is refused with an engine error line.
    void SetDisplaySize(float width, float height);
    void FollowScreen();
    float DisplayWidth() const noexcept;
    float DisplayHeight() const noexcept;

    // ---- Input, seen from the next frame on.
    void SetMousePosition(float x, float y);
    void SetMouseButton(int button, bool down);  // 0 left, 1 right, 2 middle
    void AddWheel(float steps);
    void AddText(std::string_view utf8);
    void SetKey(GuiKey key, bool down);
    void SetCtrl(bool down);
    void SetShift(bool down);

    // ---- Frames.
    void BeginFrame(float dt);
    void EndFrame();
    bool InFrame() const noexcept { return inFrame_; }
    // Begin, every drawer in the order added, end. What a drawer throws is logged and
    // the frame goes on.
    void Frame(float dt);
    uint64_t FrameCount() const noexcept { return frames_; }

    using Drawer = std::function<void(Gui&)>;
    int AddDrawer(Drawer drawer);
    void RemoveDrawer(int id);
    size_t DrawerCount() const noexcept { return drawers_.size(); }

    // ---- Items, between BeginFrame and EndFrame (outside a frame they are refused with
    // an engine error line and give false). Labels may repeat: items are told apart by
    // their order in the frame.
    bool Button(const GuiRect& r, std::string_view label, const GuiStyle& style = {});
    void Label(const GuiRect& r, std::string_view text, const GuiStyle& style = {});
    // True in the frame the text changed.
    bool TextField(const GuiRect& r, std::string_view id, std::string& text, const GuiStyle& style = {});
    bool TextField(const GuiRect& r, GuiField& field, const GuiStyle& style = {}) {
        return TextField(r, field.id, field.text, style);
    }

    // ---- For a renderer. Valid from EndFrame to the next BeginFrame; null before the
    // first frame. ImDrawData is Dear ImGui's own (imgui.h); its texture id is the
    // font atlas, whose pixels FontAtlasRGBA32 gives.
    const ImDrawData* DrawData() const;
    void FontAtlasRGBA32(const unsigned char** pixels, int* width, int* height);
    // The Dear ImGui context (for a platform or renderer backend: ImGui::SetCurrentContext).
    ImGuiContext* Context() const noexcept { return ctx_; }

    // ---- For tests and tools: where the last finished frame drew an item (its label,
    // or a text field's id), the first such item; the item's text for a text field.
    std::optional<GuiRect> LastRect(std::string_view label) const;
    std::vector<std::string> LastItems() const;
    // Whether a point lies over any item of the last finished frame.
    bool AnyItemAt(float x, float y) const;
    // Clicks the item: three frames (the mouse moves onto it, presses, releases); true
    // when the item was found. The mouse stays where it was released.
    bool Click(std::string_view label, float dt = 1.0f / 60);
    // Clicks at a point.
    void ClickAt(float x, float y, float dt = 1.0f / 60);
    // Clicks into a text field, selects all and types `text` over it (with frames).
    bool Type(std::string_view fieldId, std::string_view text, float dt = 1.0f / 60);

private:
    void MakeCurrent() const;
    bool Refuse(const char* what) const;
    void Place(const GuiRect& r, const GuiStyle& style);
    void Unplace(const GuiStyle& style);
    void Record(std::string_view label, const GuiRect& r);

    ImGuiContext* ctx_ = nullptr;
    bool inFrame_ = false;
    bool followScreen_ = true;
    float width_ = 0, height_ = 0;
    uint64_t frames_ = 0;
    int itemIndex_ = 0;
    int nextDrawer_ = 1;
    std::map<int, Drawer> drawers_;
    std::vector<int> frameIds_;
    std::vector<std::pair<std::string, GuiRect>> items_, lastItems_;
};

}  // namespace Engine
