// The engine's immediate-mode GUI in a window: its draw lists drawn over the frame through
// the window's renderer, and the window's mouse, wheel, keys and typed text fed to it.
//
//   Engine::AttachGui(*window, Engine::Gui::Main());
//   ... each frame: tick, gui.Frame(dt), window->DrawFrame()
#pragma once

namespace Engine {

class Gui;
class Window;

// From now on the window draws the GUI's last finished frame on top of everything and
// feeds it its input. A press the GUI takes (over one of its items) does not reach the
// engine's input.
void AttachGui(Window& window, Gui& gui);

}  // namespace Engine
