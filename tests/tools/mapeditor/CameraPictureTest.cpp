// The editor's camera (range, clamp, pan, zoom, corner handles) and its picture overlays
// (handles, double click, drag, the saved on-screen size), on a headless view.
#include <cmath>

#include "EditorViewFixture.h"
#include "tools/mapeditor/MapJson.h"
#include "tools/mapeditor/MapManager.h"

using namespace Tarvo::Tools::MapEditor;
using Engine::Input;
using Engine::Vector2;
using Engine::Vector3;

namespace {

class CameraRangeTest : public editortest::EditorView {
protected:
    void SetUp() override {
        EditorView::SetUp();
        cm = Engine::GameObject::Create("CameraManager")->AddComponent<CameraManager>();
    }
    Vector3 CamPos() const { return camera->transform()->position(); }
    void PlaceCamera(float x, float y) { camera->transform()->setPosition(Vector3(x, y, -10)); }
    std::shared_ptr<CameraManager> cm;
};

TEST_F(CameraRangeTest, TheCameraStaysInsideTheRange) {
    struct Case { float x, y, ex, ey; } cases[] = {
        {15, 3, 10, 3}, {-20, -30, -10, -10}, {4, 11, 4, 10}, {0, 0, 0, 0}, {10, -10, 10, -10}};
    for (auto& c : cases) {
        PlaceCamera(c.x, c.y);
        Frame();
        EXPECT_EQ(CamPos(), Vector3(c.ex, c.ey, -10)) << c.x << "," << c.y;
    }
    // The outline and its corner marks.
    EXPECT_EQ(cm->line[0], Vector3(-10, -10, 0));
    EXPECT_EQ(cm->line[2], Vector3(10, 10, 0));
    EXPECT_EQ(cm->Corner(0)->transform()->position(), Vector3(-10, 10, 0));
    EXPECT_EQ(cm->Corner(3)->transform()->position(), Vector3(-10, -10, 0));

    // A pan with the right button held moves against the mouse, scaled by `scale`, and
    // one beyond the range is pulled back on the next frame.
    PlaceCamera(0, 0);
    Input::SetMousePosition(Vector2(100, 100));
    Frame();
    Input::SetMouseButton(1, true);
    Frame();
    Input::SetMousePosition(Vector2(130, 80));  // axes (3, -2)
    Frame();
    EXPECT_TRUE(Vector3::Approximately(CamPos(), Vector3(-3, 2, -10))) << CamPos().x << "," << CamPos().y;
    cm->IsOperable = false;
    Input::SetMousePosition(Vector2(230, 80));
    Frame();
    EXPECT_TRUE(Vector3::Approximately(CamPos(), Vector3(-3, 2, -10)));
}

TEST_F(CameraRangeTest, ZoomClampsSizeAndSpeedApart) {
    struct Case { float scroll; float size, scale; } cases[] = {
        {0.5f, 4.5f, 0.5f}, {100, 1, 0.3f}, {-100, 60, 1}, {-0.2f, 60, 1}, {30, 30, 0.3f}};
    for (auto& c : cases) {
        cm->Scale(c.scroll);
        EXPECT_FLOAT_EQ(camera->orthographicSize(), c.size) << c.scroll;
        EXPECT_FLOAT_EQ(cm->scale, c.scale) << c.scroll;
    }
    // From the wheel: 5 steps are 0.5 of the scroll axis.
    Input::Scroll(Vector2(0, 5));
    Frame();
    EXPECT_FLOAT_EQ(camera->orthographicSize(), 29.5f);
}

TEST_F(CameraRangeTest, ARangeTurnedOverIsPutRightAndANonNumberRefused) {
    cm->SetCameraMoveSize(5, 6, -5, -6);
    EXPECT_EQ(cm->cameraMinMovePos, Vector2(-5, -6));
    EXPECT_EQ(cm->cameraMaxMovePos, Vector2(5, 6));
    cm->SetMovePos(1, 2, 3, -4);  // max (1, 2), min (3, -4): x turned over
    EXPECT_EQ(cm->cameraMinMovePos, Vector2(1, -4));
    EXPECT_EQ(cm->cameraMaxMovePos, Vector2(3, 2));
    cm->SetCameraMoveSize(NAN, 0, 1, 1);
    EXPECT_EQ(cm->cameraMinMovePos, Vector2(1, -4));

    // A map whose file holds a turned-over range: the camera takes it put right, and the
    // document saves it so.
    MapManager map;
    ASSERT_TRUE(map.CreateMap(2, 2, 3, "m"));
    map.cameraRange = CameraRange{8, 7, -8, -7};
    Frame();
    EXPECT_EQ(cm->cameraMinMovePos, Vector2(-8, -7));
    auto j = map.ToJson();
    EXPECT_EQ(j["CameraMinX"].get<double>(), -8);
    EXPECT_EQ(j["CameraMaxY"].get<double>(), 7);
    cm->SetCameraPos(1.5f, 2.5f);
    EXPECT_EQ(map.mapData.CenterX, 1.5f);
    EXPECT_EQ(CamPos(), Vector3(1.5f, 2.5f, -10));
}

TEST_F(CameraRangeTest, CornerHandlesFollowTheirCornerAndDragIt) {
    auto ui = Engine::GameObject::Create("RangeUI");
    std::map<std::string, std::shared_ptr<CameraPoint>> h;
    for (auto* n : {"LU", "RU", "LD", "RD"}) {
        auto o = Engine::GameObject::Create(n);
        o->SetParent(ui, false);
        h[n] = o->AddComponent<CameraPoint>();
    }
    Frame();
    // (10, 10) is 600 px right of and 600 px above the centre: screen (1000, 900).
    EXPECT_TRUE(Vector3::Approximately(h["RU"]->transform()->localPosition(), Vector3(600, 600, 0), 1e-3f));
    EXPECT_TRUE(Vector3::Approximately(h["LD"]->transform()->localPosition(), Vector3(-600, -600, 0), 1e-3f));

    struct Case { const char* handle; float dx, dy; Vector2 min, max; } cases[] = {
        {"RU", 2, 3, {-10, -10}, {12, 13}},
        {"LD", -1, 1, {-11, -9}, {12, 13}},
        {"LU", 1, -2, {-10, -9}, {12, 11}},
        {"RD", 30, 0, {-10, -9}, {42, 11}},
        {"LU", 100, 0, {42, -9}, {42, 11}},  // stops at the opposite side
    };
    Vector2 mouse(400, 300);
    for (auto& c : cases) {
        Input::SetMousePosition(mouse);
        Frame();
        h[c.handle]->OnPointerDown();
        mouse = mouse + Vector2(c.dx * 10, c.dy * 10);  // 10 px to a unit of the axes
        Input::SetMousePosition(mouse);
        Frame();
        h[c.handle]->OnPointerUp();
        EXPECT_TRUE(Vector2::Approximately(cm->cameraMinMovePos, c.min, 1e-4f)) << c.handle;
        EXPECT_TRUE(Vector2::Approximately(cm->cameraMaxMovePos, c.max, 1e-4f)) << c.handle;
    }
}

class PictureTest : public editortest::EditorView {
protected:
    std::shared_ptr<DrawSpriteBorder> NewPicture(const std::string& name = "bg_01", const nlohmann::json* j = nullptr) {
        auto p = Pictures::CreatePicture(name, j);
        Frame();  // the handles take their first-frame measure
        return p;
    }
    // A press at a world point on one frame, optionally a move by (dx, dy) pixels on the
    // next, then the release.
    void Press(Vector3 world, Vector2 move = {}, bool drag = false) {
        Input::SetMousePosition(Screen(world));
        Frame();
        Input::SetMouseButton(0, true);
        Frame();
        if (drag) {
            Input::SetMousePosition(Screen(world) + move);
            Frame();
        }
        Input::SetMouseButton(0, false);
        Frame();
    }
};

// Each handle, dragged by a tenth of the picture's on-screen size (12 x 6 px of 120 x 60),
// changes the scale by 0.1 and moves the picture by half the world change.
TEST_F(PictureTest, EachHandleResizesItsSides) {
    struct Case { const char* h; float sx, sy, px, py; } cases[] = {
        {"LU", 0.9f, 1.1f, 0.1f, 0.05f}, {"UM", 1, 1.1f, 0, 0.05f}, {"RU", 1.1f, 1.1f, 0.1f, 0.05f},
        {"RM", 1.1f, 1, 0.1f, 0},        {"RD", 1.1f, 0.9f, 0.1f, 0.05f}, {"DM", 1, 0.9f, 0, 0.05f},
        {"LD", 0.9f, 0.9f, 0.1f, 0.05f}, {"LM", 0.9f, 1, 0.1f, 0},
    };
    for (auto& c : cases) {
        auto p = NewPicture();
        ASSERT_EQ(p->BoundsSize(), Vector2(2, 1));
        auto handle = p->points->FindChild(c.h);
        ASSERT_TRUE(handle);
        Press(handle->transform()->position(), Vector2(12, 6), true);
        EXPECT_NEAR(p->data.Scale.x, c.sx, 1e-4) << c.h;
        EXPECT_NEAR(p->data.Scale.y, c.sy, 1e-4) << c.h;
        EXPECT_NEAR(p->data.Pos.x, c.px, 1e-4) << c.h;
        EXPECT_NEAR(p->data.Pos.y, c.py, 1e-4) << c.h;
        Engine::Object::DestroyImmediate(p->gameObject());
    }
}

TEST_F(PictureTest, ADoubleClickWithinAFifthOfASecondDestroysIt) {
    auto p = NewPicture();
    p->data.Scale = Vector3(2, 4, 1);  // 4 x 4 world: a collider of 3 x 3
    Frame();
    auto click = [&](double waitBefore) {
        Input::SetMousePosition(Screen(Vector3(0.5f, 0.5f, 0)));
        Frame(waitBefore);
        Input::SetMouseButton(0, true);
        Frame(0.01);
        Input::SetMouseButton(0, false);
    };
    click(0.05);
    click(0.3);  // 0.31 s after the first: no
    EXPECT_FALSE(p->IsDestroyed());
    click(0.05);
    click(0.1);
    Frame();
    EXPECT_TRUE(p->IsDestroyed());
    EXPECT_EQ(std::count(console.begin(), console.end(), "双击Picture操作：销毁该物体"), 1);
}

TEST_F(PictureTest, ADragMovesItExceptOverACell) {
    auto p = NewPicture();
    p->data.Scale = Vector3(2, 4, 1);
    Frame();
    bool overCell = true;
    DrawSpriteBorder::IsOverCell = [&](Vector2) { return overCell; };
    Press(Vector3(0.5f, 0.5f, 0), Vector2(20, 10), true);
    EXPECT_EQ(p->data.Pos, Vector3(0, 0, 0));
    overCell = false;
    Frame(0.5);  // not a double click
    Press(Vector3(0.5f, 0.5f, 0), Vector2(20, 10), true);
    EXPECT_TRUE(Vector3::Approximately(p->data.Pos, Vector3(2, 1, 0)));
}

// The file keeps half the on-screen size in pixels: the same zoom gives the same world
// size back, another zoom the same size on screen.
TEST_F(PictureTest, SavedSizeIsHalfTheSizeOnScreen) {
    auto p = NewPicture();
    p->data.Scale = Vector3(1.5f, 2, 1);
    p->data.Pos = Vector3(1, -2, 0);
    Frame();
    auto j = p->ToJson();
    EXPECT_NEAR(j["PictureWidth"].get<double>(), 90, 1e-3);   // 3 world units * 60 px / 2
    EXPECT_NEAR(j["PictureHeight"].get<double>(), 60, 1e-3);  // 2 world units * 60 px / 2
    nlohmann::json in = nlohmann::json::parse(j.dump());
    auto same = NewPicture("bg_01", &in);
    EXPECT_NEAR(same->data.Scale.x, 1.5, 1e-4);
    EXPECT_NEAR(same->data.Scale.y, 2, 1e-4);
    EXPECT_EQ(same->data.Pos, Vector3(1, -2, 0));
    camera->setOrthographicSize(10);
    auto zoomed = NewPicture("bg_01", &in);
    EXPECT_NEAR(zoomed->data.Scale.x, 3, 1e-4);
    EXPECT_NEAR(zoomed->data.Scale.y, 4, 1e-4);
}

// A picture that shows nothing has no size on screen: neither loading, resizing nor
// saving it may produce a non-number.
TEST_F(PictureTest, APictureOfNoSizeNeverYieldsANonNumber) {
    MapManager map;
    Pictures::Install(map);
    ASSERT_TRUE(map.CreateMap(1, 1, 1, "m"));
    nlohmann::json stored = {{"Name", "missing"}, {"PicturePosX", 1}, {"PicturePosY", 2},
                             {"PictureWidth", 50}, {"PictureHeight", 0}};
    auto pic = std::dynamic_pointer_cast<DrawSpriteBorder>(map.CreatePicture("missing", &stored));
    ASSERT_TRUE(pic);
    Frame();
    EXPECT_EQ(pic->data.Scale, Vector3(1, 1, 1));
    auto handle = pic->points->FindChild("RU");
    Press(handle->transform()->position(), Vector2(12, 6), true);
    EXPECT_TRUE(std::isfinite(pic->data.Scale.x) && std::isfinite(pic->data.Scale.y));
    std::string text = map.ToText();
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_NE(text.find("\"PictureWidth\": 0"), std::string::npos) << text;

    // Pictures the document drops with its map leave the scene.
    map.ClearMap();
    Frame();
    Frame();
    EXPECT_TRUE(pic->IsDestroyed());
}

}  // namespace
