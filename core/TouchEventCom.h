// A component holding four touch slots; it does no work.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Object.h"

namespace Vantor::Kandu::Core {

struct TouchSolt {
    bool active = false;
    int32_t id = 0;
    Engine::Vector2 pos;
};

class TouchEventCom : public Engine::Behaviour {
public:
    static constexpr int32_t SoltSize = 4;
    std::array<TouchSolt, SoltSize> solts{};

    void Update() override {}
};

}  // namespace Vantor::Kandu::Core
