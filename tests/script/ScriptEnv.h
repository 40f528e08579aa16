// The one script environment of the test program (the runtime starts once per process),
// with the test assembly loaded.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "script/IntVectors.h"
#include "script/ScriptRuntime.h"
#include "script/ScrivoEnv.h"
#include "support/ScriptAssembly.h"

namespace VantorTest {

inline void HostScale(Vantor::Kandu::IL::Vector3Int* v, int32_t k) { *v = *v * k; }

inline Vantor::Kandu::IL::ScrivoEnv& Env() {
    static std::shared_ptr<Vantor::Kandu::IL::ScrivoEnv> env = [] {
        auto e = Vantor::Kandu::IL::ScrivoEnv::New();
        Vantor::Kandu::IL::ScriptRuntime::AddInternalCall("Zelk.Tarvo.Vectors::HostScale",
                                                          reinterpret_cast<const void*>(&HostScale));
        auto dll = ReadBytes(VANTOR_SCRIPT_TESTS_DLL);
        auto mdb = ReadBytes(std::string(VANTOR_SCRIPT_TESTS_DLL) + ".mdb");
        e->Load(dll, &mdb);
        return e;
    }();
    return *env;
}

}  // namespace VantorTest
