// Helpers of the text store and save queue tests: scratch folders, waiting for the save
// thread, whole-file reads and running a command.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lite/DataPersistManager.h"

#include "support/TempDir.h"

namespace StoreTest {

namespace fs = std::filesystem;

using TempDir = VantorTest::TempDir;

// Waits (bounded) until the save queue has finished everything queued.
inline bool WaitSaves(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!Vantor::Persist::DataPersistManager::IsCompleted()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Names of the entries directly inside a folder, sorted.
inline std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Runs a shell command with `input` on its standard input; gives its standard output.
inline std::string RunCommand(const std::string& cmd, const std::string& input, int* status) {
    const fs::path in = fs::temp_directory_path() / ("vantor_cmd_in_" + std::to_string(::getpid()));
    {
        std::ofstream f(in, std::ios::binary);
        f << input;
    }
    std::string full = cmd + " < '" + in.string() + "'";
    FILE* p = ::popen(full.c_str(), "r");
    std::string out;
    if (p) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int rc = ::pclose(p);
        if (status) *status = rc;
    } else if (status) {
        *status = -1;
    }
    std::error_code ec;
    fs::remove(in, ec);
    return out;
}

inline std::string FixtureScript() { return std::string(VANTOR_SOURCE_DIR) + "/tests/lite/fixtures/textstore.py"; }

inline std::string Hex(const std::vector<uint8_t>& key) {
    if (key.empty()) return "-";
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t b : key) {
        s += d[b >> 4];
        s += d[b & 15];
    }
    return s;
}

// A 64-byte key like the system store's.
inline std::vector<uint8_t> TestKey() {
    std::vector<uint8_t> k(64);
    for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<uint8_t>(i * 37 + 11);
    return k;
}

}  // namespace StoreTest
