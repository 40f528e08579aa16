// The tween library's entry (headless stand-in): initialised once with its defaults.
#pragma once

namespace Tween {

struct TweenSettings {
    bool recycleAllByDefault = false;
    bool useSafeMode = true;
    int defaultCapacity = 200;
};

class TweenManager {
public:
    // Idempotent; later calls keep the first settings.
    static void Init(TweenSettings settings = {});
    static bool IsInitialized() noexcept;
    static const TweenSettings& Settings() noexcept;
    static void ResetForTests();
};

}  // namespace Tween
