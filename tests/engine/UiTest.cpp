// Cameras, the screen, materials, canvases, rect transforms and UI ray casts.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Debug.h"
#include "engine/EventSystem.h"
#include "engine/Material.h"
#include "PlayerFixture.h"
#include "engine/Player.h"
#include "engine/Screen.h"

using namespace Engine;

namespace {

// Expected pixel values rest on the default 1080 × 1920 screen, centre (540, 960), which the
// fixture's player reset restores before each test.
class UiTest : public PlayerFixture {
protected:
    // An orthographic camera of size 5 at (0, 0, -10) looking along +z.
    static std::shared_ptr<Camera> OrthoCamera() {
        auto go = GameObject::Create("cam");
        go->transform()->setPosition({0, 0, -10});
        auto cam = go->AddComponent<Camera>();
        cam->setOrthographic(true);
        // Size 5 is half the view height, so 10 units span 1920 pixels: 192 pixels per unit, and
        // 5.625 units across.
        cam->setOrthographicSize(5);
        return cam;
    }
    static std::shared_ptr<Canvas> MakeCanvas(const std::string& name) {
        auto c = GameObject::Create(name)->AddComponent<Canvas>();
        // A canvas answers ray casts only through a raycaster of its own.
        c->gameObject()->AddComponent<GraphicRaycaster>();
        return c;
    }
    // A graphic of `size` at `pos` (anchored, centred anchors and pivot) under `parent`.
    static std::shared_ptr<Graphic> Element(const std::shared_ptr<GameObject>& parent, const std::string& name,
                                            Vector2 pos, Vector2 size) {
        auto go = GameObject::Create(name);
        auto g = go->AddComponent<Graphic>();
        // Parented with false and before size and position are set, so the values below are
        // relative to the new parent. Under a full-screen canvas, pos (100, 50) puts the centre at
        // pixel (640, 1010).
        go->SetParent(parent, false);
        auto rt = g->rectTransform();
        rt->setSize(size);
        rt->setAnchoredPos(pos);
        return g;
    }
};

// Floats near 1920 lie about 0.0001 apart, so the tolerance of 0.001 leaves room for a few
// rounding steps in pixel values.
void ExpectNear(Vector3 a, Vector3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
void ExpectNear(Vector2 a, Vector2 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

// Keeps the order of the hits, because the tests check which graphic comes first.
std::vector<std::string> Names(const std::vector<RaycastResult>& hits) {
    std::vector<std::string> out;
    for (auto& h : hits) out.push_back(h.gameObject->name());
    return out;
}

}  // namespace

TEST_F(UiTest, OrthographicCameraConvertsBothWays) {
    auto cam = OrthoCamera();
    EXPECT_FLOAT_EQ(cam->aspect(), 0.5625f);
    struct Case {
        Vector3 screen, world;
    };
    // The z of a screen point is its distance ahead of the camera: 10 reaches world z = 0 and 20
    // reaches z = 10. For (270, 1440), the offsets from the centre are -270 / 192 = -1.40625 and
    // 480 / 192 = 2.5.
    const Case cases[] = {
        {{540, 960, 10}, {0, 0, 0}},
        {{1080, 1920, 10}, {2.8125f, 5, 0}},
        {{0, 0, 20}, {-2.8125f, -5, 10}},
        {{270, 1440, 10}, {-1.40625f, 2.5f, 0}},
    };
    for (auto& c : cases) {
        ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world);
        ExpectNear(cam->WorldToScreenPoint(c.world), c.screen);
    }
    Ray ray = cam->ScreenPointToRay({1080, 0, 0});
    // The ray starts 0.3 ahead of the camera, not at its position.
    ExpectNear(ray.origin, {2.8125f, -5, -9.7f});
    ExpectNear(ray.direction, {0, 0, 1});

    // Looking straight down from above: screen up is world +z.
    cam->transform()->setPosition({0, 10, 0});
    cam->transform()->setEulerAngles({90, 0, 0});
    // From y = 10 a distance of 10 reaches the ground, and the top edge lies 960 / 192 = 5 units
    // from the centre.
    ExpectNear(cam->ScreenToWorldPoint({540, 1920, 10}), {0, 0, 5});
    ExpectNear(cam->WorldToScreenPoint({2.8125f, 0, 0}), {1080, 960, 10});
}

TEST_F(UiTest, PerspectiveCameraRoundTripsAndMainNeedsTheTag) {
    auto go = GameObject::Create("cam");
    auto cam = go->AddComponent<Camera>();
    cam->setFieldOfView(90);
    go->transform()->setPosition({1, 2, 3});
    // At 90 degrees the half height equals the distance, so 4 units ahead the top edge is 4 above
    // the camera: y = 2 + 4 and z = 3 + 4.
    ExpectNear(cam->ScreenToWorldPoint({540, 1920, 4}), {1, 6, 7});
    // All three points lie ahead of the camera at z = 3, the nearest by one unit.
    for (Vector3 w : {Vector3(0, 0, 10), Vector3(-3, 5, 8), Vector3(2, -1, 4)})
        ExpectNear(cam->ScreenToWorldPoint(cam->WorldToScreenPoint(w)), w);

    // An enabled camera alone is not enough to be the main one.
    EXPECT_EQ(Camera::main(), nullptr);
    go->setTag("MainCamera");
    EXPECT_EQ(Camera::main(), cam);
    cam->setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_TRUE(Camera::allCameras().empty());
}

TEST_F(UiTest, ScreenDefaultsAreHeadless) {
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Screen::dpi(), 0.0f);
    EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 1080, 1920));
    Screen::SetResolution(720, 1280);
    Screen::SetDpi(320);
    // Until one is set explicitly, the safe area follows the resolution.
    EXPECT_EQ(Screen::safeArea(), Rect(0, 0, 720, 1280));
    Screen::SetSafeArea(Rect(0, 40, 720, 1200));
    EXPECT_EQ(Screen::safeArea(), Rect(0, 40, 720, 1200));
    // The player reset restores the screen as well, so tests may change it without undoing it.
    Player::Reset();
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::dpi(), 0.0f);
}

