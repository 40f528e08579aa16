/*
 * Holds injected input back until a frame begins. The setters write the pending half of one shared
 * State, BeginFrame copies touches, mouse and wheel into the frame half, and the readers of those
 * see just that copy. One-shot values (button edges, wheel steps) are cleared once copied, while
 * held buttons, the mouse position and unreleased fingers carry on into later frames. Axes set by
 * name skip the copy: GetAxis reads them from the map SetAxis writes.
 */
#include "engine/Input.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <stdexcept>

namespace Engine {

namespace {

// The flag keeps a lifted finger in the list until BeginFrame has shown it as Ended.
struct Finger {
    TouchInput in;
    bool released = false;
};

struct State {
    // Injected, for the next frame.
    std::vector<Finger> fingers;
    std::array<bool, Input::kMouseButtons> held{};
    std::array<bool, Input::kMouseButtons> pressed{};   // went down since the last frame
    std::array<bool, Input::kMouseButtons> released{};  // went up since the last frame
    Vector2 mouse;
    Vector2 scroll;
    std::map<std::string, float, std::less<>> axes;

    // The current frame.
    std::vector<Touch> touches;
    std::array<bool, Input::kMouseButtons> frameHeld{};
    std::array<bool, Input::kMouseButtons> frameDown{};
    std::array<bool, Input::kMouseButtons> frameUp{};
    Vector2 frameMouse;
    Vector2 frameMouseDelta;
    Vector2 frameScroll;
};

State& S() {
    static State s;
    return s;
}

bool ValidButton(int32_t b) noexcept { return b >= 0 && b < Input::kMouseButtons; }

// Passes over touches that have finished, so a finger id used again right after a lift starts as
// Began with no movement.
const Touch* FindLive(const std::vector<Touch>& list, int32_t fingerId) {
    for (const Touch& t : list)
        if (t.fingerId == fingerId && t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) return &t;
    return nullptr;
}

}  // namespace

int32_t Input::touchCount() noexcept { return static_cast<int32_t>(S().touches.size()); }

const Touch& Input::GetTouch(int32_t index) {
    const auto& list = S().touches;
    if (index < 0 || static_cast<size_t>(index) >= list.size())
        throw std::out_of_range("Index out of bounds: touch " + std::to_string(index) + " of " +
                                std::to_string(list.size()));
    return list[static_cast<size_t>(index)];
}

const std::vector<Touch>& Input::touches() noexcept { return S().touches; }

bool Input::GetMouseButton(int32_t button) noexcept { return ValidButton(button) && S().frameHeld[button]; }
bool Input::GetMouseButtonDown(int32_t button) noexcept { return ValidButton(button) && S().frameDown[button]; }
bool Input::GetMouseButtonUp(int32_t button) noexcept { return ValidButton(button) && S().frameUp[button]; }
Vector2 Input::mousePosition() noexcept { return S().frameMouse; }
Vector2 Input::mouseScrollDelta() noexcept { return S().frameScroll; }

float Input::GetAxis(std::string_view name) noexcept {
    const State& s = S();
    // These three names are answered before the map, so SetAxis cannot change them. A mouse move
    // of 50 pixels gives 5.
    if (name == "Mouse X") return s.frameMouseDelta.x * kMouseAxisPerPixel;
    if (name == "Mouse Y") return s.frameMouseDelta.y * kMouseAxisPerPixel;
    if (name == "Mouse ScrollWheel") return s.frameScroll.y * kScrollAxisPerStep;
    auto it = s.axes.find(name);
    return it == s.axes.end() ? 0.0f : it->second;
}

void Input::SetTouches(std::vector<TouchInput> fingers) {
    auto& list = S().fingers;
    list.clear();
    // Going through SetTouch merges repeated ids: the last entry's values win, at the first one's
    // position.
    for (auto& f : fingers) SetTouch(std::move(f));
}

void Input::SetTouch(TouchInput finger) {
    auto& list = S().fingers;
    for (auto& f : list) {
        if (f.in.fingerId == finger.fingerId) {
            f.in = std::move(finger);
            // Setting the finger again before the next frame cancels a pending release.
            f.released = false;
            return;
        }
    }
    list.push_back({std::move(finger), false});
}

void Input::ReleaseTouch(int32_t fingerId) {
    for (auto& f : S().fingers)
        if (f.in.fingerId == fingerId) f.released = true;
}

void Input::SetMouseButton(int32_t button, bool held) {
    if (!ValidButton(button)) return;
    State& s = S();
    // Records changes, not calls: repeating the same `held` adds no second press. After a press
    // and release between frames, both edges are set and held is false.
    if (held && !s.held[button]) s.pressed[button] = true;
    if (!held && s.held[button]) s.released[button] = true;
    s.held[button] = held;
}

void Input::SetMousePosition(Vector2 position) { S().mouse = position; }
void Input::Scroll(Vector2 delta) { S().scroll += delta; }
void Input::SetAxis(std::string name, float value) { S().axes[std::move(name)] = value; }

void Input::BeginFrame(float dt) {
    State& s = S();
    std::vector<Touch> next;
    next.reserve(s.fingers.size());
    for (const Finger& f : s.fingers) {
        Touch t;
        t.fingerId = f.in.fingerId;
        t.position = f.in.position;
        t.rawPosition = f.in.rawPosition.value_or(f.in.position);
        t.tapCount = f.in.tapCount;
        t.deltaTime = dt;
        // Looks in the last frame's list, so this loop must finish before s.touches is replaced.
        const Touch* prev = FindLive(s.touches, t.fingerId);
        if (prev) t.deltaPosition = t.position - prev->position;
        // A release outranks an injected phase, which outranks the derived one. An injected phase
        // stays with the finger and shows again in later frames until SetTouch replaces it or the
        // finger goes.
        if (f.released) t.phase = TouchPhase::Ended;
        else if (f.in.phase) t.phase = *f.in.phase;
        else if (!prev) t.phase = TouchPhase::Began;
        else t.phase = t.deltaPosition == Vector2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        next.push_back(t);
    }
    s.touches = std::move(next);
    // A finger shown as ended (or cancelled) is gone from the next frame.
    std::erase_if(s.fingers, [](const Finger& f) {
        return f.released || (f.in.phase && (*f.in.phase == TouchPhase::Ended || *f.in.phase == TouchPhase::Canceled));
    });

    for (int32_t b = 0; b < kMouseButtons; ++b) {
        s.frameHeld[b] = s.held[b];
        s.frameDown[b] = s.pressed[b];
        s.frameUp[b] = s.released[b];
    }
    s.pressed = {};
    s.released = {};
    // Taken before frameMouse is overwritten: moving from x 100 to 130 gives 30.
    s.frameMouseDelta = s.mouse - s.frameMouse;
    s.frameMouse = s.mouse;
    s.frameScroll = s.scroll;
    s.scroll = {};
}

// Clears the current frame too, so readers see the empty state at once.
void Input::Reset() { S() = State{}; }

}  // namespace Engine
