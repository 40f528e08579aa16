// Scripts reach path finding through the map folder's bindings.
#include <gtest/gtest.h>

#include "MapBindingsGen.h"
#include "script/BindingHits.h"
#include "script/ScrivoEnv.h"
#include "support/LogCapture.h"
#include "support/ScriptAssembly.h"

namespace IL = Vantor::Kandu::IL;

namespace {

IL::ScrivoEnv& MapScripts() {
    static std::shared_ptr<IL::ScrivoEnv> env = [] {
        auto e = IL::ScrivoEnv::New();
        IL::Bind::RegisterMapBindings();
        EXPECT_TRUE(VantorTest::LoadTestScripts(*e, VANTOR_TEST_SCRIPTS));
        return e;
    }();
    return *env;
}

}  // namespace

// Every member of the map folder's api list, called from a script with its result checked.
TEST(MapScriptTest, EveryListedMapMemberIsCalled) {
    VantorTest::LogCapture log;
    std::vector<IL::ScriptValue> args;
    auto r = MapScripts().ExecuteStaticMethod("Zelk.Tarvo.MapTest.PathScripts", "Everything", &args);
    std::string errors;
    for (auto& e : log.Errors()) errors += e + "\n";
    EXPECT_EQ(r, IL::ScriptValue(std::string("path 9 smooth 5"))) << errors;
    size_t lines = 0;
    auto uncalled = IL::BindingHits::Uncalled(VANTOR_API_MAP, {"map"}, &lines);
    EXPECT_GT(lines, 30u);
    std::string all;
    for (auto& u : uncalled) all += "\n  " + u;
    EXPECT_TRUE(uncalled.empty()) << uncalled.size() << " bound members no script called:" << all;
}
