// Texts the host shows by itself, in the device's language.
#pragma once

#include <optional>
#include <string>

namespace Zelk::Tarvo::Data {

class SysMsg {
public:
    static std::string NetworkError(const std::optional<std::string>& code = std::nullopt);
};

}  // namespace Zelk::Tarvo::Data