TEST_F(UiTest, MaterialsKeepNamedIntAndFloatProperties) {
    auto shader = Shader::Find("Vantor/UI/UVFramesShader");
    // Looking a name up twice must give the same shader object, not an equal copy.
    EXPECT_EQ(Shader::Find("Vantor/UI/UVFramesShader"), shader);
    EXPECT_EQ(Shader::Find(""), nullptr);
    auto m = std::make_shared<Material>(shader);
    EXPECT_EQ(m->name(), "Vantor/UI/UVFramesShader");
    m->SetInt("_FrameCount", 12);
    m->SetFloat("_FrameInterval", 0.25f);
    m->SetFloat("_Big", 1e20f);
    m->SetFloat("_Neg", -2.75f);
    EXPECT_EQ(m->GetInt("_FrameCount"), 12);
    // Ints and floats share one set of names, so a value stored as one type can be read as the
    // other.
    EXPECT_EQ(m->GetFloat("_FrameCount"), 12.0f);
    EXPECT_EQ(m->GetFloat("_FrameInterval"), 0.25f);
    // Conversion truncates toward zero; rounding down would give -3.
    EXPECT_EQ(m->GetInt("_Neg"), -2);
    // A value too large for an int is clamped to the limit, where a plain C++ cast would be
    // undefined.
    EXPECT_EQ(m->GetInt("_Big"), INT32_MAX);
    // A missing property reads as 0, so only HasProperty can tell it from a stored zero.
    EXPECT_EQ(m->GetFloat("_Missing"), 0.0f);
    EXPECT_TRUE(m->HasProperty("_FrameCount"));
    EXPECT_FALSE(m->HasProperty("_Missing"));
    auto tex = GameObject::Create("tex");  // any object can stand for a texture
    m->setMainTexture(tex);
    EXPECT_EQ(m->mainTexture(), tex);
}

TEST_F(UiTest, RootOverlayCanvasCoversTheScreen) {
    auto canvas = MakeCanvas("ui");
    auto rt = canvas->rectTransform();
    ASSERT_NE(rt, nullptr);
    EXPECT_TRUE(canvas->isRootCanvas());
    ExpectNear(rt->position(), {540, 960, 0});
    // The rectangle is measured from the pivot at its centre, hence the negative half sizes as its
    // corner.
    EXPECT_EQ(rt->rect(), Rect(-540, -960, 1080, 1920));
    canvas->setScaleFactor(2);
    ExpectNear(rt->localScale(), {2, 2, 2});
    // Size shrinks as scale grows, so that their product still covers the screen: 540 × 2 = 1080
    // and 960 × 2 = 1920.
    EXPECT_EQ(rt->size(), Vector2(540, 960));
    Screen::SetResolution(720, 1280);
    // The canvas follows a new resolution at once, without a tick.
    ExpectNear(rt->position(), {360, 640, 0});
    // A zero factor is refused: the old value stays and one error is logged.
    canvas->setScaleFactor(0);
    EXPECT_EQ(canvas->scaleFactor(), 2.0f);
    EXPECT_EQ(errors.size(), 1u);

    // The placement follows the screen at the end of each frame too.
    rt->setPosition({0, 0, 0});
    Player::Tick(0.1);
    ExpectNear(rt->position(), {360, 640, 0});
}

