// The per-frame callback of the object scheduler (ObjectBus).
#pragma once

namespace Vantor::Kandu::Core {

class IOnFrame {
public:
    virtual ~IOnFrame() = default;
    // Below 0: leave the scheduler; above 0: wait that many scaled seconds; 0: call again next frame.
    virtual float OnFrame() = 0;
};

}  // namespace Vantor::Kandu::Core
