// Where a resource package is loaded from.
#pragma once

#include <cstdint>
#include <string>

namespace Vantor::Kandu::Loading {

enum class ResSourceType : int32_t { Unresolved = 0, Streaming = 1, Local = 2, Web = 3 };

// "Unresolved", "Streaming", "Local", "Web"; other values as their number.
std::string ToString(ResSourceType type);

}  // namespace Vantor::Kandu::Loading
