// Where a benchmark program finds the build's outputs (assemblies, test scripts), and
// reading them whole.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lite/FileIO.h"

namespace VantorBench {

// The build folder, with a trailing slash: the folder above the one holding this program.
inline std::string BuildDir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/')) + "/../";
}

// A file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> Read(const std::string& path) {
    return Vantor::Utils::FileIO::ReadFile(path).value_or(std::vector<uint8_t>{});
}

}  // namespace VantorBench
