// Loading a test script assembly (compiled at build time, with its .mdb symbols) into a
// script environment.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace VantorTest {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Loads `dllPath` and its symbols "<dllPath>.mdb" into `env` (a ScrivoEnv or GameScriptEnv).
template <class Env>
bool LoadTestScripts(Env& env, const std::string& dllPath) {
    auto dll = ReadBytes(dllPath);
    auto mdb = ReadBytes(dllPath + ".mdb");
    return env.Load(dll, &mdb);
}

}  // namespace VantorTest
