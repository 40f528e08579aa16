// The kind of a queued save request.
#pragma once

#include <cstdint>

namespace Vantor::Kandu::Persist {

enum class DataPersistType : int32_t { Update = 1, Create = 2, Delete = 3 };

}  // namespace Vantor::Kandu::Persist
