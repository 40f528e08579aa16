// The engine's touch and mouse input, as the game sees it during a frame.
//
// Headless: nothing here reads a device. Tests and the client program inject what the
// fingers, the mouse and the axes do; the injected state becomes visible at the start of
// the next frame (Player::Tick latches it), as a device's input would, and stays the
// same for the whole frame.
//
//   Input::SetTouches({{0, {100, 100}}});   // one finger down at (100, 100)
//   Player::Tick(1.0 / 60);                 // touchCount() == 1, phase Began
//   Input::SetTouch({0, {120, 100}});       // it moves
//   Player::Tick(1.0 / 60);                 // phase Moved, deltaPosition (20, 0)
//   Input::ReleaseTouch(0);                 // it lifts
//   Player::Tick(1.0 / 60);                 // phase Ended; gone from the next frame
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Vector2.h"

namespace Engine {

enum class TouchPhase : int32_t { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

// One finger on the screen in the current frame. Positions are screen pixels with the
// origin at the bottom left.
struct Touch {
    int32_t fingerId = 0;
    Vector2 position;
    // The position as the device reported it, before any adjustment.
    Vector2 rawPosition;
    // Movement since the last frame.
    Vector2 deltaPosition;
    // Real seconds since the last frame.
    float deltaTime = 0;
    int32_t tapCount = 1;
    TouchPhase phase = TouchPhase::Began;
};

// What a test injects for one finger. Unset fields are derived when the frame begins:
// the raw position equals the position, and the phase follows from the last frame
// (Began for a new finger, Moved when its position changed, Stationary otherwise).
struct TouchInput {
    TouchInput() = default;
    TouchInput(int32_t id, Vector2 pos, std::optional<Vector2> raw = std::nullopt, int32_t taps = 1,
               std::optional<TouchPhase> ph = std::nullopt)
        : fingerId(id), position(pos), rawPosition(raw), tapCount(taps), phase(ph) {}

    int32_t fingerId = 0;
    Vector2 position;
    std::optional<Vector2> rawPosition;
    int32_t tapCount = 1;
    std::optional<TouchPhase> phase;
};

class Input {
public:
    // Mouse buttons 0 (left) to 6.
    static constexpr int32_t kMouseButtons = 7;
    // Pixels of mouse movement to one unit of the "Mouse X" and "Mouse Y" axes.
    static constexpr float kMouseAxisPerPixel = 0.1f;
    // Wheel steps to one unit of the "Mouse ScrollWheel" axis.
    static constexpr float kScrollAxisPerStep = 0.1f;

    // ---- Reading: the state of the current frame.
    static int32_t touchCount() noexcept;
    // Touch `index` of the current frame, in finger order; throws std::out_of_range
    // for an index outside 0..touchCount()-1.
    static const Touch& GetTouch(int32_t index);
    static const std::vector<Touch>& touches() noexcept;

    // Held during this frame.
    static bool GetMouseButton(int32_t button) noexcept;
    // Went down (up) since the last frame; a press and release between two frames
    // reports both in the same frame.
    static bool GetMouseButtonDown(int32_t button) noexcept;
    static bool GetMouseButtonUp(int32_t button) noexcept;
    static Vector2 mousePosition() noexcept;
    // The wheel's movement in this frame (y: vertical).
    static Vector2 mouseScrollDelta() noexcept;

    // A named axis. "Mouse X" and "Mouse Y" are this frame's mouse movement and
    // "Mouse ScrollWheel" this frame's wheel; any other name gives the value last set
    // with SetAxis, 0 when never set.
    static float GetAxis(std::string_view name) noexcept;

    // ---- Injection: takes effect when the next frame begins.
    // The whole finger list; fingers not listed are gone (no Ended entry for them).
    static void SetTouches(std::vector<TouchInput> fingers);
    // Adds a finger (after the others) or updates the one with the same id.
    static void SetTouch(TouchInput finger);
    // The finger lifts: it shows once more with phase Ended, then it is gone.
    static void ReleaseTouch(int32_t fingerId);
    static void ClearTouches() { SetTouches({}); }

    static void SetMouseButton(int32_t button, bool held);
    static void SetMousePosition(Vector2 position);
    // Adds wheel movement for the next frame.
    static void Scroll(Vector2 delta);
    static void SetAxis(std::string name, float value);

    // ---- The frame driver.
    // Latches the injected state for the frame that begins; `dt` is its real length.
    static void BeginFrame(float dt);
    // Nothing held, no fingers, mouse at (0, 0), no axes.
    static void Reset();
};

}  // namespace Engine
