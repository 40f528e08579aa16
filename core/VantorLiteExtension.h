// Typed vector values read from a message record.
#pragma once

#include <string_view>

#include "engine/MathTypes.h"
#include "lite/MsgData.h"

namespace Vantor::Kandu {

class VantorLiteExtension {
public:
    // The record's 3D vector under `propName`; (0, 0, 0) when there is none (silently)
    // or when the value is of another kind (with an error naming its type).
    static Engine::Vector3 GetVector3(const Vantor::Msg::MsgData& msg, std::string_view propName);
    // The same for 2D vectors.
    static Engine::Vector2 GetVector2(const Vantor::Msg::MsgData& msg, std::string_view propName);
};

}  // namespace Vantor::Kandu
