/*
 * Runs the camera effects on tiny images through Graphics::RenderImage and checks which passes
 * ran, between which targets, and what they left in the pixels. A recording material stands in for
 * the shader: its passes write a line to a list and raise red by a known amount, so the final red
 * tells how many passes the image went through. Targets are named T1, T2 and so on in the order
 * they are first seen, so tests name source and destination before rendering. The last test moves
 * the scene camera by input axes instead.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Input.h"
#include "engine/Material.h"
#include "engine/RenderTexture.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "game/CameraEffects.h"
#include "support/EngineFixture.h"

using namespace Engine;

namespace {

class CameraEffectsTest : public VantorTest::EngineFixture {
protected:
    // A 4 × 2 image with distinct pixels.
    static std::shared_ptr<RenderTexture> Image() {
        // Red is ten times the index, 70 at most for eight pixels, so the few units added by the
        // passes cannot overflow a byte.
        auto rt = std::make_shared<RenderTexture>(4, 2);
        for (size_t i = 0; i < rt->pixels.size(); ++i)
            rt->pixels[i] = Color32(static_cast<uint8_t>(i * 10), static_cast<uint8_t>(i), 7, 255);
        return rt;
    }
    // A material whose passes note (pass, source, target) and add their number + 1 to red.
    std::shared_ptr<Material> Recording(std::vector<std::string>& calls, int passes) {
        // The passes keep references to calls and to the fixture, so the material must not be run
        // after either is gone.
        auto m = std::make_shared<Material>(Shader::Find("Test/Effect"));
        for (int p = 0; p < passes; ++p)
            m->SetPass(p, [this, p, &calls](const Material&, const RenderTexture& s, RenderTexture& d) {
                calls.push_back(std::to_string(p) + ":" + Name(&s) + ">" + Name(&d));
                // Starts from the source's pixels, so additions pile up along a chain: pass 0 then
                // pass 1 add 1 + 2 = 3.
                d.pixels = s.pixels;
                for (auto& c : d.pixels) c.r = static_cast<uint8_t>(c.r + p + 1);
            });
        return m;
    }
    // Identifies a target by its address. An unknown one gets the next number, counted from 1.
    std::string Name(const RenderTexture* t) {
        for (size_t i = 0; i < known.size(); ++i)
            if (known[i] == t) return names[i];
        known.push_back(t);
        names.push_back("T" + std::to_string(known.size()));
        return names.back();
    }
    // Runs parallel to names: the same index belongs to the same target, so both are cleared
    // together.
    std::vector<const RenderTexture*> known;
    std::vector<std::string> names;
};

}  // namespace

TEST_F(CameraEffectsTest, WithoutMaterialBothEffectsLeaveTheImageAsRendered) {
    auto cam = GameObject::Create("cam");
    cam->AddComponent<Camera>();
    cam->AddComponent<CircleHoleCom>();
    cam->AddComponent<GaussianBlurCom>();
    auto src = Image(), dst = std::make_shared<RenderTexture>(4, 2);
    Graphics::RenderImage(*cam, src, dst);
    EXPECT_EQ(dst->pixels, src->pixels);
    // Temporary targets have to be given back, even when no effect draws.
    EXPECT_EQ(RenderTexture::TemporaryCount(), 0);
}

TEST_F(CameraEffectsTest, CircleHoleSetsItsParametersAndDrawsThroughPassZero) {
    Screen::SetResolution(1000, 500);
    std::vector<std::string> calls;
    auto cam = GameObject::Create("cam");
    auto hole = cam->AddComponent<CircleHoleCom>();
    hole->Material = Recording(calls, 1);
    hole->X = 0.25f;
    hole->Radius = 0.3f;
    auto src = Image(), dst = std::make_shared<RenderTexture>(4, 2);
    Name(src.get());
    Name(dst.get());
    Graphics::RenderImage(*cam, src, dst);
    EXPECT_EQ(calls, (std::vector<std::string>{"0:T1>T2"}));
    auto& m = *hole->Material;
    EXPECT_FLOAT_EQ(m.GetFloat("_PosX"), 0.25f);
    // Y and Fade are not set above, so 0.5 and 0.1 are the component's defaults.
    EXPECT_FLOAT_EQ(m.GetFloat("_PosY"), 0.5f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Radius"), 0.3f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Fade"), 0.1f);
    EXPECT_FLOAT_EQ(m.GetFloat("_Ratio"), 2.0f);
    // Pass 0 adds 1: red goes from 30 to 31.
    EXPECT_EQ(dst->pixels[3].r, src->pixels[3].r + 1);
}

TEST_F(CameraEffectsTest, BlurRunsItsPassesInTurnAndAtLeastOnce) {
    struct Case {
        int iterations;
        std::vector<std::string> calls;
        int redAdded;
    } cases[] = {
        // T1 source, T2 destination, T3 and T4 the two temporary targets.
        {2, {"0:T1>T3", "1:T3>T4", "0:T4>T3", "1:T3>T4"}, 6},
        {1, {"0:T1>T3", "1:T3>T4"}, 3},
        {0, {"0:T1>T3", "1:T3>T4"}, 3},  // below 1 taken as 1: the destination is written
        {-5, {"0:T1>T3", "1:T3>T4"}, 3},
    };
    for (const Case& c : cases) {
        // Without this the new images would be numbered on from the previous case and the expected
        // names would not match.
        known.clear();
        names.clear();
        std::vector<std::string> calls;
        auto cam = GameObject::Create("cam");
        auto blur = cam->AddComponent<GaussianBlurCom>();
        blur->Material = Recording(calls, 2);
        blur->Intertor = c.iterations;
        blur->BlurSize = 1.5f;
        auto src = Image(), dst = std::make_shared<RenderTexture>(4, 2);
        Name(src.get());
        Name(dst.get());
        Graphics::RenderImage(*cam, src, dst);
        EXPECT_EQ(calls, c.calls) << c.iterations;
        EXPECT_FLOAT_EQ(blur->Material->GetFloat("_BlurSize"), 1.5f);
        // Two iterations add 2 × 3, taking red from 20 to 26. No recorded pass draws to T2, so the
        // result gets there from T4 by a plain copy.
        EXPECT_EQ(dst->pixels[2].r, src->pixels[2].r + c.redAdded) << c.iterations;
        EXPECT_EQ(RenderTexture::TemporaryCount(), 0) << c.iterations;
    }
    // A material without the second pass: logged, no crash.
    std::vector<std::string> calls;
    auto cam = GameObject::Create("cam2");
    auto blur = cam->AddComponent<GaussianBlurCom>();
    blur->Material = Recording(calls, 1);
    auto src = Image(), dst = std::make_shared<RenderTexture>(4, 2);
    Graphics::RenderImage(*cam, src, dst);
    EXPECT_FALSE(engineErrors.empty());
    // The temporary targets are returned on the failing path too.
    EXPECT_EQ(RenderTexture::TemporaryCount(), 0);
}

TEST_F(CameraEffectsTest, SceneCameraMovesAgainstTheAxesWithItsSpeedsCrosswise) {
    auto go = GameObject::Create("cam");
    go->transform()->setPosition({1, 1, -10});
    auto c = go->AddComponent<EffectSceneCamera>();
    EXPECT_EQ(c->xspeed(), 0.5f);
    EXPECT_EQ(c->yspeed(), 0.5f);
    // Two different speeds, so a swap shows in the result: x moves by -1 × 3 = -3 and y by 2 ×
    // 0.25 = 0.5.
    c->SetSpeeds(0.25f, 3);
    Input::SetAxis("Horizontal", 1);
    Input::SetAxis("Vertical", -2);
    Frames(1);
    auto before = go->transform()->position();
    // Called by hand, so exactly one step lies between the two positions.
    c->FixedUpdate();
    auto after = go->transform()->position();
    EXPECT_NEAR(after.x - before.x, -3, 1e-5);   // -Horizontal × yspeed
    EXPECT_NEAR(after.y - before.y, 0.5, 1e-5);  // -Vertical × xspeed
    EXPECT_EQ(after.z, before.z);
    // The axes are global and would otherwise stay set for later tests.
    Input::SetAxis("Horizontal", 0);
    Input::SetAxis("Vertical", 0);
}
