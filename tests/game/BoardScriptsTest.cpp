// Scripts reach the merge board, drop tables and path finding through the bindings.
#include <gtest/gtest.h>

#include "engine/Random.h"
#include "game/GameScriptEnv.h"
#include "support/LogCapture.h"
#include "support/ScriptAssembly.h"

namespace {

// Created on the first call and shared by the tests of this process, so the script assembly is
// loaded once.
std::shared_ptr<Zelk::Tarvo::Game::GameScriptEnv> BoardScripts() {
    static auto env = [] {
        auto e = Zelk::Tarvo::Game::GameScriptEnv::Create();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_GAME_TESTS_DLL));
        return e;
    }();
    return env;
}

std::string RunScript(const char* method) {
    auto v = BoardScripts()->Scv()->Domain->InvokeStaticMethod("Zelk.Tarvo.Tests.BoardScripts", method, {});
    auto* s = std::get_if<std::string>(&v);
    // A result that is not a string becomes a fixed text, which makes the comparison fail
    // readably.
    return s ? *s : std::string("<no text>");
}

}  // namespace

TEST(BoardScripts, BuildMergeAndDrop) {
    VantorTest::LogCapture log;
    // Seeded before the script runs, so random draws repeat from run to run.
    Engine::Random::InitState(11);
    // Nine characters, up to the space after the 7; the rest is left unchecked.
    EXPECT_EQ(RunScript("MergeThree").substr(0, 9), "merged 7 ");
    EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
}

TEST(BoardScripts, AScriptTableOfTheWrongKindFailsTheSet) {
    EXPECT_EQ(RunScript("BadScriptTable"), "failed InvalidCastException");
}

TEST(BoardScripts, PathFinding) { EXPECT_EQ(RunScript("PathFinding"), "path 9 smooth 3"); }
