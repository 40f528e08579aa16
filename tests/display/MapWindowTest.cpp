/*
 * Runs the map editor on a window or an offscreen picture and steers it with hand-made SDL events,
 * then checks cells, files and pixels. The fixture writes a small asset tree to a temporary
 * folder, opens the picture, adds a camera, starts the scene and creates a map; the UI variant
 * changes two of those steps through virtual hooks. An event is followed by a frame, in which the
 * engine steps, the editor works and the picture is drawn. Mouse y counts down from the top, while
 * camera screen points and PixelAt() count up from the bottom, so positions are flipped between
 * them.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "DisplayFixture.h"
#include "engine/Camera.h"
#include "engine/Transform.h"
#include "game/GameConst.h"
#include "support/ExternalTools.h"
#include "tools/mapeditor/CameraManager.h"
#include "tools/mapeditor/CreateCSV.h"
#include "tools/mapeditor/EditorDialogs.h"
#include "tools/mapeditor/MapEditorConst.h"
#include "tools/mapeditor/MapEditorScene.h"
#include "tools/mapeditor/PictureOverlay.h"
#include "res/ResManager.h"
#include "tools/mapwindow/EditorWindow.h"

using Engine::Color32;
using MapEditor::Sys::MapEditorConst;
namespace fs = std::filesystem;

namespace {

// Holds one scene with an open map, its main camera and the folder it reads from and saves to. The
// editor itself is built by the tests, because it needs the window and the map, and it has to be
// gone before either of them.
class MapWindowTest : public VantorTest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        MapEditorConst::Reset();
        // The process id keeps test programs running at the same time out of each other's folder.
        // What an earlier process with the same id left behind is removed first.
        dir = fs::temp_directory_path() / ("vantor_mapwindow_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "Assets/Data");
        // Three heading rows, for names, descriptions and types, come before the data. The one
        // ground has ID 5, which is the 5 in the brush name "grid_5" and in the exported BlockID.
        std::ofstream(dir / "Assets/Data/13_block.csv", std::ios::binary) << "ID,Res\nd,d\nint,string\n5,grass\n";
        // Headings only: the item table exists but has no rows.
        std::ofstream(dir / "Assets/Data/10_item.csv", std::ios::binary)
            << "ID,Sprite,Name,Type,SizeX,SizeY\nd,d,d,d,d,d\nint,string,string,int,int,int\n";
        // A virtual call made from SetUp() and not from a constructor, so a derived fixture's
        // override is the one that runs.
        OpenDisplay();
        auto camGo = Engine::GameObject::Create("Main Camera");
        camGo->setTag("MainCamera");
        cam = camGo->AddComponent<Engine::Camera>();
        cam->setOrthographic(true);
        cam->setClearFlags(Engine::CameraClearFlags::SolidColor);
        cam->setBackgroundColor(Engine::Color(0, 0, 0, 1));
        MapEditorConst::AssetsPath = (dir / "Assets").string();
        // The last point before the scene exists: the assets path is already set, and what Start()
        // has to find can be put in place here.
        BeforeScene();
        scene = std::make_unique<MapEditorScene>(MapEditorScene::Options{(dir / "Assets").string(), false});
        scene->Start();
        ASSERT_TRUE(scene->Map().CreateMap(4, 4, 1, "t"));
    }
    virtual void OpenDisplay() { OpenWindow(); }
    virtual void BeforeScene() {}
    // Takes things down in reverse: the scene goes while the window and engine are still there,
    // and the base drops those last. StartUI, the MapEditorConst values and Res are static, so
    // without the resets they would carry over into the next test.
    void TearDown() override {
        scene.reset();
        MapEditorScene::StartUI = nullptr;
        MapEditorConst::Reset();
        Zelk::Tarvo::Game::GameConst::Res.reset();
        fs::remove_all(dir);
        DisplayFixture::TearDown();
    }
    // Hands the event straight to the window, past SDL's own queue. Coordinates are window pixels
    // with y down.
    void Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = type;
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
        // SDL_Event is a union, so the button and motion fields share memory. The motion
        // coordinates are written last, which makes them the ones that stand.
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
    // A local, so it is destroyed at the end of the test body, before TearDown() drops the scene
    // and the window it works on.
    Tarvo::Tools::MapEditor::EditorWindow editor(*window, map);
    MapEditorConst::SetCurrentBrush("grid_5");
    auto frame = [&] {
        // The order matters: the editor acts on the input and the engine state of this frame, and
        // the drawing comes last so that PixelAt() shows the result.
        Frames(1);
        editor.Frame();
        window->DrawFrame();
    };
    frame();
    // The same pixel is read before and after the click, so the colour seen later can only have
    // come in between.
    EXPECT_FALSE(Near(window->PixelAt(kW / 2, kH / 2), Color32(70, 170, 60, 255))) << "not painted yet";
    Mouse(SDL_MOUSEMOTION, kW / 2, kH / 2);
    // Press and release get a frame of their own, so the editor sees the button held in one frame
    // and up in the next.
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
    // Undo arrives as a plain key press with the control modifier set in the event itself; the
    // keyboard's real state is not touched.
    SDL_Event undo{};
    undo.type = SDL_KEYDOWN;
    undo.key.keysym.sym = SDLK_z;
    undo.key.keysym.mod = KMOD_LCTRL;
    window->HandleEvent(undo);
    frame();
    EXPECT_FALSE(cell->HasTile()) << "Ctrl+Z";
}

// The editor with its toolbar and dialogs on an offscreen picture of 800 x 600, driven
// only by window events: the brush picked from the ground dialog, a cell painted, undone,
// painted again, saved and exported through the toolbar; the camera panned by the right
// button and zoomed by the wheel.
class MapWindowUITest : public MapWindowTest {
protected:
    static constexpr int kPW = 800, kPH = 600;
    // Needs no X server, and the larger picture has room for the toolbar and the dialogs. The
    // fixed pixel positions tapped in the tests hold for this size.
    void OpenDisplay() override { OpenOffscreen(kPW, kPH); }
    void TearDown() override {
        // The base also drops the scene, and with it the map that the editor was given.
        editor.reset();  // before the window
        MapWindowTest::TearDown();
    }
    void BeforeScene() override {
        ::CreateCSV::SetAssetFolder((dir / "Assets").string());
        // The base calls this hook right before the scene's Start(), so the interface is installed
        // by the time the scene comes up. TearDown() clears StartUI again.
        MapEditor::UI::EditorUI::Install();
    }
    // Needs the editor: a test has to create it before its first Frame(), Tap() or Drag().
    void Frame() {
        Frames(1);
        editor->Frame();
        window->DrawFrame();
    }
    // A press and release at a window pixel, a frame after each.
    void Tap(int x, int y) {
        Mouse(SDL_MOUSEMOTION, x, y);
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Frame();
        Mouse(SDL_MOUSEBUTTONUP, x, y);
        Frame();
    }
    // A left-button drag from (x, y) by dx pixels across, a frame after each event.
    void Drag(int x, int y, int dx) {
        // The pointer moves across only, so a test can demand that y stays as it was. The frame
        // after the first motion lets the editor see the pointer at rest on the spot before the
        // press.
        Mouse(SDL_MOUSEMOTION, x, y);
        Frame();
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Frame();
        Mouse(SDL_MOUSEMOTION, x + dx, y);
        Frame();
        Mouse(SDL_MOUSEBUTTONUP, x + dx, y);
        Frame();
    }
    // The window pixel of a cell's centre.
    std::pair<int, int> PixelOf(const Tarvo::Tools::MapEditor::Grid& g) {
        Engine::Vector3 s = cam->WorldToScreenPoint({g.MPos.x, g.MPos.y, 0});
        // Screen y counts up and mouse y counts down, hence the subtraction from the height. The
        // result holds for the camera as it is now; after a pan or zoom it has to be taken again.
        return {static_cast<int>(s.x), kPH - static_cast<int>(s.y)};
    }
    int Painted() {
        int n = 0;
        for (auto& column : scene->Map().gridList)
            for (auto& g : column) n += g && g->HasTile();
        return n;
    }
    std::unique_ptr<Tarvo::Tools::MapEditor::EditorWindow> editor;
};

TEST_F(MapWindowUITest, TheToolbarsDialogsPickTheBrushAndTheMapIsPaintedUndoneSavedAndExported) {
    auto& map = scene->Map();
    cam->setOrthographicSize(3);
    MapEditorConst::CurrentMapID = map.mapData.mapID;  // the open map, as the toolbar sees it
    editor = std::make_unique<Tarvo::Tools::MapEditor::EditorWindow>(*window, map);
    Frame();
    ASSERT_TRUE(MapEditorConst::UIM) << "the toolbar is up";
    Tarvo::Tools::MapEditor::Grid* cell = map.GetGrid(2, 1);
    ASSERT_TRUE(cell);
    auto [cx, cy] = PixelOf(*cell);
    // The cell has to be inside the picture and clear of the toolbar at the top, or the taps meant
    // for it would land on a button.
    ASSERT_TRUE(cx > 0 && cx < kPW && cy > 80 && cy < kPH) << cx << "," << cy;

    // Shows that a press on a cell does nothing while no brush is chosen, so the later tile is the
    // work of the dialog's choice.
    Tap(cx, cy);
    EXPECT_EQ(Painted(), 0) << "no brush yet";
    Tap(516, 20);  // the toolbar's ground button opens its dialog
    Tap(cx, cy);
    EXPECT_EQ(Painted(), 0) << "the open dialog takes the press";
    Tap(360, 117);  // its first ground (5)
    Tap(250, 516);  // OK
    EXPECT_EQ(MapEditorConst::CurrentBrush(), "grid_5");

    // Taken afresh for the view as it is after the dialog has closed.
    auto [px, py] = PixelOf(*cell);
    Tap(px, py);
    EXPECT_TRUE(cell->HasTile());
    EXPECT_EQ(Painted(), 1) << "the cell under the pointer and no other";
    Tap(280, 20);  // undo
    EXPECT_EQ(Painted(), 0);
    Tap(px, py);
    EXPECT_TRUE(cell->HasTile());
    Tap(176, 20);  // save
    const fs::path save = fs::path(map.SavePath());
    // Without a file, the logged messages are added to the test's output before the assertion
    // below ends it, so the reason for a failed save can be read there.
    if (!fs::exists(save))
        for (auto& r : log.Records()) ADD_FAILURE() << r.msg;
    ASSERT_TRUE(fs::exists(save)) << save;
    {
        std::ifstream in(save);
        auto j = nlohmann::json::parse(in);
        ASSERT_TRUE(j.contains("Grids"));
        int tiles = 0;
        // A plain text search: a 5 in any field of the entry counts, so the check asks for at
        // least one. Which cell it was is settled by the exported table below.
        for (auto& g : j["Grids"]) tiles += g.dump().find("5") != std::string::npos;
        EXPECT_GE(tiles, 1) << j.dump();
    }
    Tap(448, 20);  // the other dialog, then its export
    Tap(280, 156);
    const fs::path table = fs::path(::CreateCSV::mapCSVSavePath) / "data_map_1.csv";
    ASSERT_TRUE(fs::exists(table)) << table;
    // The exported table read by Python's csv: one row with a ground, at the painted cell.
    auto out = VantorTest::RunCommand(
        "python3 -c \"import csv,sys; r=list(csv.DictReader(open(sys.argv[1],encoding='utf-8-sig')))[2:];"
        " print([(x['X'],x['Y'],x['BlockID']) for x in r if x['BlockID']])\" '" + table.string() + "'");
    EXPECT_EQ(out.exitCode, 0);
    // The script skips the two rows under the column names, as the tables have descriptions and
    // types there, and keeps rows with a BlockID. What remains is the cell from GetGrid(2, 1) with
    // ground 5.
    EXPECT_EQ(out.out, "[('2', '1', '5')]\n");

    // The right button drags the view, the wheel zooms it.
    Mouse(SDL_MOUSEMOTION, 400, 300);
    Frame();
    // Position and size are copied before the gestures, since both are changed on the live camera.
    const Engine::Vector3 before = cam->transform()->position();
    const float size = cam->orthographicSize();
    Mouse(SDL_MOUSEBUTTONDOWN, 400, 300, SDL_BUTTON_RIGHT);
    Frame();
    // 20 pixels to the left with the button held. The map follows the pointer, so the camera
    // itself has to move the other way.
    Mouse(SDL_MOUSEMOTION, 380, 300);
    Frame();
    Mouse(SDL_MOUSEBUTTONUP, 380, 300, SDL_BUTTON_RIGHT);
    Frame();
    EXPECT_GT(cam->transform()->position().x, before.x) << "dragged left, the view moves right";
    EXPECT_EQ(Painted(), 1) << "the right button paints nothing";
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // In SDL a positive y means the wheel was turned away from the user.
    wheel.wheel.y = 1;
    window->HandleEvent(wheel);
    Frame();
    EXPECT_LT(cam->orthographicSize(), size) << "the wheel forward zooms in";
}

// A press on a corner handle of the camera's range drags that corner (and paints nothing).
TEST_F(MapWindowUITest, ARangeCornerIsDraggedByItsHandle) {
    auto& map = scene->Map();
    cam->setOrthographicSize(3);
    MapEditorConst::CurrentMapID = map.mapData.mapID;
    // A brush is chosen on purpose: without one, the count of zero painted cells at the end would
    // prove nothing.
    MapEditorConst::SetCurrentBrush("grid_5");
    editor = std::make_unique<Tarvo::Tools::MapEditor::EditorWindow>(*window, map);
    Frame();
    auto cm = Tarvo::Tools::MapEditor::CameraManager::instance();
    ASSERT_TRUE(cm);
    const Engine::Vector3 c = cam->transform()->position();
    // The arguments are the lower left corner and then the upper right one, here 2 units away from
    // the camera's centre on both axes.
    cm->SetCameraMoveSize(c.x - 2, c.y - 2, c.x + 2, c.y + 2);
    Frame();
    Frame();
    // One handle for each corner of the range, looked up after two frames with the new range.
    ASSERT_EQ(Tarvo::Tools::MapEditor::EditorWindow::RangeHandles().size(), 4u);
    Engine::Vector3 ru = cam->WorldToScreenPoint({c.x + 2, c.y + 2, 0});
    const int x = static_cast<int>(ru.x), y = kPH - static_cast<int>(ru.y);
    // Only x of the upper right corner may change: its y and the lower left corner are compared
    // with the values set above.
    Drag(x, y, 30);
    EXPECT_GT(cm->cameraMaxMovePos.x, c.x + 2.5f) << "the upper right corner went right";
    EXPECT_NEAR(cm->cameraMaxMovePos.y, c.y + 2, 0.01f);
    EXPECT_NEAR(cm->cameraMinMovePos.x, c.x - 2, 0.01f) << "the other corners stay";
    EXPECT_EQ(Painted(), 0);
    const float after = cm->cameraMaxMovePos.x;
    // 30 pixels past the point of release. A drag that was still going on would pull the corner
    // along.
    Mouse(SDL_MOUSEMOTION, x + 60, y);
    Frame();
    EXPECT_EQ(cm->cameraMaxMovePos.x, after) << "released: the corner stays";
}

// A picture's sprites: 360 x 240 pixels of magenta at 100 pixels a unit.
class PictureSource : public Vantor::Kandu::Res::IAssetSource {
public:
    // The name is ignored, so any picture name gives a new sprite; a request for another type gets
    // null. At 100 pixels a unit the sprite is 3.6 × 2.4 units, the sizes the test below expects.
    // Its pivot is the middle, so a picture's position is its centre.
    std::shared_ptr<Engine::Object> Load(std::string_view, const Engine::AssetType& type) override {
        if (!(type == Engine::AssetType::Of<Engine::Sprite>())) return nullptr;
        auto tex = std::make_shared<Engine::Texture2D>(360, 240);
        tex->SetPixels32(std::vector<Engine::Color32>(360 * 240, Engine::Color32(200, 60, 160, 255)));
        tex->Apply();
        return Engine::Sprite::Create(tex, Engine::Rect(0, 0, 360, 240), Engine::Vector2(0.5f, 0.5f), 100);
    }
    // Answers at once, inside the call, and passes on the null of an unsupported type as well.
    void AsyncLoad(std::string_view name, const Engine::AssetType& type, LoadCallback cb) override { cb(Load(name, type)); }
    void Dispose() override {}
};

// A picture beside the map, its right-middle handle over the leftmost cell: its sprite and
// the handle are drawn; a drag on it widens the picture and paints nothing; a drag on its body (off
// the map) moves it.
TEST_F(MapWindowUITest, APictureIsResizedByItsHandleAndMovedByItsBody) {
    using namespace Tarvo::Tools::MapEditor;
    auto& map = scene->Map();
    // Pictures and the IsOverCell hook are static and are cleared here, so that nothing set
    // elsewhere takes part in this test.
    Pictures::Reset();
    DrawSpriteBorder::IsOverCell = nullptr;
    // Has to be in place before CreatePicture(), whose sprite comes from this source. TearDown()
    // lets go of it.
    Zelk::Tarvo::Game::GameConst::Res = std::make_shared<Vantor::Kandu::Res::ResManager>(std::make_shared<PictureSource>());
    cam->setOrthographicSize(5);
    const Engine::Vector3 c = cam->transform()->position();
    cam->transform()->setPosition({c.x, c.y, -10});  // the pictures' sprites in front of it
    MapEditorConst::CurrentMapID = map.mapData.mapID;
    MapEditorConst::SetCurrentBrush("grid_5");
    editor = std::make_unique<EditorWindow>(*window, map);
    Frame();
    Grid* left = nullptr;
    for (auto& column : map.gridList)
        for (auto& g : column)
            if (g && (!left || g->MPos.x < left->MPos.x)) left = g.get();
    ASSERT_TRUE(left);
    auto pic = std::dynamic_pointer_cast<DrawSpriteBorder>(map.CreatePicture("photo", nullptr));
    ASSERT_TRUE(pic);
    ASSERT_NEAR(pic->BoundsSize().x, 3.6f, 0.01f);
    // Half the width is 1.8 units, so with the centre that far left of the cell the picture's
    // right edge runs through the cell's middle. That puts the handle where a press could also
    // paint.
    pic->data.Pos = Engine::Vector3(left->MPos.x - 1.8f, left->MPos.y, 0);
    Frame();
    Frame();
    std::shared_ptr<Engine::GameObject> handle;
    // Handles are told apart by name; RM is the one in the middle of the right edge.
    for (auto& h : pic->points->children())
        if (h->name() == "RM") handle = h;
    ASSERT_TRUE(handle);
    Engine::Vector3 rm = cam->WorldToScreenPoint(handle->transform()->position());
    ASSERT_GT(rm.x, 0);
    // Camera point and PixelAt() both count y up, so nothing is flipped here; the mouse position
    // further down needs the flip.
    EXPECT_TRUE(Near(window->PixelAt(static_cast<int>(rm.x), static_cast<int>(rm.y)), Color32(80, 200, 230, 255)))
        << "the handle is drawn over the cell";
    Engine::Vector3 mid = cam->WorldToScreenPoint(pic->SpritePosition());
    EXPECT_TRUE(Near(window->PixelAt(static_cast<int>(mid.x), static_cast<int>(mid.y)), Color32(200, 60, 160, 255)))
        << "its sprite is drawn";
    const int x = static_cast<int>(rm.x), y = kPH - static_cast<int>(rm.y);
    Drag(x, y, 30);
    EXPECT_GT(pic->BoundsSize().x, 3.6f + 0.3f) << "widened by the handle";
    EXPECT_NEAR(pic->BoundsSize().y, 2.4f, 0.01f);
    EXPECT_EQ(Painted(), 0) << "the press on the handle painted nothing";
    // The body, left of its centre (off the map), dragged 30 pixels left.
    const Engine::Vector3 before = pic->data.Pos;
    // 0.8 units left of the centre is well inside a picture at least 3.6 wide, and away from both
    // the handle just used and the map's cells.
    Engine::Vector3 body = cam->WorldToScreenPoint({before.x - 0.8f, before.y, 0});
    const int bx = static_cast<int>(body.x), by = kPH - static_cast<int>(body.y);
    Drag(bx, by, -30);
    EXPECT_LT(pic->data.Pos.x, before.x - 0.1f) << "the body went left";
    EXPECT_NEAR(pic->data.Pos.y, before.y, 0.01f);
    // Being dragged must move the picture and not remove it.
    EXPECT_FALSE(pic->IsDestroyed());
    EXPECT_EQ(Painted(), 0);
}

}  // namespace
