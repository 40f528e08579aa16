// The frame-rate meter: the mean of the last frames' rates, read by the scripts.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/Object.h"
#include "engine/Time.h"

namespace Zelk::Tarvo::Com {

class FPSCom : public Engine::Behaviour {
public:
    // The current frame rate (the window's mean taken to the nearest integer), shared
    // by all meters: the last one updated in a frame sets it.
    static inline int32_t FPS = 0;

    void Update() override { Tick(Engine::Time::deltaTime()); }
    // One frame of `dt` seconds; a frame of no duration (or a negative one) has no rate
    // and is skipped.
    void Tick(float dt);

    float fps = 0;
    std::deque<float> fpsList;
    int32_t frames = 10;
};

}  // namespace Zelk::Tarvo::Com
