/*
 * Exercises ABBus, which indexes the assets of added bundles by a normalised resource name and
 * serves them directly or through a callback. Callback loads wait in a queue that moves on as
 * frames are run, with a limited number in flight, and requests for one asset share a load.
 * Texture and sprite loads build on the same lookup and decode image bytes held in text assets.
 * The bus is used through static members such as PrefixList and AsyncLoadCount, so a test adds its
 * bundles first, then loads, then steps frames to see callbacks arrive.
 */
#include <gtest/gtest.h>

#include "res/ABBus.h"
#include "ResFixture.h"

using namespace Vantor::Kandu::Res;
using Engine::AsyncLoadOperation;
using Engine::Color32;

namespace {

class ABBusTest : public ResTest::ResFixture {
protected:
    // The base set-up runs first and the core is started on top of it; the queued loads below
    // advance when Frames runs.
    void SetUp() override {
        ResFixture::SetUp();
        StartCore();
    }
    // Each asset's content is its own path, so the text of a loaded object tells which bundle
    // entry it came from, letter case included.
    static std::shared_ptr<Engine::AssetBundle> Bundle(const std::string& name, const std::vector<std::string>& paths) {
        Engine::AssetBundleBuilder b(name);
        for (auto& p : paths) b.AddTextAsset(p, ResTest::Bytes(p));
        return Engine::AssetBundle::LoadFromMemory(b.Build());
    }
    // A null object and an object that is not a text asset both read as "<null>", so a failed load
    // shows up as a plain string mismatch.
    static std::string TextOf(const std::shared_ptr<Engine::Object>& o) {
        auto t = std::dynamic_pointer_cast<Engine::TextAsset>(o);
        return t ? t->text() : "<null>";
    }
};

}  // namespace

TEST_F(ABBusTest, ResourceNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Assets/Resources/UI/Icon.png", "ui/icon"},
        {"ui/icon", "ui/icon"},
        {"a.b.c", "a.b"},
        {".hidden", ".hidden"},  // a leading "." is not an extension
        {"assets/atlas/Main.Atlas.png", "assets/atlas/main.atlas"},
        {"x/assets/resources/y.txt", "x/assets/resources/y"},
    };
    // Names are lower-cased, a leading "assets/resources/" is cut, and only the last extension
    // goes: "a.b.c" gives "a.b". Other folders under "assets/" keep their full path, and
    // "assets/resources/" further inside a path stays, as the "x/" case shows.
    for (auto& c : cases) EXPECT_EQ(ABBus::makeResName(c.in), c.out) << c.in;
    // The short name drops the folders and cuts at the first dot, not the last, so "icon.big.png"
    // gives "icon" where makeResName would keep "icon.big".
    EXPECT_EQ(ABBus::ShortName("assets/ui/icon.big.png"), "icon");
}

TEST_F(ABBusTest, IndexFindsByResourceNameShortNameAndPrefix) {
    // These paths are indexed as "ui/icon", "assets/atlas/hd/main" and "hd/menu".
    ABBus::AddAssetBundle("ui", Bundle("ui", {"assets/resources/ui/icon.png", "assets/atlas/hd/main.txt",
                                               "assets/resources/hd/menu.txt"}));
    EXPECT_TRUE(ABBus::HasAsset("Assets/Resources/UI/Icon.png"));
    EXPECT_TRUE(ABBus::HasAsset("ui/icon"));
    EXPECT_FALSE(ABBus::HasAsset(""));
    // Both spellings normalise to "ui/icon", so they must give the same object and not two copies.
    EXPECT_EQ(ABBus::LoadAsset("ui/icon"), ABBus::LoadAsset("Assets/Resources/UI/Icon.png"));
    // The short-name search ignores case and answers with the resource name, which can be passed
    // on to LoadAsset.
    EXPECT_EQ(ABBus::FindAssetPathByName("ICON"), "ui/icon");
    EXPECT_EQ(ABBus::FindAssetPathByName("nothing"), std::nullopt);
    EXPECT_TRUE(ABBus::FindAssetBundle("ui/icon"));
    EXPECT_FALSE(ABBus::FindAssetBundle(""));

    // Without prefixes the "hd/" folder is part of the name, so neither of these shorter names
    // matches.
    EXPECT_FALSE(ABBus::HasAsset("assets/atlas/main"));
    EXPECT_FALSE(ABBus::HasAsset("menu"));
    // Prefixes take effect for bundles that are already indexed. Each goes in front of the last
    // path segment: "assets/atlas/main" is tried as "assets/atlas/hd/main" and "menu" as
    // "hd/menu". Nothing lies under "sd/", so the search has to go on to the second entry.
    ABBus::PrefixList = std::vector<std::string>{"sd/", "hd/"};
    EXPECT_EQ(TextOf(ABBus::LoadAsset("assets/atlas/main")), "assets/atlas/hd/main.txt");
    EXPECT_EQ(TextOf(ABBus::LoadAsset("menu")), "assets/resources/hd/menu.txt");

    log.Clear();
    EXPECT_FALSE(ABBus::LoadAsset("nothing"));
    EXPECT_FALSE(ABBus::LoadAsset(""));
    ABBus::AddAssetBundle("gone", nullptr);
    // Two errors for three bad calls: the empty name returns null without a log entry, while the
    // unknown name and the null bundle are each reported.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find resource : nothing", "AssetBundle is null : gone"}));
}

