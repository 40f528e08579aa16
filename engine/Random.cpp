/*
 * Supplies random draws through a replaceable source. Calls on Random go to the source given to
 * SetSource or, without one, to a built-in generator created on first use from a random_device
 * seed, so repeatable draws need InitState or a source of one's own.
 */
#include "engine/Random.h"

#include <random>

namespace Engine {

struct SeededRandom::State {
    std::mt19937_64 e;
};

SeededRandom::SeededRandom(uint64_t seed) : s_(std::make_unique<State>()) { s_->e.seed(seed); }
SeededRandom::~SeededRandom() = default;

uint64_t SeededRandom::Next() { return s_->e(); }

int32_t SeededRandom::Range(int32_t min, int32_t max) {
    if (max <= min) return min;
    // Widened first, since max - min can exceed 32 bits. For Range(0, 10), top bits of 2^31 give
    // (2^31 * 10) >> 32 = 5.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
    // Multiply-shift of the top 32 bits: uniform enough for spans below 2^32.
    const uint64_t r = ((Next() >> 32) * span) >> 32;
    return static_cast<int32_t>(static_cast<int64_t>(min) + static_cast<int64_t>(r));
}

float SeededRandom::Range(float min, float max) {
    // 2^24 + 1 evenly spaced values from 0 to 1, both included (multiply-shift of all 64
    // bits: no division, and a bias below 2^-39).
    const uint64_t k = static_cast<uint64_t>((static_cast<unsigned __int128>(Next()) * ((uint64_t{1} << 24) + 1)) >> 64);
    // Both k and 2^24 fit a float exactly, so k = 2^24 gives exactly 1 and k = 2^23 gives 0.5.
    const float t = static_cast<float>(k) / static_cast<float>(uint64_t{1} << 24);
    return min + (max - min) * t;
}

namespace {
std::shared_ptr<IRandomSource>& BuiltIn() {
    static std::shared_ptr<IRandomSource> s = std::make_shared<SeededRandom>(std::random_device{}());
    return s;
}
std::shared_ptr<IRandomSource>& Current() {
    static std::shared_ptr<IRandomSource> s;
    return s;
}
}  // namespace

void Random::InitState(uint64_t seed) {
    BuiltIn() = std::make_shared<SeededRandom>(seed);
    Current().reset();
}

void Random::SetSource(std::shared_ptr<IRandomSource> source) { Current() = std::move(source); }

// The reference holds only until InitState or SetSource replaces the source, so fetch it anew for
// each draw.
IRandomSource& Random::Source() {
    if (auto& c = Current()) return *c;
    return *BuiltIn();
}

}  // namespace Engine