TEST_F(UiTest, NestedCanvasesAndTheirRoot) {
    auto outer = MakeCanvas("outer");
    auto inner = GameObject::Create("inner")->AddComponent<Canvas>();
    inner->gameObject()->SetParent(outer->gameObject());
    auto leaf = Element(inner->gameObject(), "leaf", {0, 0}, {10, 10});
    EXPECT_TRUE(outer->isRootCanvas());
    EXPECT_FALSE(inner->isRootCanvas());
    EXPECT_EQ(inner->rootCanvas(), outer);
    // A graphic belongs to its nearest canvas, not to the root one.
    EXPECT_EQ(leaf->canvas(), inner);
    // Element adds only the Graphic, which brings its renderer along.
    EXPECT_NE(leaf->GetComponent<CanvasRenderer>(), nullptr);
    EXPECT_EQ(leaf->GetComponent<CanvasRenderer>()->GetAlpha(), 1.0f);
    outer->setEnabled(false);
    // A disabled canvas does not count as a parent, so the inner one becomes a root.
    EXPECT_TRUE(inner->isRootCanvas());
}

TEST_F(UiTest, CameraCanvasFillsTheCameraView) {
    auto cam = OrthoCamera();
    auto canvas = MakeCanvas("ui");
    canvas->setRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->setPlaneDistance(10);
    canvas->setWorldCamera(cam);
    auto rt = canvas->rectTransform();
    // The plane lies 10 ahead of a camera at z = -10, so it lands on z = 0.
    ExpectNear(rt->position(), {0, 0, 0});
    // The 10 units of view height are spread over 1920 canvas units. The scale is only about
    // 0.0052, which calls for a much tighter tolerance than the default.
    EXPECT_NEAR(rt->lossyScale().x, 10.0f / 1920, 1e-7f);
    ExpectNear(rt->TransformPoint({540, 960, 0}), {2.8125f, 5, 0});

    auto e = Element(canvas->gameObject(), "e", {100, 50}, {200, 100});
    Vector2 local;
    EXPECT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(e->rectTransform(), {640, 1010}, cam, local));
    ExpectNear(local, {0, 0});
    // The element covers x 540 to 740 and y 960 to 1060 in pixels, so x = 700 is inside and x =
    // 400 is not.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(e->rectTransform(), {700, 1000}, cam));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(e->rectTransform(), {400, 1000}, cam));
}

TEST_F(UiTest, ScreenPointsToRectanglesAndTheirFailures) {
    auto canvas = MakeCanvas("ui");
    auto e = Element(canvas->gameObject(), "e", {100, 50}, {200, 100});
    Vector2 local(9, 9);
    EXPECT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(e->rectTransform(), {640, 1010}, nullptr, local));
    ExpectNear(local, {0, 0});
    // The point only has to meet the rectangle's plane, not lie within its bounds: (0, 0) is
    // outside, yet converts to its offset from the centre.
    EXPECT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(e->rectTransform(), {0, 0}, nullptr, local));
    ExpectNear(local, {-640, -1010});

    // Seen edge-on, the rectangle cannot take a screen point.
    e->rectTransform()->setLocalAngles({0, 90, 0});
    local = {9, 9};
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(e->rectTransform(), {640, 1010}, nullptr, local));
    // Failure overwrites the output with zero instead of leaving the 9s in place.
    EXPECT_EQ(local, Vector2(0, 0));
    EXPECT_FALSE(RectTransformUtility::ScreenPointToLocalPointInRectangle(nullptr, {0, 0}, nullptr, local));
}

TEST_F(UiTest, RectTransformsFollowTheirAnchors) {
    auto parent = GameObject::Create("p");
    auto prt = parent->AddComponent<RectTransform>();
    prt->setSize({400, 200});
    auto stretch = GameObject::Create("s");
    auto srt = stretch->AddComponent<RectTransform>();
    stretch->SetParent(parent, false);
    srt->setAnchorMin({0, 0});
    srt->setAnchorMax({1, 1});
    // Between stretched anchors the size is added to the parent's: 400 - 20 = 380 and 200 - 20 =
    // 180.
    srt->setSize({-20, -20});
    srt->setAnchoredPos({0, 0});
    EXPECT_EQ(srt->rect(), Rect(-190, -90, 380, 180));

    auto corner = GameObject::Create("c");
    auto crt = corner->AddComponent<RectTransform>();
    corner->SetParent(parent, false);
    crt->setAnchorMin({1, 1});
    crt->setAnchorMax({1, 1});
    crt->setAnchoredPos({-10, -10});
    // The anchor is the parent's top right corner, (200, 100) from its centre, and the offset of
    // -10 gives (190, 90).
    EXPECT_EQ(crt->localPosition(), Vector3(190, 90, 0));

    // A larger parent moves the anchored children and resizes the stretched ones.
    prt->setSize({600, 400});
    EXPECT_EQ(crt->localPosition(), Vector3(290, 190, 0));
    EXPECT_EQ(crt->anchoredPos(), Vector2(-10, -10));
    EXPECT_EQ(srt->rect(), Rect(-290, -190, 580, 380));

    // Local moves and reparenting keep the anchored position in step.
    crt->setLocalPosition({0, 0, 7});
    // The anchor corner is now at (300, 200), so a local position of zero means an offset of
    // (-300, -200). The z value has no part in it.
    EXPECT_EQ(crt->anchoredPos(), Vector2(-300, -200));
    corner->SetParent(stretch);
    EXPECT_EQ(crt->localPosition(), Vector3(0, 0, 7));
    // The stretched parent shares its centre with the old one, so the local position stays, but
    // its corner is nearer, at (290, 190).
    EXPECT_EQ(crt->anchoredPos(), Vector2(-290, -190));
    crt->setPivot({0, 0});
    // With the pivot in the lower left corner the rectangle starts at zero; 100 × 100 is the size
    // it had from the start.
    EXPECT_EQ(crt->rect(), Rect(0, 0, 100, 100));
}

