// Engine clocks. The frame driver advances them; nothing reads the wall clock
// unless the driver is told to, so runs are deterministic.
#pragma once

#include <cstdint>

namespace Engine {

class Time {
public:
    // Scaled seconds since start (sum of scaled frame deltas).
    static double time() noexcept { return time_; }
    // Scaled seconds of the current frame.
    static float deltaTime() noexcept { return static_cast<float>(delta_); }
    static float unscaledDeltaTime() noexcept { return static_cast<float>(unscaledDelta_); }
    // Real seconds since the app started; not moved by the time scale or pauses.
    static double timeSinceStart() noexcept { return realtime_; }
    static float timeScale() noexcept { return timeScale_; }
    static void setTimeScale(float s) noexcept { timeScale_ = s < 0 ? 0 : s; }
    static float fixedDeltaTime() noexcept { return fixedDelta_; }
    static void setFixedDeltaTime(float s) noexcept { fixedDelta_ = s > 0 ? s : fixedDelta_; }
    static uint64_t frameCount() noexcept { return frames_; }
    // Scaled seconds since the current scene was loaded.
    static double timeSinceSceneLoad() noexcept { return time_ - sceneStart_; }
    // Called by the scene manager when a scene has been loaded.
    static void MarkSceneLoaded() noexcept { sceneStart_ = time_; }

private:
    friend class Player;
    static inline double time_ = 0;
    static inline double delta_ = 0;
    static inline double unscaledDelta_ = 0;
    static inline double realtime_ = 0;
    static inline float timeScale_ = 1.0f;
    static inline float fixedDelta_ = 0.02f;
    static inline uint64_t frames_ = 0;
    static inline double sceneStart_ = 0;
};

}  // namespace Engine
