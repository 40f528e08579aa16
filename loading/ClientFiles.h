// Checks on files already in the client's data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "net/ClientUtils.h"

namespace Vantor::Kandu::Loading {

// Whether the data folder holds the file at `path` with exactly `size` bytes.
inline bool HasFileOfSize(const std::string& path, int64_t size) {
    std::error_code ec;
    const std::string full = Utils::ClientUtils::ClientDataPath(path);
    if (!std::filesystem::is_regular_file(full, ec)) return false;
    auto n = std::filesystem::file_size(full, ec);
    return !ec && static_cast<int64_t>(n) == size;
}

}  // namespace Vantor::Kandu::Loading