TEST_F(ABBusTest, ALaterBundleReplacesARecordOfTheSameName) {
    ABBus::AddAssetBundle("a", Bundle("a", {"assets/resources/ui/icon.txt"}));
    ABBus::AddAssetBundle("b", Bundle("b", {"assets/resources/UI/Icon.json"}));
    // Both paths normalise to "ui/icon" despite different case and extension. The clash is logged
    // as an error, yet the later record still takes the name.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Repeated resource : ui/icon"}));
    EXPECT_EQ(TextOf(ABBus::LoadAsset("ui/icon")), "assets/resources/UI/Icon.json");
}

TEST_F(ABBusTest, AsyncLoadsStartOnePerFrameAndAtMostThreeRun) {
    AsyncLoadOperation::SetAsyncLoadFrames(-1);  // each load ends when the test says
    ABBus::AddAssetBundle("b", Bundle("b", {"assets/a.txt", "assets/b.txt", "assets/c.txt", "assets/d.txt", "assets/e.txt"}));
    std::vector<std::string> done;
    for (const char* n : {"assets/a", "assets/b", "assets/c", "assets/d", "assets/e"})
        ABBus::LoadAsset(n, [&done](std::shared_ptr<Engine::Object> o) { done.push_back(TextOf(o)); });
    // Queuing starts nothing by itself; all five requests wait until a frame runs.
    EXPECT_EQ(ABBus::QueuedCount(), 5u);
    // One load starts per frame, so the running count equals the frame number until the limit of
    // three is reached.
    for (int frame = 1; frame <= 3; ++frame) {
        Frames(1);
        EXPECT_EQ(ABBus::AsyncLoadCount, frame);
    }
    Frames(3);
    EXPECT_EQ(ABBus::AsyncLoadCount, 3);  // d waits for a free slot
    EXPECT_EQ(ABBus::QueuedCount(), 2u);
    ASSERT_EQ(AsyncLoadOperation::Pending().size(), 3u);
    // Pending operations stand in start order a, b, c, so index 1 is b. Ending it first shows that
    // slots are freed by completion, not by queue order.
    AsyncLoadOperation::Pending()[1]->Complete();  // b ends
    Frames(1);
    EXPECT_EQ(done, (std::vector<std::string>{"assets/b.txt"}));
    // The frame that delivers b frees its slot but does not refill it: the count drops from 3 to
    // 2, and d starts one frame later.
    EXPECT_EQ(ABBus::AsyncLoadCount, 2);
    Frames(1);  // d starts
    EXPECT_EQ(ABBus::AsyncLoadCount, 3);
    EXPECT_EQ(ABBus::QueuedCount(), 1u);
    // This ends a, c and d. The next three frames deliver them and start e, which then needs a
    // completion and a frame of its own.
    AsyncLoadOperation::CompleteAsyncLoads();
    Frames(3);
    AsyncLoadOperation::CompleteAsyncLoads();
    Frames(1);
    // Callbacks follow completion: b was ended first, and the rest come in the order they were
    // started.
    EXPECT_EQ(done, (std::vector<std::string>{"assets/b.txt", "assets/a.txt", "assets/c.txt", "assets/d.txt",
                                              "assets/e.txt"}));
    EXPECT_EQ(ABBus::AsyncLoadCount, 0);
    EXPECT_FALSE(ABBus::IsLoading("assets/a"));
}

TEST_F(ABBusTest, RequestsForOneAssetShareOneLoad) {
    ABBus::AddAssetBundle("b", Bundle("b", {"assets/resources/ui/icon.txt"}));
    std::vector<std::string> order;
    std::shared_ptr<Engine::Object> first, second;
    ABBus::LoadAsset("ui/icon", [&](auto o) { order.push_back("first"); first = o; });
    // The full path and the short form normalise to one name, so this request joins the load that
    // is already queued.
    ABBus::LoadAsset("Assets/Resources/UI/Icon.txt", [&](auto o) { order.push_back("second"); second = o; });
    // A throwing callback is caught and logged; the callback registered after it must still run.
    ABBus::LoadAsset("ui/icon", [&](auto) { throw std::runtime_error("boom"); });
    ABBus::LoadAsset("ui/icon", [&](auto) { order.push_back("after the failure"); });
    // Four requests make one queue entry, with the callbacks kept in the order they were added.
    EXPECT_EQ(ABBus::QueuedCount(), 1u);
    Frames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "after the failure"}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Execute Callback Error"}));
}

TEST_F(ABBusTest, AnAsyncLoadOfAnUnknownNameCallsBackWithNull) {
    int calls = 0;
    ABBus::LoadAsset("nothing", [&](std::shared_ptr<Engine::Object> o) {
        ++calls;
        EXPECT_FALSE(o);
    });
    // No frame has run: for an unknown name the callback is invoked inside LoadAsset itself, so
    // callers must be ready for a reply before the call returns.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot find resource : nothing"}));
    ABBus::LoadAsset("", [&](auto) { ++calls; });  // an empty name does nothing
    // The count stays at 1 because an empty name does not even invoke the callback, unlike an
    // unknown one.
    EXPECT_EQ(calls, 1);
}

