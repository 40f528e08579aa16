// One weighted step of a loading screen; scripts implement it too (through its adaptor).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Vantor::Kandu::Loading {

class ILoadingTask {
public:
    virtual ~ILoadingTask() = default;
    // Weight of the step, in the step's own unit.
    virtual float Total() = 0;
    // Progress of the step in the same unit.
    virtual float Process() = 0;
    // The step knows its source and may be started.
    virtual bool IsResolved() = 0;
    // The step has ended.
    virtual bool IsDone() = 0;
    virtual void Start() = 0;
    // Bytes the step produced, or null.
    virtual std::shared_ptr<const std::vector<uint8_t>> Data() = 0;
};

}  // namespace Vantor::Kandu::Loading
