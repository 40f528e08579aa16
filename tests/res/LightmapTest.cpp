/*
 * Covers carrying baked lighting from one scene to another. A LightmapAsset records the scene's
 * lightmaps and the renderers' indices; later ApplyToCurrentScene appends those maps to the global
 * LightmapSettings list and stores where they begin, and RecoverLightmapData adds that start to
 * each recorded index. Apply therefore has to come before recover in a scene that has lightmaps of
 * its own. Two components are tested as well: one installs a stored lightmap list, the other
 * restores a single renderer's values.
 */
#include <gtest/gtest.h>

#include "res/LightmapAsset.h"
#include "ResFixture.h"

using namespace Vantor::Kandu::Res;
using Engine::LightmapSettings;

namespace {

class LightmapTest : public ResTest::ResFixture {
protected:
    static std::shared_ptr<Engine::Texture2D> Tex(const std::string& name) {
        auto t = std::make_shared<Engine::Texture2D>(1, 1);
        t->setName(name);
        return t;
    }
    // Replaces the global list. Names such as "housec1" and "housed1" carry the prefix, the kind
    // of map and the slot, so a test can tell where a map came from after lists are joined.
    static void SceneLightmaps(int count, const std::string& prefix) {
        std::vector<std::shared_ptr<Engine::LightmapData>> list;
        for (int i = 0; i < count; ++i) {
            auto d = std::make_shared<Engine::LightmapData>();
            d->lightmapColor = Tex(prefix + "c" + std::to_string(i));
            d->lightmapDir = Tex(prefix + "d" + std::to_string(i));
            list.push_back(d);
        }
        LightmapSettings::setLightmaps(list);
    }
    // A root object with children carrying renderers: {name, lightmap index}.
    static std::shared_ptr<Engine::GameObject> Tree(const std::string& root,
                                                    const std::vector<std::pair<std::string, int>>& kids) {
        auto go = Engine::GameObject::Create(root);
        for (auto& [name, index] : kids) {
            auto child = Engine::GameObject::Create(name);
            child->SetParent(go);
            auto r = child->AddComponent<Engine::Renderer>();
            r->lightmapIndex = index;
            // The index is repeated in the third component, so a check on the scale and offset
            // shows which recorded item a renderer received.
            r->lightmapScaleOffset = Engine::Vector4(0.5f, 0.5f, float(index), 0);
            r->realtimeLightmapIndex = index;
        }
        return go;
    }
    // Children are addressed by the order in which Tree was given them.
    static std::shared_ptr<Engine::Renderer> R(const std::shared_ptr<Engine::GameObject>& root, size_t i) {
        return root->children()[i]->GetComponent<Engine::Renderer>();
    }
};

}  // namespace

TEST_F(LightmapTest, RecordedLightingIsAppendedAndRenderersRetargeted) {
    // Baked scene: 2 lightmaps, a house of three renderers, one without lightmap.
    SceneLightmaps(2, "house");
    LightmapSettings::setLightmapsMode(Engine::LightmapsMode::CombinedDirectional);
    auto house = Tree("house", {{"wall", 1}, {"roof", 0}, {"glass", -1}});
    house->children()[1]->SetActiveFlag(false);  // inactive renderers count too
    LightmapAsset asset;
    asset.AddCurrentSceneLightmap();
    asset.AddLightmapData("house", house);
    EXPECT_EQ(asset.LightmapCount, 2);
    EXPECT_EQ(asset.LightmapLight[1]->name(), "housec1");
    EXPECT_EQ(asset.LightmapsMode, 1);
    // "glass" has index -1, meaning no lightmap, so only two of the three renderers are recorded.
    ASSERT_EQ(asset.LightmapItems.size(), 2u);
    EXPECT_EQ(asset.LightmapItems[0].SubName, "wall");
    EXPECT_TRUE(log.Contains("Add lightmap data : house, renderers : wall,roof"));

    // Another scene with 3 lightmaps of its own; the house is loaded there.
    LightmapSettings::Reset();
    SceneLightmaps(3, "town");
    // The wall starts at index 0 although 1 was recorded, so the checks below fail if the recovery
    // leaves it alone.
    auto loaded = Tree("house", {{"wall", 0}, {"roof", 0}, {"glass", -1}});
    asset.ApplyToCurrentScene();
    auto maps = LightmapSettings::lightmaps();
    // The scene's three maps keep slots 0 to 2 and the house's two follow in slots 3 and 4, so
    // renderers already in the scene remain correct.
    ASSERT_EQ(maps.size(), 5u);
    EXPECT_EQ(maps[2]->lightmapColor->name(), "townc2");
    EXPECT_EQ(maps[4]->lightmapColor->name(), "housec1");
    EXPECT_EQ(maps[4]->lightmapDir->name(), "housed1");
    EXPECT_EQ(LightmapSettings::lightmapsMode(), Engine::LightmapsMode::CombinedDirectional);
    EXPECT_EQ(asset.startLightmapIndex, 3);
    asset.RecoverLightmapData("house", loaded);
    // The recorded index 1 plus the start 3 gives 4; the roof's 0 becomes 3 in the same way. The
    // scale and offset are copied without any shift.
    EXPECT_EQ(R(loaded, 0)->lightmapIndex, 4);
    EXPECT_EQ(R(loaded, 0)->realtimeLightmapIndex, 4);
    EXPECT_EQ(R(loaded, 0)->lightmapScaleOffset, Engine::Vector4(0.5f, 0.5f, 1, 0));
    EXPECT_EQ(R(loaded, 1)->lightmapIndex, 3);
    EXPECT_EQ(R(loaded, 2)->lightmapIndex, -1);  // nothing recorded for it

    log.Clear();
    asset.RecoverLightmapData("castle", loaded);
    // An unknown name leaves an empty list after "LightmapData" and names the renderers that were
    // found, which helps to spot a wrong name.
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{"Cannot find lightmap data : castle, Renderers : wall,roof,glass, LightmapData : "}));
    log.Clear();
    // The group exists but the object has no renderers; the message joins the group name and the
    // object's name.
    asset.RecoverLightmapData("house", Engine::GameObject::Create("empty"));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find Renderer : house,empty"}));
}