TEST_F(UiTest, EventSystemRayCastsAgainstUiRectangles) {
    auto canvas = MakeCanvas("ui");
    auto cgo = canvas->gameObject();
    auto bottom = Element(cgo, "bottom", {0, 0}, {200, 200});
    auto top = Element(cgo, "top", {50, 50}, {200, 200});
    auto off = Element(cgo, "off", {0, 0}, {200, 200});
    off->gameObject()->SetActiveFlag(false);
    // Both the inactive and the non-target graphic lie exactly over bottom, so any hit on bottom
    // would list them too if they were not skipped.
    auto ghost = Element(cgo, "ghost", {0, 0}, {200, 200});
    ghost->setRaycastTarget(false);

    EXPECT_EQ(EventSystem::current(), nullptr);
    auto es = GameObject::Create("es")->AddComponent<EventSystem>();
    EXPECT_EQ(EventSystem::current(), es);

    PointerEventData data;
    std::vector<RaycastResult> hits;
    data.position = {560, 980};  // inside both
    es->RaycastAll(data, hits);
    // Bottom covers pixels (440, 860) to (640, 1060) and top covers (490, 910) to (690, 1110).
    // Where they overlap, the later sibling comes first.
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"top", "bottom"}));
    data.position = {460, 880};  // bottom only
    // The same list is reused on purpose: each cast replaces the earlier hits instead of adding to
    // them.
    es->RaycastAll(data, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"bottom"}));
    data.position = {10, 10};
    es->RaycastAll(data, hits);
    EXPECT_TRUE(hits.empty());

    // A nested canvas answers only through its own raycaster; a higher sorting order wins.
    auto nested = GameObject::Create("nested");
    nested->AddComponent<Canvas>();
    nested->SetParent(cgo);
    Element(nested, "inner", {0, 0}, {50, 50});
    data.position = {540, 960};
    es->RaycastAll(data, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"top", "bottom"}));
    nested->AddComponent<GraphicRaycaster>();
    nested->GetComponent<Canvas>()->setSortingOrder(5);
    es->RaycastAll(data, hits);
    EXPECT_EQ(Names(hits), (std::vector<std::string>{"inner", "top", "bottom"}));

    es->gameObject()->SetActiveFlag(false);
    EXPECT_EQ(EventSystem::current(), nullptr);
}

TEST_F(UiTest, CameraCanvasRayCastsThroughItsCamera) {
    auto cam = OrthoCamera();
    auto canvas = MakeCanvas("ui");
    canvas->setRenderMode(RenderMode::ScreenSpaceCamera);
    canvas->setPlaneDistance(10);
    canvas->setWorldCamera(cam);
    // The centre lands on pixel (540 - 440, 960 - 860) = (100, 100), so the button covers 0 to 200
    // both ways.
    Element(canvas->gameObject(), "button", {-440, -860}, {200, 200});  // bottom-left corner
    auto es = GameObject::Create("es")->AddComponent<EventSystem>();
    PointerEventData data;
    std::vector<RaycastResult> hits;
    data.position = {100, 100};
    es->RaycastAll(data, hits);
    ASSERT_EQ(Names(hits), (std::vector<std::string>{"button"}));
    // Distance is the straight line from the camera's position, about 11.2 here, not the depth of
    // 10 to the plane.
    EXPECT_NEAR(hits[0].distance, Vector3::Distance(cam->transform()->position(), hits[0].worldPosition), 1e-4f);
    data.position = {300, 100};
    es->RaycastAll(data, hits);
    EXPECT_TRUE(hits.empty());
}
