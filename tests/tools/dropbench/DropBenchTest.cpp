// The drop-table bench: its script assembly and symbols load from the packaged folder
// into a script domain of their own; the bench's fields and buttons, driven through the
// immediate-mode GUI, reach the script, and the script's own buttons call back into it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <mono/metadata/object.h>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Gui.h"
#include "engine/Player.h"
#include "game/GameConst.h"
#include "script/BindingHits.h"
#include "support/TempDir.h"
#include "tools/dropbench/DropGameDate.h"
#include "tools/dropbench/DropTest.h"
#include "tools/dropbench/DropUIManager.h"

using Tarvo::Tools::DropTable::DropGameDate;
using Tarvo::Tools::DropTable::DropUIManager;

namespace {

class DropBenchTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Player::Reset();
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) {
            (s == Engine::LogSeverity::Error ? errors : lines).emplace_back(t);
        });
        Engine::Application::SetPackagedFolder(VANTOR_DROPBENCH_PACKAGED);
        Engine::Gui::Main().SetDisplaySize(1280, 720);
    }
    void TearDown() override {
        Engine::Player::Reset();
        Engine::Gui::Main().Frame(1.0f / 60);  // the destroyed UI has left the GUI
        DropTest::appdomain.reset();
        Engine::Debug::SetHandler(nullptr);
    }
    // A bench scene: the UI and the scene behaviour, started by one frame.
    DropUIManager& Bench() {
        auto go = Engine::GameObject::Create("DropBench");
        ui = go->AddComponent<DropUIManager>();
        bench = go->AddComponent<DropTest>();
        Engine::Player::Tick(1.0 / 60);
        Engine::Gui::Main().Frame(1.0f / 60);
        return *ui;
    }
    std::vector<std::string> Texts(const std::string& list) const {
        std::vector<std::string> out;
        for (auto& b : ui->Buttons(list)) out.push_back(b.text);
        return out;
    }
    std::shared_ptr<DropUIManager> ui;
    std::shared_ptr<DropTest> bench;
    std::vector<std::string> lines, errors;
};

}  // namespace