TEST_F(LightmapTest, AnEmptySceneKeepsIndicesAndEveryApplyStartsAtTheSceneEnd) {
    LightmapAsset asset;
    asset.LightmapLight = {Tex("c0"), Tex("c1")};
    asset.LightmapDir = {Tex("d0")};  // one short: the second slot has no direction
    asset.LightmapItems.push_back(LightmapItemData());
    asset.LightmapItems.back().Name = "g";
    asset.LightmapItems.back().SubName = "obj";
    asset.LightmapItems.back().LightmapIndex = 1;

    asset.ApplyToCurrentScene();
    EXPECT_EQ(asset.startLightmapIndex, 0);
    // The count was never set by hand: applying derives it from the two light maps.
    EXPECT_EQ(asset.LightmapCount, 2);
    auto maps = LightmapSettings::lightmaps();
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_FALSE(maps[1]->lightmapDir);
    auto tree = Tree("root", {{"obj", 0}});
    asset.RecoverLightmapData("g", tree);
    // The start is 0 in an empty scene, so the recorded index 1 is used unchanged.
    EXPECT_EQ(R(tree, 0)->lightmapIndex, 1);

    // The start is worked out again on each apply. A second call adds another copy, so the list
    // grows from 2 to 4 and the start moves to 2.
    asset.ApplyToCurrentScene();  // the same scene again: appended after the first copy
    EXPECT_EQ(asset.startLightmapIndex, 2);
    EXPECT_EQ(LightmapSettings::lightmaps().size(), 4u);

    LightmapSettings::Reset();  // a fresh scene: back to the start, not past the end
    asset.ApplyToCurrentScene();
    EXPECT_EQ(asset.startLightmapIndex, 0);
    EXPECT_EQ(LightmapSettings::lightmaps().size(), 2u);
}

// A stored asset carries whatever numbers its file holds: an index that cannot be
// shifted by the asset's start is no lightmap (logged), never an overflow.
TEST_F(LightmapTest, AStoredIndexThatDoesNotFitAfterTheStartIsNoLightmap) {
    LightmapAsset asset;
    asset.startLightmapIndex = 3;  // as stored, before any apply
    asset.LightmapItems.push_back(LightmapItemData());
    auto& item = asset.LightmapItems.back();
    item.Name = "g";
    item.SubName = "obj";
    // INT32_MAX + 3 does not fit in 32 bits, so the sum has to be checked before it is used.
    item.LightmapIndex = INT32_MAX;
    item.RealtimeLightmapIndex = 2;
    auto tree = Tree("root", {{"obj", 0}});
    asset.RecoverLightmapData("g", tree);
    EXPECT_EQ(R(tree, 0)->lightmapIndex, -1);
    // The two indices are judged separately: the realtime one is still shifted, 2 + 3 = 5,
    // although the other was rejected.
    EXPECT_EQ(R(tree, 0)->realtimeLightmapIndex, 5);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Lightmap index out of range : g,obj 2147483647 + 3"}));

    item.LightmapIndex = INT32_MIN;
    item.RealtimeLightmapIndex = INT32_MIN + 1;
    // The lower end is checked too: with a start of -2 both sums would fall below INT32_MIN, and
    // both indices become -1.
    item.ApplyTo(R(tree, 0), -2);
    EXPECT_EQ(R(tree, 0)->lightmapIndex, -1);
    EXPECT_EQ(R(tree, 0)->realtimeLightmapIndex, -1);
}

