#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>

#include "DisplayFixture.h"
#include "engine/Camera.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapwindow/EditorWindow.h"

using Engine::Color32;
using MapEditor::Sys::MapEditorConst;
namespace fs = std::filesystem;

namespace {

class MapWindowTest : public VantorTest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        MapEditorConst::Reset();
        dir = fs::temp_directory_path() / ("vantor_mapwindow_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Assets/Data");
        std::ofstream(dir / "Assets/Data/13_block.csv", std::ios::binary) << "ID,Res\nd,d\nint,string\n5,grass\n";
        std::ofstream(dir / "Assets/Data/10_item.csv", std::ios::binary)
            << "ID,Sprite,Name,Type,SizeX,SizeY\nd,d,d,d,d,d\nint,string,string,int,int,int\n";
        OpenWindow();
        auto camGo = Engine::GameObject::Create("Main Camera");
        camGo->setTag("MainCamera");
        cam = camGo->AddComponent<Engine::Camera>();
        cam->setOrthographic(true);
        cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
        cam->setBackgroundColor(Engine::Color(0, 0, 0, 1));
        MapEditorConst::AssetsPath = (dir / "Assets").string();
        scene = std::make_unique<MapEditorScene>(MapEditorScene::Options{(dir / "Assets").string(), false});
        scene->Start();
        ASSERT_TRUE(scene->Map().CreateMap(4, 4, 1, "t"));
    }
    void TearDown() override {
        scene.reset();
        MapEditorConst::Reset();
        Zelk::Tarvo::Game::GameConst::Res.reset();
        fs::remove_all(dir);
        DisplayFixture::TearDown();
    }
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.x = x;
        e.button.y = y;
        e.button.button = SDL_BUTTON_LEFT;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
        }
        window->HandleEvent(e);
    }
    fs::path dir;
    std::shared_ptr<Engine::Camera> cam;
    std::unique_ptr<MapEditorScene> scene;
};

// A click in the window paints the cell under the pointer with the brush, drawn there;
// Ctrl+Z takes it back.
TEST_F(MapWindowTest, ACellPaintedByAClickLandsUnderThePointer) {
    auto& map = scene->Map();
    Tarvo::Tools::MapEditor::Grid* cell = map.GetGrid(2, 1);
    ASSERT_TRUE(cell);
    cam->transform()->setPosition({cell->MPos.x, cell->MPos.y, -10});  // the cell at the centre
    cam->setOrthographicSize(3);
    Tarvo::Tools::MapEditor::EditorWindow editor(*window, map);
    MapEditorConst::SetCurrentBrush("grid_5");
    auto frame = [&] {
        Frames(1);
        editor.Frame();
        window->DrawFrame();
    };
    frame();
    EXPECT_FALSE(Near(window->PixelAt(kW / 2, kH / 2), Color32(70, 170, 60, 255))) << "not painted yet";
    Mouse(SDL_MOUSEMOTION, kW / 2, kH / 2);
    Mouse(SDL_MOUSEBUTTONDOWN, kW / 2, kH / 2);
    frame();
    Mouse(SDL_MOUSEBUTTONUP, kW / 2, kH / 2);
    frame();
    EXPECT_TRUE(cell->HasTile()) << "the cell under the pointer";
    int painted = 0;
    for (auto& column : map.gridList)
        for (auto& g : column) painted += g && g->HasTile();
    EXPECT_EQ(painted, 1) << "and no other";
    EXPECT_TRUE(Near(window->PixelAt(kW / 2, kH / 2), Color32(70, 170, 60, 255))) << "drawn where it is";
    SDL_Event undo{};
    undo.type = SDL_KEYDOWN;
    undo.key.keysym.sym = SDLK_z;
    undo.key.keysym.mod = KMOD_LCTRL;
    window->HandleEvent(undo);
    frame();
    EXPECT_FALSE(cell->HasTile()) << "Ctrl+Z";
}

}  // namespace
