// The one script environment of the ui tests, with the ui test scripts loaded.
#pragma once

#include <gtest/gtest.h>

#include "ResBindingsGen.h"
#include "UiBindingsGen.h"
#include "script/ScrivoEnv.h"
#include "support/ScriptAssembly.h"

namespace VantorTest {

inline Vantor::Kandu::IL::ScrivoEnv& UiScripts() {
    static std::shared_ptr<Vantor::Kandu::IL::ScrivoEnv> env = [] {
        auto e = Vantor::Kandu::IL::ScrivoEnv::New();
        Vantor::Kandu::IL::Bind::RegisterResBindings();
        Vantor::Kandu::IL::Bind::RegisterUiBindings();
        EXPECT_TRUE(LoadTestScripts(*e, VANTOR_TEST_SCRIPTS));
        return e;
    }();
    return *env;
}

}  // namespace VantorTest
