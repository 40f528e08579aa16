// The immediate-mode GUI, headless: items placed where asked, clicks and typing injected
// through frames, draw lists for a renderer, misuse refused with an engine error line.
#include <gtest/gtest.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Gui.h"

using Engine::Gui;
using Engine::GuiRect;

namespace {

class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Debug::SetHandler([this](Engine::LogSeverity s, std::string_view t) {
            if (s == Engine::LogSeverity::Error) errors.emplace_back(t);
        });
        gui.SetDisplaySize(800, 600);
    }
    void TearDown() override { Engine::Debug::SetHandler(nullptr); }
    Gui gui;
    std::vector<std::string> errors;
};

}  // namespace

// Two buttons of the same label are told apart by their order; a click lands only on the
// one under the mouse, and only in the frame of the release inside it.
TEST_F(GuiTest, ClickReachesOnlyTheButtonUnderTheMouseOnRelease) {
    std::vector<int> clicks(2, 0);
    std::vector<uint64_t> clickFrames;
    gui.AddDrawer([&](Gui& g) {
        for (int i = 0; i < 2; ++i)
            if (g.Button({700, 10.0f + 40 * i, 100, 30}, "Same")) {
                ++clicks[i];
                clickFrames.push_back(g.FrameCount());
            }
    });
    gui.Frame(1.0f / 60);
    ASSERT_EQ(gui.LastItems(), (std::vector<std::string>{"Same", "Same"}));
    EXPECT_EQ(*gui.LastRect("Same"), (GuiRect{700, 10, 100, 30}));

    gui.ClickAt(750, 65);  // the second button
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    EXPECT_EQ(clickFrames, (std::vector<uint64_t>{3}));  // the third frame of the click: the release

    // Press on one, release on the other: no click.
    gui.SetMousePosition(750, 25);
    gui.SetMouseButton(0, true);
    gui.Frame(1.0f / 60);
    gui.SetMousePosition(750, 65);
    gui.SetMouseButton(0, false);
    gui.Frame(1.0f / 60);
    gui.Frame(1.0f / 60);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    // Outside every button.
    gui.ClickAt(10, 500);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    EXPECT_TRUE(errors.empty());
}

// Typing replaces a field's text through the frames; the draw data holds the frame's
// vertices over the font atlas, which a renderer uploads.
TEST_F(GuiTest, TypingEditsTheFieldAndTheFrameLeavesDrawData) {
    std::string text = "old";
    int changes = 0;
    gui.AddDrawer([&](Gui& g) {
        g.Label({10, 10, 100, 20}, "Level");
        if (g.TextField({120, 10, 200, 20}, "level", text)) ++changes;
    });
    EXPECT_EQ(gui.DrawData(), nullptr);
    gui.Frame(1.0f / 60);
    ASSERT_TRUE(gui.Type("level", "12 å"));
    EXPECT_EQ(text, "12 å");
    EXPECT_GE(changes, 1);
    ASSERT_TRUE(gui.Type("level", ""));
    EXPECT_EQ(text, "");

    const ImDrawData* dd = gui.DrawData();
    ASSERT_NE(dd, nullptr);
    EXPECT_TRUE(dd->Valid);
    EXPECT_GT(dd->TotalVtxCount, 0);
    EXPECT_EQ(dd->DisplaySize.x, 800);
    const unsigned char* px = nullptr;
    int w = 0, h = 0;
    gui.FontAtlasRGBA32(&px, &w, &h);
    EXPECT_NE(px, nullptr);
    EXPECT_GT(w * h, 0);
    EXPECT_TRUE(errors.empty());
}

// Items outside a frame, a frame begun twice, a bad display size and a drawer that throws
// are refused or logged; the next frame works.
TEST_F(GuiTest, MisuseIsRefusedWithAnErrorLine) {
    EXPECT_FALSE(gui.Button({0, 0, 10, 10}, "x"));
    gui.SetDisplaySize(0, 100);
    EXPECT_EQ(gui.DisplayWidth(), 800);
    gui.BeginFrame(0.016f);
    gui.BeginFrame(0.016f);
    gui.EndFrame();
    gui.EndFrame();
    int id = gui.AddDrawer([](Gui&) { throw std::runtime_error("drawer broke"); });
    bool drawn = false;
    gui.AddDrawer([&](Gui& g) { drawn = g.Button({0, 0, 10, 10}, "after") || true; });
    gui.Frame(0.016f);
    EXPECT_TRUE(drawn);
    gui.RemoveDrawer(id);
    EXPECT_EQ(gui.DrawerCount(), 1u);
    ASSERT_EQ(errors.size(), 5u);
    EXPECT_NE(errors[0].find("button outside a frame"), std::string::npos);
    EXPECT_NE(errors[1].find("refused display size"), std::string::npos);
    EXPECT_NE(errors[2].find("already running"), std::string::npos);
    EXPECT_NE(errors[3].find("no frame to end"), std::string::npos);
    EXPECT_NE(errors[4].find("drawer broke"), std::string::npos);
}
