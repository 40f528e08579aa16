// Gesture recognition by polling: an InputEventManager holds recognisers and polls each
// once per frame on the engine core's pre-frame beat, before anything else of the frame.
// A recogniser reads the engine's touch or mouse state and calls the callbacks that
// scripts or host code assigned to its public fields.
//
// Callbacks run unguarded: one that throws ends that frame's beats (the frame driver
// logs it).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Vector2.h"
#include "lite/Delegate.h"

namespace Vantor::Kandu::InputEvent {

using Engine::Vector2;

class IInputEvent {
public:
    virtual ~IInputEvent() = default;
    virtual void Beat() = 0;
};

// Where the recognisers read the screen's dots per inch. The engine reports 0 when it
// does not know (common on desktop); the recognisers then assume kFallbackDpi, since
// sizes of 0 would start a drag on any jitter and never allow a double click.
class InputDpi {
public:
    static constexpr float kFallbackDpi = 160.0f;
    using Source = std::function<float()>;
    // Replaces the source (null: the engine's screen); the sizes are computed anew
    // at their next use.
    static void SetSource(Source source);
    // The dpi the sizes are computed from: the source's value when above 0, else the
    // fallback. Read from the source once, at the first use after a change of source.
    static float Effective();
};

class InputEventManager {
public:
    // An empty list, started.
    InputEventManager();
    // Stops polling; the recognisers end with the manager.
    ~InputEventManager();
    InputEventManager(const InputEventManager&) = delete;
    InputEventManager& operator=(const InputEventManager&) = delete;

    // Subscribes to the pre-frame beat when not active.
    void Start();
    // Unsubscribes when active.
    void Stop();
    bool IsActive() const noexcept { return active_; }

    // The first recogniser that is a T (or derives from it); when none, a new T appended.
    // An abstract T with no match gives null and adds nothing.
    template <class T>
    std::shared_ptr<T> GetOrNewEvent() {
        static_assert(std::is_base_of_v<IInputEvent, T>, "GetOrNewEvent takes a recogniser type");
        for (const auto& e : list_->events)
            if (auto t = std::dynamic_pointer_cast<T>(e)) return t;
        if constexpr (std::is_abstract_v<T> || !std::is_default_constructible_v<T>) {
            return nullptr;
        } else {
            auto t = std::make_shared<T>();
            list_->events.push_back(t);
            return t;
        }
    }
    // The same by the type's full name (as scripts name it, e.g.
    // "Vantor.Kandu.InputEvent.Mouse.ButtonEvent"). A name that is not a recogniser
    // class gives null and adds nothing.
    std::shared_ptr<IInputEvent> GetOrNewEvent(std::string_view typeFullName);

    // Removes all recognisers (a running poll stops after the current one).
    void Clear();
    // Polls every recogniser in list order; ones appended during the pass are polled
    // in the same pass.
    void Beat();

    const std::vector<std::shared_ptr<IInputEvent>>& events() const noexcept { return list_->events; }

private:
    struct List {
        std::vector<std::shared_ptr<IInputEvent>> events;
    };
    std::shared_ptr<List> list_;
    Delegate<void()> beat_;
    bool active_ = false;
};

namespace detail {
template <class D, class... A>
inline void Fire(const D& callback, A... args) {
    if (callback) callback(args...);
}
// Moved: a squared distance of at least 1e-10 between the stored and the current position.
inline bool Moved(Vector2 from, Vector2 to) { return (to - from).sqrMagnitude() >= 1e-10f; }
// The engine's real time since start-up, in seconds.
float Now();
// The current epoch milliseconds of the wall clock.
int64_t NowMs();
}  // namespace detail

}  // namespace Vantor::Kandu::InputEvent