// Play hands the script the fields' values, the table first; without a whole number in
// the level field, or with every field empty, it does nothing.
TEST_F(DropBenchTest, PlayHandsTheFieldsToTheScriptOnlyWithAWholeLevel) {
    DropUIManager& ui = Bench();
    ASSERT_TRUE(bench->Booted());
    EXPECT_NE(Zelk::Tarvo::Game::GameConst::Res, nullptr);
    EXPECT_EQ(Texts("show"), (std::vector<std::string>{"ready 1"}));

    // Typed and clicked through the GUI.
    auto& gui = Engine::Gui::Main();
    ASSERT_TRUE(gui.Type("level", "12"));
    ASSERT_TRUE(gui.Type("castle", "3"));
    ASSERT_TRUE(gui.Click("Play"));
    EXPECT_EQ(DropGameDate::level, 12);
    EXPECT_EQ(lines, (std::vector<std::string>{"level = 12,npc = ,castle = 3"}));
    EXPECT_EQ(Texts("show"), (std::vector<std::string>{"level=12 npc= castle=3", "drop bush"}));

    struct Case {
        const char *level, *npc, *castle;
        const char* line;  // nullptr: nothing happens
    };
    const Case cases[] = {
        {"", "", "", nullptr},          {"", "npc", "", nullptr},         {"x1", "a", "b", nullptr},
        {"99999999999", "", "", nullptr}, {"+-3", "", "", nullptr},        {" -7 ", "n", "", "level = -7,npc = n,castle = "},
        {"+5", "", "城堡", "level = 5,npc = ,castle = 城堡"},
    };
    for (const Case& c : cases) {
        lines.clear();
        ui.levelField->text = c.level;
        ui.npcField->text = c.npc;
        ui.castleField->text = c.castle;
        ui.OnClickPlay();
        if (c.line) {
            EXPECT_EQ(lines, (std::vector<std::string>{c.line})) << c.level;
            EXPECT_EQ(Texts("show").at(0).find("(no table)"), std::string::npos);
        } else {
            EXPECT_TRUE(lines.empty()) << "level field '" << c.level << "'";
        }
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The script hands its functions to the bench's buttons: a click runs them in the bench's
// domain, they may call the host again, and a script error in one is logged with the
// script's file and line (the symbols came from memory) without stopping the bench.
// A second bench gets a new domain with fresh script state, and a callback of the first
// one does nothing once its domain is gone.
TEST_F(DropBenchTest, ScriptButtonsRunInTheBenchDomainAndDieWithIt) {
    Bench();
    auto& gui = Engine::Gui::Main();
    ASSERT_TRUE(gui.Click("Obstacle"));
    EXPECT_EQ(Texts("obstacle"), (std::vector<std::string>{"rock", "bush", "crate"}));
    gui.Frame(1.0f / 60);
    ASSERT_TRUE(gui.Click("bush"));
    EXPECT_EQ(Texts("show"), (std::vector<std::string>{"ready 1", "picked bush"}));

    ui->OreLevel = 4;
    ASSERT_TRUE(gui.Click("Ore"));
    EXPECT_EQ(Texts("ore"), (std::vector<std::string>{"ore level 4"}));
    ASSERT_TRUE(gui.Click("Chest"));
    EXPECT_EQ(Texts("chest"), (std::vector<std::string>{"broken chest", "chests 1"}));
    gui.Frame(1.0f / 60);
    ASSERT_TRUE(gui.Click("broken chest"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Script callback failed : System.InvalidOperationException: the chest is locked"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("DropTestInit.cs:"), std::string::npos) << errors[0];
    ASSERT_TRUE(gui.Click("ready 1"));
    ASSERT_TRUE(gui.Click("Castle"));
    EXPECT_EQ(Texts("castle"), (std::vector<std::string>{"clicks 1"}));

    // Every member the tools' scripts reach was reached (a play reads the inputs).
    ui->levelField->text = "1";
    ui->OnClickPlay();
    size_t listed = 0;
    auto uncalled = Vantor::Kandu::IL::BindingHits::Uncalled(VANTOR_API_MAP, {"tools"}, &listed);
    EXPECT_EQ(listed, 7u);
    EXPECT_TRUE(uncalled.empty()) << uncalled.front();

    // A script delegate of another shape fails with an invalid-cast error when called.
    {
        auto& d = *DropTest::appdomain;
        Engine::GuiAction wrong;
        {
            Tarvo::Tools::DropTable::BenchDomain::Scope in(d);
            MonoClass* k = d.FindType(DropTest::kEntryType);
            ASSERT_NE(k, nullptr);
            MonoObject* del = nullptr;
            mono_field_static_get_value(mono_class_vtable(d.Raw(), k), mono_class_get_field_from_name(k, "Counted"), &del);
            ASSERT_NE(del, nullptr);
            wrong = d.ConvertDelegate<Engine::GuiAction>(del);
        }
        ASSERT_TRUE(wrong);
        try {
            wrong();
            ADD_FAILURE() << "no error";
        } catch (const Vantor::Sys::Exception& e) {
            EXPECT_EQ(e.Kind(), "InvalidCastException");
        }
    }
    Engine::GuiAction old = ui->Buttons("show").at(0).onClick;
    auto oldDomain = std::weak_ptr(DropTest::appdomain);
    Engine::Object::Destroy(ui->gameObject());
    Engine::Player::Tick(1.0 / 60);
    Bench();
    EXPECT_TRUE(oldDomain.expired());
    EXPECT_EQ(Texts("show"), (std::vector<std::string>{"ready 1"}));
    old();  // its domain is gone: nothing
    ASSERT_TRUE(gui.Click("Castle"));
    EXPECT_EQ(Texts("castle"), (std::vector<std::string>{"clicks 0"}));
    EXPECT_EQ(errors.size(), 1u);
}

// Without the assembly and its symbols the loader's errors and the load failure reach the
// console, and the buttons then call into an empty domain and change nothing; before
// any bench has started, they do nothing either.
TEST_F(DropBenchTest, MissingAssemblyLeavesAnEmptyDomain) {
    DropTest::appdomain.reset();
    DropUIManager early;
    early.OnClickObstacleBtn();
    early.levelField->text = "1";
    early.OnClickPlay();
    EXPECT_EQ(lines, (std::vector<std::string>{"level = 1,npc = ,castle = "}));
    lines.clear();

    VantorTest::TempDir empty;
    Engine::Application::SetPackagedFolder(empty.str());
    Bench();
    ASSERT_TRUE(bench->Booted());
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("Pellix.dll"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("Pellix.pdb"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], DropTest::kLoadFailed);
    ASSERT_NE(DropTest::appdomain, nullptr);
    EXPECT_EQ(DropTest::appdomain->AssemblyCount(), 0u);

    auto& gui = Engine::Gui::Main();
    for (const char* b : {"Obstacle", "Ore", "Castle", "Chest"}) ASSERT_TRUE(gui.Click(b)) << b;
    ui->levelField->text = "2";
    ui->OnClickPlay();
    EXPECT_EQ(lines, (std::vector<std::string>{"level = 2,npc = ,castle = "}));
    for (const char* l : {"show", "obstacle", "ore", "castle", "chest"}) EXPECT_TRUE(ui->Buttons(l).empty()) << l;
    EXPECT_EQ(errors.size(), 3u);
}
