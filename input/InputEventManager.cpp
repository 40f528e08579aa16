/*
 * Keeps a list of gesture recognisers and polls them on the pre-frame beat while the manager is
 * started. GetOrNewEvent finds a type name in a fixed table, then returns the first listed
 * recogniser that matches or appends a new one, which later passes poll in list order. The manager
 * owns the list through a shared pointer so that its beat can tell when the manager is gone. The
 * screen dpi, cached for the whole process, and the time helpers stand apart from the manager.
 */
#include "input/InputEventManager.h"

#include "engine/Screen.h"

#include <optional>
#include <string>

#include "core/VantorEngine.h"
#include "engine/Time.h"
#include "input/MobileEvents.h"
#include "input/MouseEvents.h"
#include "lite/SystemClock.h"

namespace Vantor::Kandu::InputEvent {

using Core::VantorEngine;

// ---- dpi

namespace {
// The engine layer does not report a screen dpi yet: 0 means "unknown".
float EngineScreenDpi() { return Engine::Screen::dpi(); }

struct DpiState {
    InputDpi::Source source;
    std::optional<float> effective;
};
DpiState& Dpi() {
    static DpiState s;
    return s;
}
}  // namespace

// Dropping the cached value makes the next Effective() ask the new source. An empty source brings
// back the engine's own dpi.
void InputDpi::SetSource(Source source) {
    Dpi().source = std::move(source);
    Dpi().effective.reset();
}

// The dpi is read once and kept, fallback included, so a later change of the screen goes unnoticed
// until SetSource is called.
float InputDpi::Effective() {
    DpiState& s = Dpi();
    if (!s.effective) {
        float dpi = s.source ? s.source() : EngineScreenDpi();
        s.effective = dpi > 0 ? dpi : kFallbackDpi;  // also catches NaN
    }
    return *s.effective;
}

namespace detail {
float Now() { return static_cast<float>(Engine::Time::timeSinceStart()); }
int64_t NowMs() { return Vantor::Sys::SystemClock::UtcNowMs(); }
}  // namespace detail

// ---- the manager

InputEventManager::InputEventManager() : list_(std::make_shared<List>()) {
    // The beat holds the list weakly: a manager that is gone is never polled.
    std::weak_ptr<List> weak = list_;
    beat_ = Delegate<void()>([weak] {
        auto list = weak.lock();
        if (!list) return;
        // Index walk: recognisers appended by a callback are polled in this pass, and a
        // Clear() from a callback ends it. Each one is held while it runs.
        for (size_t i = 0; i < list->events.size(); ++i) {
            std::shared_ptr<IInputEvent> e = list->events[i];
            e->Beat();
        }
    });
    Start();
}

// Clearing the list also ends a pass that is still running: the pass holds the list itself, but
// its loop then finds no further entry.
InputEventManager::~InputEventManager() {
    Stop();
    list_->events.clear();
}

// The flag makes a repeated Start harmless, so the beat is not added a second time.
void InputEventManager::Start() {
    if (active_) return;
    VantorEngine::BEAT_BY_PRE_FRAME.Add(beat_);
    active_ = true;
}

void InputEventManager::Stop() {
    if (!active_) return;
    VantorEngine::BEAT_BY_PRE_FRAME.Remove(beat_);
    active_ = false;
}

void InputEventManager::Clear() { list_->events.clear(); }

void InputEventManager::Beat() { beat_(); }

namespace {

struct EventType {
    std::string_view name;
    bool (*matches)(const IInputEvent&);
    std::shared_ptr<IInputEvent> (*create)();  // null for a type that cannot be made
};

template <class T>
EventType TypeOf(std::string_view name) {
    EventType t{name, nullptr, nullptr};
    if constexpr (std::is_same_v<T, IInputEvent>) t.matches = [](const IInputEvent&) { return true; };
    else t.matches = [](const IInputEvent& e) { return dynamic_cast<const T*>(&e) != nullptr; };
    // A plain if would not compile for an abstract T; such a type keeps a null create and can only
    // be found, not made.
    if constexpr (!std::is_abstract_v<T>) t.create = [] { return std::shared_ptr<IInputEvent>(std::make_shared<T>()); };
    return t;
}

// Names must match exactly, namespace included. The result points into a static table and stays
// valid.
const EventType* FindType(std::string_view name) {
    static const EventType types[] = {
        TypeOf<IInputEvent>("Vantor.Kandu.InputEvent.IInputEvent"),
        TypeOf<Mobile::SinglePointEvent>("Vantor.Kandu.InputEvent.Mobile.SinglePointEvent"),
        TypeOf<Mobile::DoubleClickEvent>("Vantor.Kandu.InputEvent.Mobile.DoubleClickEvent"),
        TypeOf<Mobile::DoublePointEvent>("Vantor.Kandu.InputEvent.Mobile.DoublePointEvent"),
        TypeOf<Mobile::ScaleEvent>("Vantor.Kandu.InputEvent.Mobile.ScaleEvent"),
        TypeOf<Mobile::MultiPointActiveEvent>("Vantor.Kandu.InputEvent.Mobile.MultiPointActiveEvent"),
        TypeOf<Mouse::ButtonEvent>("Vantor.Kandu.InputEvent.Mouse.ButtonEvent"),
        TypeOf<Mouse::LeftButtonEvent>("Vantor.Kandu.InputEvent.Mouse.LeftButtonEvent"),
        TypeOf<Mouse::RightButtonEvent>("Vantor.Kandu.InputEvent.Mouse.RightButtonEvent"),
        TypeOf<Mouse::ScrollEvent>("Vantor.Kandu.InputEvent.Mouse.ScrollEvent"),
    };
    for (const EventType& t : types)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace

std::shared_ptr<IInputEvent> InputEventManager::GetOrNewEvent(std::string_view typeFullName) {
    const EventType* type = FindType(typeFullName);
    if (!type) return nullptr;
    // A match includes derived classes, and the earliest entry wins.
    for (const auto& e : list_->events)
        if (type->matches(*e)) return e;
    if (!type->create) return nullptr;
    auto e = type->create();
    list_->events.push_back(e);
    return e;
}

}  // namespace Vantor::Kandu::InputEvent
