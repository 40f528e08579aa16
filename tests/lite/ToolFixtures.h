// File helpers and runs of outside tools (zip, unzip, python3) for the archive and table
// tests, over the temporary folders of support/ExternalTools.h.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/ExternalTools.h"

namespace VantorTest {

namespace fs = std::filesystem;

// Reads the whole file unchanged, without newline translation. A file that cannot be opened gives
// an empty vector, the same as an empty file.
inline std::vector<uint8_t> ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadString(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces a file's contents, creating its parent folders first. A bare file name has no parent
// path and skips that step.
inline void WriteBytes(const fs::path& p, const void* data, size_t n) {
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
}
inline void WriteString(const fs::path& p, const std::string& s) { WriteBytes(p, s.data(), s.size()); }
inline void WriteBytes(const fs::path& p, const std::vector<uint8_t>& b) { WriteBytes(p, b.data(), b.size()); }

inline std::string AsString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }
inline std::vector<uint8_t> AsBytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

struct RunResult {
    // Stays -1 when the command could not be started or did not exit normally, so comparing with 0
    // covers these cases too.
    int code = -1;
    std::string out;  // standard output and standard error together
};

// Runs a shell command; its output is collected.
inline RunResult RunShell(const std::string& cmd) {
    RunResult r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    // The pipe is read to its end before the wait; a child with much output could otherwise block
    // on a full pipe and never exit.
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs a Python script (written to a file in dir) with arguments.
inline RunResult RunPython(const TempDir& dir, const std::string& script, const std::string& args = "") {
    // Shared by all calls, so each script gets its own file name and several can lie in one
    // folder.
    static int counter = 0;
    std::string file = dir / ("script" + std::to_string(++counter) + ".py");
    WriteString(file, script);
    // args goes to the shell as it is; callers quote paths themselves, for example with Quote.
    return RunShell("python3 '" + file + "' " + args);
}

// The text must not contain a single quote, which would end the quoting early.
inline std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Little-endian field access for patching archives.
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // The bytes are widened before the shift, so a high byte of 0x80 or more does not overflow an
    // int. at() throws past the end.
    return uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) | (uint32_t(b.at(at + 2)) << 16) |
           (uint32_t(b.at(at + 3)) << 24);
}
inline uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) | (b.at(at + 1) << 8)); }
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

}  // namespace VantorTest
