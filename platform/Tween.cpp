#include "platform/Tween.h"

namespace Tween {

namespace {
bool g_inited = false;
TweenSettings g_settings;
}  // namespace

void TweenManager::Init(TweenSettings settings) {
    if (g_inited) return;
    g_inited = true;
    g_settings = settings;
}
bool TweenManager::IsInitialized() noexcept { return g_inited; }
const TweenSettings& TweenManager::Settings() noexcept { return g_settings; }
void TweenManager::ResetForTests() {
    g_inited = false;
    g_settings = {};
}

}  // namespace Tween