TEST_F(LightmapTest, RecordingWithoutDataOrWithRepeatedNamesSaysSo) {
    LightmapAsset asset;
    asset.AddCurrentSceneLightmap();
    // A scene without lightmaps leaves the asset empty and logs an error, the first of the three
    // expected below.
    EXPECT_EQ(asset.LightmapCount, 0);
    // The only renderer has index -1, so there is nothing to record and the group is reported as
    // missing.
    asset.AddLightmapData("none", Tree("t", {{"a", -1}}));
    asset.AddLightmapData("twins", Tree("t2", {{"a", 0}, {"a", 1}}));
    EXPECT_EQ(asset.LightmapItems.size(), 2u);  // the repeated name is still recorded
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find lightmap data", "Cannot find lightmap data : none",
                                                      "Same name : twins,a"}));
    EXPECT_TRUE(log.Contains("Add lightmap data : twins, renderers : a"));

    // Without a lookup table (never applied) items are matched by object name.
    auto tree = Tree("t3", {{"a", 0}});
    // The group is chosen by the name passed in, not by the root object, which is called "t3"
    // here. Without an apply the start is still 0, so index 1 comes back as recorded.
    asset.RecoverLightmapData("twins", tree);
    EXPECT_EQ(R(tree, 0)->lightmapIndex, 1);  // both items apply; the later one stays
}

TEST_F(LightmapTest, SceneComponentInstallsItsLightmapsOnItsFirstFrame) {
    StartCore();
    auto go = Engine::GameObject::Create("lighting");
    auto setting = go->AddComponent<SerializedLightmapSetting>();
    // Far maps end up as the colour and near maps as the direction of each slot.
    setting->lightmapFar = {Tex("f0"), Tex("f1")};
    setting->lightmapNear = {Tex("n0"), Tex("n1"), Tex("n2")};
    setting->mode = 1;
    // Adding the component changes nothing yet, which leaves time to fill in its fields before the
    // first frame.
    EXPECT_TRUE(LightmapSettings::lightmaps().empty());
    Frames(1);
    auto maps = LightmapSettings::lightmaps();
    // The longer list sets the number of slots: two far and three near maps give three, and the
    // last has no colour.
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_EQ(maps[0]->lightmapColor->name(), "f0");
    EXPECT_FALSE(maps[2]->lightmapColor);
    EXPECT_EQ(maps[2]->lightmapDir->name(), "n2");
    EXPECT_EQ(LightmapSettings::lightmapsMode(), Engine::LightmapsMode::CombinedDirectional);
    // The component destroys itself once its maps are installed, while the object that carried it
    // stays.
    EXPECT_TRUE(setting->IsDestroyed());
    EXPECT_FALSE(go->GetComponent<SerializedLightmapSetting>());
}

TEST_F(LightmapTest, RendererComponentKeepsAndRestoresItsRenderersData) {
    auto go = Engine::GameObject::Create("mesh");
    auto r = go->AddComponent<Engine::Renderer>();
    r->lightmapIndex = 2;
    r->lightmapScaleOffset = Engine::Vector4(1, 2, 3, 4);
    auto keep = go->AddComponent<MeshLightMapSetting>();
    // The values must be saved while they are still right; the lines below spoil them so that the
    // next frame has something to restore.
    keep->SaveSettings();
    r->lightmapIndex = -1;
    r->lightmapScaleOffset = Engine::Vector4();
    Frames(1);
    EXPECT_EQ(r->lightmapIndex, 2);
    EXPECT_EQ(r->lightmapScaleOffset, Engine::Vector4(1, 2, 3, 4));
    keep->OnDestory();
}

TEST_F(LightmapTest, MaterialAssetHoldsAList) {
    MaterialAsset m;
    EXPECT_TRUE(m.Materials.empty());
    // The type is registered under its bare class name, without the namespace.
    EXPECT_EQ(Engine::AssetType::Of<MaterialAsset>().Name(), "MaterialAsset");
}
