// The engine's shared random generator: integer ranges with an exclusive upper end and
// float ranges that include both ends. Main thread only. Seedable (InitState), and the
// source can be replaced, so that tests choose the draws.
#pragma once

#include <cstdint>
#include <memory>

namespace Engine {

class IRandomSource {
public:
    virtual ~IRandomSource() = default;
    // An integer in [min, max); min when max <= min.
    virtual int32_t Range(int32_t min, int32_t max) = 0;
    // A float in [min, max], both ends included.
    virtual float Range(float min, float max) = 0;
};

class Random {
public:
    static int32_t Range(int32_t min, int32_t max) { return Source().Range(min, max); }
    static float Range(float min, float max) { return Source().Range(min, max); }
    // A float in [0, 1], both ends included.
    static float value() { return Source().Range(0.0f, 1.0f); }
    // Reseeds the built-in source (and makes it current again).
    static void InitState(uint64_t seed);
    // Replaces the source (null: the built-in one).
    static void SetSource(std::shared_ptr<IRandomSource> source);
    static IRandomSource& Source();
};

// The built-in source: a 64-bit Mersenne twister mapped without the standard library's
// distributions, so that one seed gives the same draws everywhere.
class SeededRandom final : public IRandomSource {
public:
    explicit SeededRandom(uint64_t seed);
    ~SeededRandom() override;
    int32_t Range(int32_t min, int32_t max) override;
    float Range(float min, float max) override;
    uint64_t Next();

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace Engine
