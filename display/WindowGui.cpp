/*
 * Draws the GUI's triangle lists through SDL's renderer and turns SDL events into GUI input. Both
 * halves hang on a window as callbacks: the overlay draws the last draw data as clipped geometry,
 * and the event filter passes input to the GUI, then decides whether the engine sees it too. Both
 * hold the GUI by reference, so it has to outlive them. The font texture belongs to the overlay
 * and is built when that first runs.
 */
#include "display/WindowGui.h"

#include <SDL.h>
#include <imgui.h>

#include <memory>

#include "display/Window.h"
#include "engine/Gui.h"

namespace Engine {

namespace {

// The GUI's font atlas as a texture of the window's renderer, made on first use.
struct GuiTexture {
    SDL_Texture* texture = nullptr;
    ~GuiTexture() {
        if (texture) SDL_DestroyTexture(texture);
    }
    SDL_Texture* Get(SDL_Renderer* r, Gui& gui) {
        if (texture) return texture;
        const unsigned char* px = nullptr;
        int w = 0, h = 0;
        gui.FontAtlasRGBA32(&px, &w, &h);
        // A failure is not remembered, so the next call tries again.
        if (!px || w <= 0 || h <= 0) return nullptr;
        texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
        if (!texture) return nullptr;
        // The pitch is in bytes, four to a pixel: an atlas 512 wide has rows of 2048.
        SDL_UpdateTexture(texture, nullptr, px, w * 4);
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        return texture;
    }
};

void Draw(SDL_Renderer* r, const ImDrawData* dd, SDL_Texture* font) {
    if (!dd || !dd->Valid) return;
    const ImVec2 off = dd->DisplayPos;
    for (int n = 0; n < dd->CmdListsCount; ++n) {
        const ImDrawList* list = dd->CmdLists[n];
        const ImDrawVert* vtx = list->VtxBuffer.Data;
        const ImDrawIdx* idx = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            const ImVec4 c = cmd.ClipRect;
            // ImGui gives two corners where SDL wants a corner and a size: with off at 0,0, a clip
            // from 10,20 to 110,70 becomes x 10, y 20, w 100, h 50.
            SDL_Rect clip{static_cast<int>(c.x - off.x), static_cast<int>(c.y - off.y), static_cast<int>(c.z - c.x),
                          static_cast<int>(c.w - c.y)};
            if (clip.w <= 0 || clip.h <= 0) continue;
            SDL_RenderSetClipRect(r, &clip);
            // Indices count from the command's own first vertex, so the pointer and the vertex
            // count both start there: of 1000 vertices with an offset of 600, 400 are left.
            const ImDrawVert* v = vtx + cmd.VtxOffset;
            // ImGui's packed colour is red in the low byte: SDL_Color's byte order.
            SDL_RenderGeometryRaw(r, font, &v->pos.x, sizeof(ImDrawVert), reinterpret_cast<const SDL_Color*>(&v->col),
                                  sizeof(ImDrawVert), &v->uv.x, sizeof(ImDrawVert),
                                  list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), idx + cmd.IdxOffset,
                                  static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    // The renderer keeps its clip, so later drawing would be cut to the last command's rectangle.
    SDL_RenderSetClipRect(r, nullptr);
}

// ImGui puts right before middle, SDL the other way round; -1 marks a button the GUI does not get.
int GuiButton(uint8_t b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

// True only for a key handed on through SetKey. Ctrl and Shift go in as modifier state and return
// false, so the filter never keeps them from the engine.
bool Key(Gui& gui, SDL_Keycode k, bool down) {
    GuiKey key;
    switch (k) {
        case SDLK_TAB: key = GuiKey::Tab; break;
        case SDLK_LEFT: key = GuiKey::Left; break;
        case SDLK_RIGHT: key = GuiKey::Right; break;
        case SDLK_UP: key = GuiKey::Up; break;
        case SDLK_DOWN: key = GuiKey::Down; break;
        case SDLK_HOME: key = GuiKey::Home; break;
        case SDLK_END: key = GuiKey::End; break;
        case SDLK_DELETE: key = GuiKey::Delete; break;
        case SDLK_BACKSPACE: key = GuiKey::Backspace; break;
        case SDLK_RETURN: case SDLK_KP_ENTER: key = GuiKey::Enter; break;
        case SDLK_ESCAPE: key = GuiKey::Escape; break;
        case SDLK_a: key = GuiKey::A; break;
        case SDLK_c: key = GuiKey::C; break;
        case SDLK_v: key = GuiKey::V; break;
        case SDLK_x: key = GuiKey::X; break;
        case SDLK_LCTRL: case SDLK_RCTRL: gui.SetCtrl(down); return false;
        case SDLK_LSHIFT: case SDLK_RSHIFT: gui.SetShift(down); return false;
        default: return false;
    }
    gui.SetKey(key, down);
    return true;
}

}  // namespace

void AttachGui(Window& window, Gui& gui) {
    auto tex = std::make_shared<GuiTexture>();
    // A std::function must be copyable, so the texture sits behind a shared pointer and its copies
    // share one.
    window.SetOverlay([&gui, tex](SDL_Renderer* r) { Draw(r, gui.DrawData(), tex->Get(r, gui)); });
    window.SetEventFilter([&gui, &window](const SDL_Event& e) {
        // GetIO reads whichever context is current, so this GUI's has to be set first.
        ImGui::SetCurrentContext(gui.Context());
        const bool wantsKeys = ImGui::GetIO().WantTextInput;
        // Window pixels to the GUI's display (the picture's size).
        auto sx = [&](int x) { return static_cast<float>(x) * window.width() / std::max(1, window.windowWidth()); };
        auto sy = [&](int y) { return static_cast<float>(y) * window.height() / std::max(1, window.windowHeight()); };
        switch (e.type) {
            case SDL_MOUSEMOTION:
                gui.SetMousePosition(sx(e.motion.x), sy(e.motion.y));
                return false;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // The position goes in before the button, so the press counts where it happened.
                gui.SetMousePosition(sx(e.button.x), sy(e.button.y));
                int b = GuiButton(e.button.button);
                if (b >= 0) gui.SetMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
                // A press on one of its items is the GUI's; a release always reaches the engine.
                return e.type == SDL_MOUSEBUTTONDOWN && gui.AnyItemAt(sx(e.button.x), sy(e.button.y));
            }
            case SDL_MOUSEWHEEL:
                gui.AddWheel(static_cast<float>(e.wheel.y));
                return false;
            case SDL_TEXTINPUT:
                gui.AddText(e.text.text);
                return wantsKeys;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // Key stands first so that the GUI gets the key even when no text field wants it.
                return Key(gui, e.key.keysym.sym, e.type == SDL_KEYDOWN) && wantsKeys;
            default:
                return false;
        }
    });
}

}  // namespace Engine