TEST_F(ABBusTest, AnAssetGoneWhenItsLoadRunsGivesNull) {
    auto bundle = Bundle("b", {"assets/x.txt"});
    ABBus::AddAssetBundle("b", bundle);
    AsyncLoadOperation::SetAsyncLoadFrames(-1);
    std::vector<std::shared_ptr<Engine::Object>> got;
    ABBus::LoadAsset("assets/x", [&](auto o) { got.push_back(o); });
    Frames(1);
    // The bundle goes away while the load is in flight. The index still knows the name, so the
    // failure appears only when the load ends, and the log gives the asset's full path in place of
    // its resource name.
    bundle->Unload(false);
    AsyncLoadOperation::CompleteAsyncLoads();
    Frames(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0]);
    EXPECT_TRUE(log.Contains("Cannot find Asset : assets/x.txt"));
    ABBus::LoadAsset("assets/x", [&](auto o) { got.push_back(o); });  // started on an unloaded bundle
    // Loads are still set not to end by themselves, yet one frame is enough here: a load that
    // cannot run has to deliver null and give back its slot, or the count would stay above 0.
    Frames(1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(ABBus::AsyncLoadCount, 0);
}

TEST_F(ABBusTest, TexturesAndSpritesAreMadeFromImageBytesAndCachedWeakly) {
    Engine::AssetBundleBuilder b("img");
    // The image is stored as a text asset, the only form the texture loader accepts; real.png
    // below is a true texture and is refused.
    b.AddTextAsset("assets/resources/ui/icon.bytes", ResTest::Png(4, 2, Color32(1, 2, 3, 255)));
    b.AddTextAsset("assets/resources/ui/notes.txt", ResTest::Bytes("not an image"));
    b.AddTexture("assets/resources/ui/real.png", ResTest::Png(1, 1, Color32()));
    ABBus::AddAssetBundle("img", Engine::AssetBundle::LoadFromMemory(b.Build()));

    auto tex = ABBus::LoadTexture2DData("Assets/Resources/UI/Icon.bytes");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(ABBus::LoadTexture2DData("ui/icon"), tex);
    auto sprite = ABBus::LoadSpriteData("ui/icon");
    ASSERT_TRUE(sprite);
    // The sprite is built on the cached texture and not on a second decode. It covers the full 4x2
    // image with its pivot in the middle.
    EXPECT_EQ(sprite->texture(), tex);
    EXPECT_EQ(sprite->rect(), Engine::Rect(0, 0, 4, 2));
    EXPECT_EQ(sprite->normalizedPivot(), Engine::Vector2(0.5f, 0.5f));
    EXPECT_EQ(ABBus::LoadSpriteData("ui/icon"), sprite);

    std::shared_ptr<Engine::Texture2D> viaCallback;
    ABBus::LoadTexture2DData("ui/icon", [&](auto t) { viaCallback = t; });
    EXPECT_EQ(viaCallback, tex);  // from the cache at once
    ABBus::LoadTexture2DData("ui/icon", nullptr);

    const Engine::Texture2D* old = tex.get();
    // The cache holds weak references, so once these three handles are dropped the entries expire
    // and the next load must decode the image again.
    tex.reset();
    sprite.reset();
    viaCallback.reset();
    std::shared_ptr<Engine::Sprite> asyncSprite;
    ABBus::LoadSpriteData("ui/icon", [&](auto s) { asyncSprite = s; });
    // With the cache expired the callback cannot run at once as it did for viaCallback; it needs
    // frames to pass.
    EXPECT_FALSE(asyncSprite);
    Frames(2);
    ASSERT_TRUE(asyncSprite);
    EXPECT_NE(asyncSprite->texture().get(), old);  // made again after release

    log.Clear();
    EXPECT_FALSE(ABBus::LoadTexture2DData("ui/real"));
    EXPECT_FALSE(ABBus::LoadTexture2DData("ui/notes"));
    EXPECT_FALSE(ABBus::LoadSpriteData("ui/none"));
    // The missing sprite logs three errors, one from each layer it passes through: the asset
    // lookup, the text asset step and the sprite step. The other two calls fail with one error
    // each, for the wrong type and for bytes that do not decode.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Asset type error : Texture2D", "Cannot decode image : ui/notes",
                                                      "Cannot find resource : ui/none", "Cannot find TextAsset : ui/none",
                                                      "Cannot find Texture : ui/none"}));
    log.Clear();
    std::vector<bool> answers;
    ABBus::LoadTexture2DData("ui/none", [&](auto t) { answers.push_back(t != nullptr); });
    ABBus::LoadSpriteData("ui/none", [&](auto s) { answers.push_back(s != nullptr); });
    // Unknown names answer with null at once for textures and sprites too, as no frame runs
    // between the calls and this check.
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
}
