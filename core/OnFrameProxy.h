// An IOnFrame over a function, so that a closure can be scheduled.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/IOnFrame.h"

namespace Vantor::Kandu::Core {

class OnFrameProxy : public IOnFrame {
public:
    OnFrameProxy() = default;
    OnFrameProxy(std::function<float()> fun, std::optional<std::string> desc)
        : Fun(std::move(fun)), Desc(std::move(desc)) {}

    // Fun(), or -1 without one.
    float OnFrame() override { return Fun ? Fun() : -1.0f; }
    // "OnFrameProxy(" + Desc + ")".
    std::string ToString() const { return "OnFrameProxy(" + Desc.value_or("") + ")"; }

    std::function<float()> Fun;
    std::optional<std::string> Desc;
};

}  // namespace Vantor::Kandu::Core
