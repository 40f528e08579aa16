/*
 * Exercises asset loading by name: a manager normalises the name, asks its source, and turns what
 * comes back into text, textures or zip entries. The source is either packed bundles, watched by a
 * counting wrapper that records the names the manager passes on, or folders on disk read in editor
 * mode. The bundle tests call MountPacked before they load, and the folder tests start from files
 * written in SetUp. Many expected errors are compared as whole lists, so tests clear the log where
 * earlier messages would get in the way.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "res/AssetBundleSource.h"
#include "res/DevelopAssetSource.h"
#include "res/ResManager.h"
#include "ResFixture.h"
#include "support/ExternalTools.h"

using namespace Vantor::Kandu::Res;
using namespace Vantor::Kandu::Res::Source;
using Engine::AssetType;
using Engine::Color32;

namespace {

// Passes loads on to an inner source and counts what it is asked.
class CountingSource : public IAssetSource {
public:
    explicit CountingSource(std::shared_ptr<IAssetSource> inner = nullptr) : inner(std::move(inner)) {}
    std::shared_ptr<Engine::Object> Load(std::string_view name, const AssetType& type) override {
        asked.emplace_back(name);
        return inner ? inner->Load(name, type) : nullptr;
    }
    void AsyncLoad(std::string_view name, const AssetType& type, LoadCallback cb) override {
        asked.emplace_back(name);
        if (inner) inner->AsyncLoad(name, type, std::move(cb));
        else cb(nullptr);
    }
    void Dispose() override {
        ++disposed;
        if (inner) inner->Dispose();
    }
    std::shared_ptr<IAssetSource> inner;
    std::vector<std::string> asked;
    int disposed = 0;
};

class ResManagerTest : public ResTest::ResFixture {
protected:
    // A manager over the bundles packed at build time, "ui" first.
    void MountPacked() {
        // The order matters: both bundles hold an icon, and the index keeps the one added first.
        // Loads made on the bundle source directly bypass the counting wrapper.
        bundles = std::make_shared<AssetBundleSource>();
        ui = ResTest::PackedBundle("ui");
        extra = ResTest::PackedBundle("extra");
        ASSERT_TRUE(ui && extra);
        bundles->AddAssetBundle("ui", ui);
        bundles->AddAssetBundle("extra", extra);
        counting = std::make_shared<CountingSource>(bundles);
        res = std::make_shared<ResManager>(counting);
    }
    std::shared_ptr<AssetBundleSource> bundles;
    std::shared_ptr<CountingSource> counting;
    std::shared_ptr<Engine::AssetBundle> ui, extra;
    std::shared_ptr<ResManager> res;
};

}  // namespace

TEST_F(ResManagerTest, NamesAreNormalisedBeforeTheSourceIsAsked) {
    // As the rows show, a dot anywhere in the name drops the folder and the last extension, and
    // the rest is lower-cased: UI/Main.bytes becomes main and a.b.c becomes a.b. Without a dot the
    // folder stays, so UI/Main becomes ui/main. The dot may even be in the folder, as in
    // dir.v2/Icon, which gives icon.
    struct Case {
        const char* name;
        const char* asked;
    } cases[] = {
        {"UI/Main.bytes", "main"}, {"main.bytes", "main"}, {"Main", "main"},       {"UI/Main", "ui/main"},
        {"a.b.c", "a.b"},          {"dir.v2/Icon", "icon"}, {"x/.hidden", ""},      {"ASSETS/UI/Icon.PNG", "icon"},
        {"main.", "main"},
    };
    auto source = std::make_shared<CountingSource>();
    ResManager res(source);
    for (auto& c : cases) {
        source->asked.clear();
        EXPECT_FALSE(res.Load(c.name, AssetType::Of<Engine::Object>()));
        ASSERT_EQ(source->asked.size(), 1u) << c.name;
        EXPECT_EQ(source->asked[0], c.asked) << c.name;
        EXPECT_EQ(ResManager::NormalizeName(c.name), c.asked);
    }
    source->asked.clear();
    // An empty name is turned away before the source, unlike x/.hidden above, which becomes empty
    // only after normalising and is still passed on.
    EXPECT_FALSE(res.Load("", AssetType::Of<Engine::Object>()));
    EXPECT_TRUE(source->asked.empty());
    EXPECT_FALSE(ResManager().Load("main", AssetType::Of<Engine::Object>()));
}

TEST_F(ResManagerTest, PackedBundlesAreIndexedByFileNameAndTheFirstNameStays) {
    MountPacked();
    EXPECT_EQ(ui->name(), "ui");
    EXPECT_EQ(ui->GetAllAssetNames(),
              (std::vector<std::string>{"assets/audio/click.wav", "assets/ui/main.bytes", "assets/ui/atlas.png",
                                        "assets/ui/btn.png", "assets/ui/hello.txt", "assets/ui/icon.png",
                                        "assets/ui/photo.bytes"}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Repeated resource : icon@ui, icon@extra"}));
    EXPECT_EQ(bundles->Items().at("icon").Bundle, ui);
    EXPECT_EQ(bundles->Items().at("icon").Name, "assets/ui/icon.png");
    EXPECT_EQ(bundles->GetAssetBundle("extra"), extra);
    EXPECT_FALSE(bundles->GetAssetBundle("none"));

    auto icon = res->Load<Engine::Sprite>("Textures/ICON.png");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->normalizedPivot(), Engine::Vector2(0.5f, 0));
    EXPECT_EQ(icon->pixelsPerUnit(), 4);
    EXPECT_EQ(res->LoadText("UI/Main.bytes"), "main text");
    EXPECT_EQ(res->LoadText("hello"), "Hello, world\n");  // without its byte-order mark
    EXPECT_EQ(res->LoadText("config"), "{\"a\": 1}\n");
    EXPECT_EQ(res->LoadText("atlas"), std::nullopt);  // not a text asset
    EXPECT_TRUE(res->Load<Engine::AudioClip>("theme"));

    log.Clear();
    EXPECT_FALSE(res->Load("UI/Main", AssetType::Of<Engine::Object>()));  // keeps its folder: no such record
    EXPECT_EQ(res->LoadText("nothing"), std::nullopt);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot load asset : ui/main", "Cannot load asset : nothing"}));

    bundles->AddAssetBundle("gone", nullptr);
    EXPECT_TRUE(log.Contains("AssetBundle is null : gone"));
}

TEST_F(ResManagerTest, PackedBundleIsAZipArchive) {
    const std::string file = std::string(RES_TEST_BUNDLES) + "/ui.bundle";
    const std::string out = TempDir() / "list.txt";
    // The single quotes let the shell take paths with spaces, and -Z1 prints one entry name per
    // line, which the loop below reads back.
    ASSERT_EQ(std::system(("unzip -Z1 '" + file + "' > '" + out + "'").c_str()), 0);
    std::ifstream in(out);
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) entries.push_back(line);
    // The sprite drawn on the atlas has no data entry of its own.
    EXPECT_EQ(entries, (std::vector<std::string>{"manifest.json", "assets/audio/click.wav", "assets/ui/Main.bytes",
                                                 "assets/ui/atlas.png", "assets/ui/hello.txt", "assets/ui/icon.png",
                                                 "assets/ui/photo.bytes"}));
}

TEST_F(ResManagerTest, TexturesAreMadeFromEachKindOfImageAsset) {
    MountPacked();
    // Mounting logs the repeated icon, which would break the check for no errors further down.
    log.Clear();
    auto atlas = res->LoadTexture2DData("atlas");
    EXPECT_EQ(atlas, ui->LoadAsset<Engine::Texture2D>("atlas"));  // a texture as it is

    auto btn = res->LoadTexture2DData("btn");  // a sprite on the atlas at (2, 1), 3 × 2
    ASSERT_TRUE(btn);
    EXPECT_EQ(btn->width(), 3);
    EXPECT_EQ(btn->height(), 2);
    EXPECT_EQ(btn->format(), Engine::TextureFormat::BGRA32);
    EXPECT_EQ(btn->mipmapCount(), 1);
    EXPECT_EQ(btn->applyCount(), 1);
    // The expected colour encodes the place on the atlas, column times 30 and row times 60. Pixel
    // (0, 0) of the button is atlas pixel (2, 1), so (60, 60, 100); its far corner (2, 1) is atlas
    // pixel (4, 2), so (120, 120, 100). A wrong offset or a flipped row would show.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(btn->GetPixel(x, y), Color32(uint8_t((x + 2) * 30), uint8_t((y + 1) * 60), 100, 255));

    auto photo = res->LoadTexture2DData("photo");  // PNG bytes in a text asset
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->GetPixel(0, 1), Color32(1, 2, 3, 255));
    EXPECT_TRUE(log.Errors().empty());

    // Three ways to fail, each giving null: text that is no image, an asset of another type, and
    // an unknown name. The last is logged twice, by the load and again when no text asset is found
    // to decode.
    EXPECT_FALSE(res->LoadTexture2DData("hello"));
    EXPECT_FALSE(res->LoadTexture2DData("click"));
    EXPECT_FALSE(res->LoadTexture2DData("nothing"));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot decode image : hello",
                                                      "Unknow Texture2D resource type : click (AudioClip)",
                                                      "Cannot load asset : nothing", "Cannot find TextAsset : nothing"}));
}

TEST_F(ResManagerTest, TheTextureCacheHoldsTexturesOnlyWhileSomeoneElseDoes) {
    MountPacked();
    auto first = res->LoadTexture2DData("btn");
    ResManager other(counting);
    EXPECT_EQ(other.LoadTexture2DData("btn"), first);  // shared by all managers
    EXPECT_EQ(counting->asked, (std::vector<std::string>{"btn"}));
    // BTN and btn are the same asset to the source but two keys in the pool, so this makes a
    // second texture, and the source is asked a second time. Nothing holds the result, so it is
    // gone again after this line.
    EXPECT_NE(res->LoadTexture2DData("BTN"), first);  // the cache keys the name as given

    // This was the last holder: the pool does not keep textures alive, and its count leaves out
    // the expired ones.
    first.reset();
    EXPECT_EQ(ResManager::PoolCount(), 0u);
    auto again = res->LoadTexture2DData("btn");
    ASSERT_TRUE(again);
    EXPECT_EQ(counting->asked.size(), 3u);  // made anew

    // The test still holds this texture, so the pool's reference is live; the destroyed state
    // alone must make the pool pass it over. That leads to the fourth request: btn, BTN, btn after
    // the release, and this one.
    Engine::Object::DestroyImmediate(again);  // a destroyed texture is not handed out
    auto fresh = res->LoadTexture2DData("btn");
    EXPECT_FALSE(fresh->IsDestroyed());
    EXPECT_EQ(counting->asked.size(), 4u);
}

TEST_F(ResManagerTest, ReplacingTheSourceDisposesTheOldOneAndItsAssetsLive) {
    MountPacked();
    auto text = res->Load<Engine::TextAsset>("main");
    auto next = std::make_shared<CountingSource>();
    // Disposal runs down the chain: the manager disposes the counting source, that disposes the
    // bundle source, and that unloads both bundles and empties its index. The text loaded before
    // stays readable through the pointer held here.
    res->SetSource(next);
    EXPECT_EQ(counting->disposed, 1);
    EXPECT_EQ(res->Source(), next);
    EXPECT_TRUE(ui->isUnloaded());
    EXPECT_TRUE(extra->isUnloaded());
    EXPECT_TRUE(bundles->Items().empty());
    EXPECT_EQ(text->text(), "main text");
    res->SetSource(next);  // the same source again stays usable
    EXPECT_EQ(next->disposed, 0);
    res->SetSource(nullptr);
    EXPECT_EQ(next->disposed, 1);
    EXPECT_FALSE(res->Load("main", AssetType::Of<Engine::Object>()));
}

TEST_F(ResManagerTest, AsyncLoadsAlwaysCallBack) {
    // The core has to run before the bundles are asked: without it the load is answered with null
    // at once, as the next test shows.
    StartCore();
    MountPacked();
    std::vector<std::shared_ptr<Engine::Object>> got;
    auto keep = [&](std::shared_ptr<Engine::Object> o) { got.push_back(o); };
    bundles->AsyncLoad("main", AssetType::Of<Engine::TextAsset>(), keep);
    bundles->AsyncLoad("nothing", AssetType::Of<Engine::Object>(), keep);
    // The requests are answered out of order: main was asked for first but needs a frame, so
    // got[0] belongs to the unknown name and got[1] to main.
    ASSERT_EQ(got.size(), 1u);  // the unknown name at once
    EXPECT_FALSE(got[0]);
    Frames(1);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], ui->LoadAsset("main"));

    // A bundle unloaded while its load runs gives null.
    Engine::AsyncLoadOperation::SetAsyncLoadFrames(-1);
    // With the frame count at -1 the load stays open until CompleteAsyncLoads, which puts the
    // unload between its start and its end.
    bundles->AsyncLoad("atlas", AssetType::Of<Engine::Object>(), keep);
    ui->Unload(false);
    Engine::AsyncLoadOperation::CompleteAsyncLoads();
    Frames(1);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_FALSE(got[2]);
    bundles->AsyncLoad("atlas", AssetType::Of<Engine::Object>(), keep);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_FALSE(got[3]);
}

TEST_F(ResManagerTest, AsyncLoadWithoutARunningEngineCallsBackWithNull) {
    MountPacked();
    int calls = 0;
    bundles->AsyncLoad("main", AssetType::Of<Engine::Object>(), [&](std::shared_ptr<Engine::Object> o) {
        ++calls;
        EXPECT_FALSE(o);
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.Contains("Vantor engine is stop"));
    Frames(2);
    EXPECT_EQ(calls, 1);
}

// Zipped text assets, packed by the zip tool: one deflated entry in a folder, one stored
// entry, one that is not valid UTF-8.
TEST_F(ResManagerTest, ZipTextReadsOneEntryOfAZippedTextAsset) {
    const auto dir = TempDir();
    std::string table = "id,name\n";
    // Two hundred similar rows make a text that compresses well, so the entry is deflated rather
    // than stored.
    for (int i = 0; i < 200; ++i) table += std::to_string(i) + ",item " + std::to_string(i) + "\n";
    ResTest::WriteFile(dir / "Data/Table.csv", ResTest::Bytes(table));
    ResTest::WriteFile(dir / "notes.txt", ResTest::Bytes("\xEF\xBB\xBFstored \xE2\x82\xAC"));
    // The literal is split because a hex escape takes every hex digit that follows, and b is one.
    ResTest::WriteFile(dir / "bad.txt", ResTest::Bytes("a\xFF" "b"));
    const std::string zip = (dir / "pack.zip").string();
    const std::string cd = "cd '" + dir.string() + "' && ";
    // zip runs in the folder so that entry names are relative, such as Data/Table.csv. The second
    // run adds to the same archive with -0, which stores notes.txt uncompressed.
    ASSERT_EQ(std::system((cd + "zip -q -9 pack.zip Data/Table.csv bad.txt && zip -q -0 pack.zip notes.txt").c_str()), 0);

    struct Assets : IAssetSource {
        std::map<std::string, std::shared_ptr<Engine::Object>> byName;
        // The requested type is ignored and the name is matched exactly, so the keys must be in
        // normalised form. That is also how the texture under icon reaches LoadZipText, which has
        // to turn it down itself.
        std::shared_ptr<Engine::Object> Load(std::string_view name, const AssetType&) override {
            auto it = byName.find(std::string(name));
            return it == byName.end() ? nullptr : it->second;
        }
        void AsyncLoad(std::string_view, const AssetType&, LoadCallback cb) override { cb(nullptr); }
        void Dispose() override {}
    };
    auto assets = std::make_shared<Assets>();
    assets->byName["pack"] = std::make_shared<Engine::TextAsset>("pack", VantorTest::ReadFileBytes(zip));
    assets->byName["plain"] = std::make_shared<Engine::TextAsset>("plain", ResTest::Bytes("not an archive"));
    assets->byName["icon"] = std::make_shared<Engine::Texture2D>(1, 1);
    ResManager res(assets);

    struct Case {
        const char* name;
        const char* entry;
        std::optional<std::string> text;
    } cases[] = {
        {"Zips/Pack.bytes", "Data/Table.csv", table},
        {"pack", "DATA/table.CSV", table},                          // entries are found regardless of case
        {"pack", "notes.txt", "\xEF\xBB\xBFstored \xE2\x82\xAC"},  // stored; the mark is part of the text
        {"pack", "bad.txt", "a\xEF\xBF\xBD" "b"},                   // invalid UTF-8 reads as U+FFFD
        {"pack", "Table.csv", std::nullopt},                        // the folder is part of the name
        {"pack", "", std::nullopt},
        {"nothing", "notes.txt", std::nullopt},  // no such asset
        {"icon", "notes.txt", std::nullopt},     // not a text asset
    };
    for (auto& c : cases) EXPECT_EQ(res.LoadZipText(c.name, c.entry), c.text) << c.name << " " << c.entry;
    EXPECT_TRUE(log.Errors().empty());

    // What the archive raises reaches the caller, naming the asset as it was asked for.
    try {
        // The request is written Plain while the source knows plain, which shows that the message
        // quotes the caller's spelling.
        res.LoadZipText("Plain", "notes.txt");
        FAIL() << "no error for an asset that is not an archive";
    } catch (const Vantor::Sys::ArgumentException& e) {
        EXPECT_NE(std::string(e.what()).find("\"Plain\""), std::string::npos) << e.what();
    }
}

// ---- development source ----

class DevelopSourceTest : public ResTest::ResFixture {
protected:
    void SetUp() override {
        ResFixture::SetUp();
        root = TempDir() / "Data";
        // Five files for two records: the .meta file and .DS_Store are left out, and the second
        // icon repeats the first name. The images differ in size, 4 by 2 against 1 by 1, so a load
        // tells which was kept.
        ResTest::WriteFile(root / "ui/Icon.png", ResTest::Png(4, 2, Color32(5, 6, 7, 255)));
        ResTest::WriteFile(root / "ui/main.bytes", ResTest::Bytes("dev text"));
        ResTest::WriteFile(root / "ui/main.bytes.meta", ResTest::Bytes("meta"));
        ResTest::WriteFile(root / "ui/.DS_Store", ResTest::Bytes("x"));
        ResTest::WriteFile(root / "zfx/icon.png", ResTest::Png(1, 1, Color32()));
    }
    void TearDown() override {
        // The flag is static, so the test that clears it must not leave it off for the next one.
        DevelopAssetSource::EditorMode = true;
        ResFixture::TearDown();
    }
    std::filesystem::path root;
};

TEST_F(DevelopSourceTest, IndexesFoldersByFileNameAndLoadsFromDisk) {
    auto source = std::make_shared<DevelopAssetSource>(std::vector<std::string>{root.string()});
    EXPECT_EQ(source->Count(), 2);
    ASSERT_TRUE(source->Find("icon"));
    EXPECT_EQ(source->Find("icon")->ToString(), "[Texture2D]" + (root / "ui/Icon.png").generic_string());
    EXPECT_EQ(source->Find("main")->ToString(), "[TextAsset]" + (root / "ui/main.bytes").generic_string());
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Repeated resource : icon@" + (root / "ui/Icon.png").generic_string() +
                                                      ", icon@" + (root / "zfx/icon.png").generic_string()}));

    ResManager res(source);
    auto tex = res.Load<Engine::Texture2D>("Sprites/Icon.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->GetPixel(0, 0), Color32(5, 6, 7, 255));
    auto sprite = res.Load<Engine::Sprite>("icon");
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->texture(), tex);
    EXPECT_EQ(sprite->rect(), Engine::Rect(0, 0, 4, 2));
    EXPECT_EQ(res.Load<Engine::Sprite>("icon"), sprite);
    EXPECT_EQ(res.LoadText("main"), "dev text");
    EXPECT_FALSE(res.Load<Engine::AudioClip>("main"));
    EXPECT_EQ(res.LoadTexture2DData("icon"), tex);

    log.Clear();
    std::shared_ptr<Engine::Object> got;
    int calls = 0;
    source->AsyncLoad("main", Engine::AssetType::Of<Engine::Object>(), [&](auto o) { got = o; ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<Engine::TextAsset>(got));
    source->AsyncLoad("none", Engine::AssetType::Of<Engine::Object>(), [&](auto o) { got = o; ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(got);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot load asset : none"}));

    source->AddAssetPath((root / "missing").string());
    EXPECT_TRUE(log.Contains("Cannot find asset folder : "));
    // Disposal drops the loaded objects but not the records, so icon can still be loaded. The old
    // texture is held here, so its address cannot be reused and the comparison means something.
    source->Dispose();
    EXPECT_NE(res.Load<Engine::Texture2D>("icon"), tex);  // read again after disposal
}

TEST_F(DevelopSourceTest, OutsideTheEditorItRefusesFoldersAndGivesNothing) {
    DevelopAssetSource::EditorMode = false;
    // The constructor adds the folders, so the flag has to be off before it. Each folder is
    // refused with an error of its own, hence two for the same path given twice.
    DevelopAssetSource source({root.string(), root.string()});
    EXPECT_EQ(source.Count(), 0);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Create EditorAssetSource must in editor mode",
                                                      "Create EditorAssetSource must in editor mode"}));
    EXPECT_FALSE(source.Load("main", Engine::AssetType::Of<Engine::Object>()));
    int calls = 0;
    source.AsyncLoad("main", Engine::AssetType::Of<Engine::Object>(), [&](auto o) {
        ++calls;
        EXPECT_FALSE(o);
    });
    EXPECT_EQ(calls, 1);
    source.Dispose();
}
