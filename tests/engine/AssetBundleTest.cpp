/*
 * Builds asset bundles with the builder or with Python, loads them back and checks lookup, refusal
 * of bad input, async timing and unloading. The container is a zip with a manifest.json, so
 * Python's zipfile serves as an independent reader and writer. Many cases start from Sample, which
 * holds each kind of asset once and a second sprite that shares an atlas. Logged errors are
 * collected in a list that the tests count or search. Async loads advance with the player's ticks
 * or by explicit completion, under a process-wide frame setting that the fixture puts back.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Assets.h"
#include "engine/Debug.h"
#include "engine/Player.h"
#include "engine/Time.h"

using namespace Engine;
namespace fs = std::filesystem;

namespace {

// Through string_view a literal ends at its first zero byte, so test data written as literals must
// not contain one.
std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A missing file gives an empty vector, not an error. Binary mode keeps line ends as they are.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces an existing file. The stream closes on return, so a script started afterwards sees all
// the bytes.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Encodes a real PNG with each pixel in the same colour, so a test can check any pixel after
// loading.
std::vector<uint8_t> Png(int w, int h, Color32 c) {
    Texture2D t(w, h);
    t.SetPixels32(std::vector<Color32>(static_cast<size_t>(w * h), c));
    return t.EncodeToPNG();
}

// Makes a silent mono 16-bit PCM file: a 44-byte header and 2 zero bytes a frame. 400 frames at
// 8000 a second give 844 bytes and 0.05 s of sound.
std::vector<uint8_t> Wav(int frames, int rate) {
    std::vector<uint8_t> w(44 + static_cast<size_t>(frames) * 2);
    // WAV numbers are little-endian, so the lowest byte goes first whatever the machine's own
    // order.
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) w[at + i] = uint8_t(v >> (8 * i)); };
    auto put16 = [&](size_t at, uint16_t v) { w[at] = uint8_t(v); w[at + 1] = uint8_t(v >> 8); };
    std::memcpy(w.data(), "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 836 for a file of 844.
    put32(4, static_cast<uint32_t>(w.size() - 8));
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    // The format block: 16 bytes long, PCM, one channel, the rate, bytes a second, 2 bytes a frame
    // and 16 bits a sample. Rate, bytes a second and frame size must agree.
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, static_cast<uint32_t>(rate));
    put32(28, static_cast<uint32_t>(rate * 2));
    put16(32, 2);
    put16(34, 16);
    std::memcpy(w.data() + 36, "data", 4);
    put32(40, static_cast<uint32_t>(frames * 2));
    return w;
}

class AssetBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        Player::Reset();
        // Async loads finish after one tick. Tests that hold them back set −1 themselves.
        AsyncLoadOperation::SetAsyncLoadFrames(1);
        // Keeps the errors and drops other log lines. The handler captures this, so TearDown must
        // remove it before the fixture object goes away.
        Debug::SetHandler([this](LogSeverity s, std::string_view t) {
            if (s == LogSeverity::Error) errors.emplace_back(t);
        });
        // Process id and test name in the folder's name keep tests that run at the same time out
        // of each other's files.
        dir = fs::temp_directory_path() / ("vantor_bundle_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        Debug::SetHandler(nullptr);
        AsyncLoadOperation::SetAsyncLoadFrames(1);
        Player::Reset();
        fs::remove_all(dir);
    }
    // Runs a Python script with the temp folder as its working folder; its exit code.
    int Python(const std::string& script) {
        WriteFile(dir / "script.py", Bytes(script));
        // Both output streams go to out.txt, so a traceback can be shown when a test fails. A
        // failed assert in the script makes the result nonzero, and callers compare it with 0.
        return std::system(("cd '" + dir.string() + "' && python3 script.py > out.txt 2>&1").c_str());
    }
    // Reads what the last Python call left behind, so it makes sense only after one.
    std::string PythonOutput() {
        auto b = ReadFile(dir / "out.txt");
        return std::string(b.begin(), b.end());
    }

    // Each call builds a fresh bundle with the same content. One path is written with capitals to
    // test that lookup ignores case.
    std::vector<uint8_t> Sample() {
        AssetBundleBuilder b("sample");
        b.AddTextAsset("Assets/UI/Main.bytes", Bytes("hello"));
        b.AddTexture("assets/ui/atlas.png", Png(8, 4, Color32(1, 2, 3, 255)));
        // No rectangle means the whole image, here 4 × 2. The pivot is the middle of the lower
        // edge, at 32 pixels a unit.
        b.AddSprite("assets/ui/icon.png", Png(4, 2, Color32(9, 8, 7, 255)), {std::nullopt, {0.5f, 0}, 32});
        // This sprite brings no image of its own: it names the atlas and cuts x 2..5, y 1..3 out
        // of its 8 × 4 pixels.
        b.AddSprite("assets/ui/btn.png", "assets/ui/atlas.png", {Rect(2, 1, 3, 2), {0, 1}, 100});
        b.AddAudioClip("assets/audio/click.wav", Wav(400, 8000));
        return b.Build();
    }

    // The test's own folder, made in SetUp and deleted with its content in TearDown.
    fs::path dir;
    // Error lines logged since SetUp, oldest first. Tests clear it before they count.
    std::vector<std::string> errors;
};

}  // namespace

TEST_F(AssetBundleTest, LoadsEachKindByPathOrFileName) {
    auto bundle = AssetBundle::LoadFromMemory(Sample());
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->name(), "sample");
    EXPECT_EQ(bundle->GetAllAssetNames(),
              (std::vector<std::string>{"assets/ui/main.bytes", "assets/ui/atlas.png", "assets/ui/icon.png",
                                        "assets/ui/btn.png", "assets/audio/click.wav"}));

    // Case does not matter for lookup, and the listed paths are in lower case, yet the asset's
    // name keeps the spelling it was added with, without the extension.
    auto text = bundle->LoadAsset<TextAsset>("ASSETS/ui/Main.bytes");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), "hello");
    EXPECT_EQ(text->name(), "Main");
    EXPECT_EQ(bundle->LoadAsset("main"), text);  // by file name, and the same object again
    EXPECT_FALSE(bundle->LoadAsset<Texture2D>("main"));  // not of that type
    EXPECT_FALSE(bundle->LoadAsset("nothing"));
    EXPECT_TRUE(bundle->Contains("Main"));

    auto icon = bundle->LoadAsset<Sprite>("icon");
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->rect(), Rect(0, 0, 4, 2));
    EXPECT_EQ(icon->normalizedPivot(), Vector2(0.5f, 0));
    EXPECT_EQ(icon->pixelsPerUnit(), 32);
    EXPECT_EQ(bundle->LoadAsset<Texture2D>("icon"), icon->texture());  // a sprite's texture sits at its path too
    // Asked without a type, a sprite's path gives the sprite, not the texture below it.
    EXPECT_EQ(bundle->LoadAsset("icon"), icon);

    auto btn = bundle->LoadAsset<Sprite>("btn");
    ASSERT_TRUE(btn);
    // The sprite points to the very texture object that loading the atlas gives, not to a copy.
    EXPECT_EQ(btn->texture(), bundle->LoadAsset<Texture2D>("atlas"));
    EXPECT_EQ(btn->rect(), Rect(2, 1, 3, 2));
    EXPECT_EQ(btn->texture()->GetPixel(0, 0), Color32(1, 2, 3, 255));

    auto clip = bundle->LoadAsset<AudioClip>("assets/audio/click.wav");
    ASSERT_TRUE(clip);
    // 400 frames / 8000 a second = 0.05 s.
    EXPECT_FLOAT_EQ(clip->length(), 0.05f);
    // The wrong type and the unknown name above gave null without logging: a failed lookup is not
    // an error.
    EXPECT_TRUE(errors.empty());
}

TEST_F(AssetBundleTest, TheContainerIsAZipThatOtherToolsRead) {
    auto bytes = Sample();
    EXPECT_EQ(Sample(), bytes);  // the same input builds the same bytes
    WriteFile(dir / "sample.bundle", bytes);
    // testzip reads each entry and returns None when all checksums match.
    ASSERT_EQ(Python(R"(
import json, zipfile
z = zipfile.ZipFile('sample.bundle')
assert z.testzip() is None
m = json.loads(z.read('manifest.json'))
print(m['format'], m['name'], [a['type'] for a in m['assets']])
print(sorted(z.namelist()))
print(z.read('Assets/UI/Main.bytes').decode())
)"), 0) << PythonOutput();
    // Five assets but only four data entries beside the manifest, because the button sprite uses
    // the atlas image. Entries keep the spelling given to the builder, and sorting puts capitals
    // first.
    EXPECT_EQ(PythonOutput(),
              "1 sample ['TextAsset', 'Texture2D', 'Sprite', 'Sprite', 'AudioClip']\n"
              "['Assets/UI/Main.bytes', 'assets/audio/click.wav', 'assets/ui/atlas.png', 'assets/ui/icon.png', "
              "'manifest.json']\n"
              "hello\n");
}

TEST_F(AssetBundleTest, ABundleWrittenByAnotherZipToolLoads) {
    // The first asset has neither "file" nor "name", so its path gives both the entry and the
    // name. The second takes its data from blobs/1 and its name from the manifest.
    ASSERT_EQ(Python(R"(
import json, zipfile
with zipfile.ZipFile('py.bundle', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('manifest.json', json.dumps({'format': 1, 'name': 'py', 'assets': [
        {'path': 'assets/data/a.txt', 'type': 'TextAsset'},
        {'path': 'assets/data/b.txt', 'type': 'TextAsset', 'file': 'blobs/1', 'name': 'Bee'}]}))
    z.writestr('assets/data/a.txt', 'alpha ' * 100)
    z.writestr('blobs/1', 'beta')
)"), 0) << PythonOutput();
    auto bundle = AssetBundle::LoadFromFile((dir / "py.bundle").string());
    ASSERT_TRUE(bundle);
    // "alpha " has 6 characters, times 100 is 600: the compressed entry must come back whole.
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("a")->text().size(), 600u);
    auto b = bundle->LoadAsset<TextAsset>("assets/data/b.txt");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), "beta");
    EXPECT_EQ(b->name(), "Bee");
}

TEST_F(AssetBundleTest, BytesThatAreNoBundleAreRefusedWithAReason) {
    // Each case: the zip's entries as Python literals, and a part of the error line.
    struct Case {
        // Pasted into the script as code, so json.dumps runs in Python. One row nests 100000
        // arrays, which must end in an error line and not exhaust the stack.
        const char* entries;
        const char* why;
    } cases[] = {
        {"{'x.txt': 'x'}", "no manifest"},
        {"{'manifest.json': '{not json'}", "not a JSON object"},
        {"{'manifest.json': '{\"format\": 1, \"assets\": [' + '[' * 100000 + ']' * 100000 + ']}'}", "nests too deep"},
        {"{'manifest.json': json.dumps({'format': 2, 'assets': []})}", "unknown manifest format"},
        {"{'manifest.json': json.dumps({'format': 1})}", "no asset list"},
        {"{'manifest.json': json.dumps({'format': 1, 'assets': [{'path': 'a', 'type': 'Mesh'}]}), 'a': ''}",
         "unknown asset type \"Mesh\""},
        {"{'manifest.json': json.dumps({'format': 1, 'assets': [{'path': 'a', 'type': 'TextAsset'}]})}",
         "the data of a is missing"},
        {"{'manifest.json': json.dumps({'format': 1, 'assets': [{'path': 'a', 'type': 'TextAsset'}, {'path': 'A', "
         "'type': 'TextAsset'}]}), 'a': '', 'A': ''}",
         "listed twice"},
        {"{'manifest.json': json.dumps({'format': 1, 'assets': [{'path': 's', 'type': 'Sprite', 'texture': 'a'}, "
         "{'path': 'a', 'type': 'TextAsset'}]}), 'a': ''}",
         "is not a texture of the bundle"},
        {"{'manifest.json': json.dumps({'format': 1, 'assets': [{'path': 'a', 'type': 'Sprite', 'rect': [1, 2]}]}), "
         "'a': ''}",
         "a rect is not 4 numbers"},
    };
    // One run of Python writes all cases as 0.bundle, 1.bundle and so on. The number ties each
    // file to its row in the loop below.
    std::string script = "import json, zipfile\ncases = [\n";
    for (auto& c : cases) script += std::string("  ") + c.entries + ",\n";
    script += "]\nfor i, entries in enumerate(cases):\n"
              "    with zipfile.ZipFile(f'{i}.bundle', 'w') as z:\n"
              "        for k, v in entries.items(): z.writestr(k, v)\n";
    ASSERT_EQ(Python(script), 0) << PythonOutput();
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Cleared for each case, since a refused bundle must log exactly one line.
        errors.clear();
        EXPECT_FALSE(AssetBundle::LoadFromFile((dir / (std::to_string(i) + ".bundle")).string()));
        // Must stop on failure, as the next line reads errors[0].
        ASSERT_EQ(errors.size(), 1u) << i;
        EXPECT_NE(errors[0].find(cases[i].why), std::string::npos) << errors[0];
    }
    errors.clear();
    // A zip signature followed by junk, no bytes at all and a file that does not exist: each gives
    // null and one error, 3 in total.
    EXPECT_FALSE(AssetBundle::LoadFromMemory(Bytes("PK\x03\x04 not really")));
    EXPECT_FALSE(AssetBundle::LoadFromMemory({}));
    EXPECT_FALSE(AssetBundle::LoadFromFile((dir / "missing.bundle").string()));
    EXPECT_EQ(errors.size(), 3u);
}

TEST_F(AssetBundleTest, BrokenAssetDataGivesNothingButTheRestLoads) {
    AssetBundleBuilder b("broken");
    // The builder takes the bytes without decoding them, so bad data shows up only when the asset
    // is loaded, and the bundle itself still opens.
    b.AddTexture("assets/bad.png", Bytes("not a png"));
    b.AddAudioClip("assets/bad.wav", Bytes("not a wav"));
    b.AddTextAsset("assets/ok.txt", Bytes("ok"));
    auto bundle = AssetBundle::LoadFromMemory(b.Build());
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(bundle->LoadAsset("assets/bad.png"));
    EXPECT_FALSE(bundle->LoadAsset("assets/bad.wav"));
    // One error for each broken asset.
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("ok")->text(), "ok");
}

// An entry whose compressed data breaks off reads short: nothing loads, the bundle
// stays usable, and the entry's handle is closed (the leak check of the sanitizer run
// sees a handle left open).
TEST_F(AssetBundleTest, AnEntryThatReadsShortGivesNothingAndIsClosed) {
    AssetBundleBuilder b("short");
    // Long runs of one letter compress well. The entry has to be deflated, because the byte
    // changed below is meant to be read as the start of a deflate block.
    b.AddTextAsset("assets/long.txt", Bytes(std::string(4096, 'a') + std::string(4096, 'b')));
    b.AddTextAsset("assets/ok.txt", Bytes("ok"));
    auto bytes = b.Build();
    // The local header of the entry, and its data after the name and extra field.
    const std::string name = "assets/long.txt";
    // Looks for the local header: its signature, 30 fixed bytes, then the name. The zip's
    // directory repeats the name but under another signature. The loop's limit keeps both
    // comparisons inside the buffer.
    size_t at = 0;
    for (; at + 30 + name.size() <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, "PK\x03\x04", 4) == 0 &&
            std::memcmp(bytes.data() + at + 30, name.data(), name.size()) == 0)
            break;
    // If the search finds nothing, the position has passed the limit and this fails before any
    // byte is changed.
    ASSERT_LT(at + 30 + name.size(), bytes.size());
    // Bytes 26 and 28 of the header hold the lengths of name and extra field, little-endian in 16
    // bits. The data starts behind both.
    const size_t data = at + 30 + (bytes[at + 26] | bytes[at + 27] << 8) + (bytes[at + 28] | bytes[at + 29] << 8);
    bytes[data] = 0xff;  // a deflate block of the reserved type
    auto bundle = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(bundle);
    // A failed load must fail the same way again and not hand out a half-read asset the next time.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(bundle->LoadAsset("assets/long.txt"));
    EXPECT_FALSE(errors.empty());
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("ok")->text(), "ok");
}

TEST_F(AssetBundleTest, BuilderRefusesWhatWouldNotLoad) {
    AssetBundleBuilder b("x");
    b.AddTextAsset("assets/a.txt", {});
    // Paths that differ only in case count as the same one, since lookup ignores case. The
    // reserved manifest name below is also refused in any spelling.
    EXPECT_THROW(b.AddTextAsset("Assets/A.txt", {}), std::invalid_argument);
    EXPECT_THROW(b.AddTextAsset("", {}), std::invalid_argument);
    EXPECT_THROW(b.AddTextAsset("Manifest.json", {}), std::invalid_argument);
    // Adding accepts the reference. It is checked in Build, when all assets are known.
    b.AddSprite("assets/s.png", "assets/a.txt", {});
    EXPECT_THROW(b.Build(), std::invalid_argument);  // the sprite's texture is a text asset
    // The last extension decides, in any case, so a.png.bytes is text and not a picture.
    EXPECT_EQ(AssetBundleBuilder::TypeForPath("a/B.PNG"), "Texture2D");
    EXPECT_EQ(AssetBundleBuilder::TypeForPath("a.wav"), "AudioClip");
    EXPECT_EQ(AssetBundleBuilder::TypeForPath("a.png.bytes"), "TextAsset");
}

TEST_F(AssetBundleTest, AsyncLoadsFinishOnTheNextFrame) {
    auto bundle = AssetBundle::LoadFromMemory(Sample());
    auto req = bundle->LoadAssetAsync("main", AssetType::Of<TextAsset>());
    ASSERT_TRUE(req);
    // Before a tick the request is neither done nor does it show an asset, even though the bundle
    // is already in memory.
    EXPECT_FALSE(req->isDone());
    EXPECT_FALSE(req->asset());
    Player::Tick(0.1);
    EXPECT_TRUE(req->isDone());
    // The async load ends with the same object that a direct load gives.
    EXPECT_EQ(req->asset(), bundle->LoadAsset("main"));
    EXPECT_EQ(req->progress(), 1.0f);

    auto create = AssetBundle::LoadFromMemoryAsync(Sample());
    EXPECT_FALSE(create->isDone());
    Player::Tick(0.1);
    ASSERT_TRUE(create->isDone());
    ASSERT_TRUE(create->assetBundle());
    EXPECT_TRUE(create->assetBundle()->Contains("btn"));
    // Junk still finishes, with a null bundle, so waiting code must check the result and not just
    // isDone.
    auto bad = AssetBundle::LoadFromMemoryAsync(Bytes("junk"));
    Player::Tick(0.1);
    EXPECT_TRUE(bad->isDone());
    EXPECT_FALSE(bad->assetBundle());
}

TEST_F(AssetBundleTest, HeldLoadsFinishOnlyWhenCompleted) {
    // With −1 no number of frames finishes a load. It waits for Complete or CompleteAsyncLoads.
    AsyncLoadOperation::SetAsyncLoadFrames(-1);
    auto bundle = AssetBundle::LoadFromMemory(Sample());
    auto a = bundle->LoadAssetAsync("main");
    auto b = bundle->LoadAssetAsync("icon", AssetType::Of<Texture2D>());
    auto c = bundle->LoadAssetAsync("nothing");
    Player::RunFrames(5, 0.1);
    EXPECT_FALSE(a->isDone());
    ASSERT_EQ(AsyncLoadOperation::Pending().size(), 3u);
    // Pending lists the requests in the order they were made.
    EXPECT_EQ(AsyncLoadOperation::Pending()[1], b);
    // Finishes this request out of turn and leaves the older one waiting.
    b->Complete();
    EXPECT_TRUE(b->isDone());
    EXPECT_TRUE(std::dynamic_pointer_cast<Texture2D>(b->asset()));
    EXPECT_FALSE(a->isDone());
    AsyncLoadOperation::CompleteAsyncLoads();
    EXPECT_TRUE(a->isDone());
    EXPECT_TRUE(c->isDone());
    // A request for an unknown name also completes, with a null asset.
    EXPECT_FALSE(c->asset());
    EXPECT_TRUE(AsyncLoadOperation::Pending().empty());
}

TEST_F(AssetBundleTest, ARoutineWaitsForALoad) {
    // Adds nothing to Behaviour: it is there to give the coroutine an owner.
    struct Runner : Behaviour {};
    auto runner = GameObject::Create("r")->AddComponent<Runner>();
    auto bundle = AssetBundle::LoadFromMemory(Sample());
    std::shared_ptr<Object> got;
    int frameSeen = -1;
    // The lambda takes parameters instead of captures because captures live in the lambda object,
    // which is gone after this statement, while parameters are kept in the coroutine. The bundle
    // is held by value. got and frameSeen refer to locals that outlive the tick.
    runner->StartCoroutine([](std::shared_ptr<AssetBundle> bundle, std::shared_ptr<Object>& got, int& frameSeen) -> Routine {
        auto req = bundle->LoadAssetAsync("click");
        co_await req;
        got = req->asset();
        frameSeen = static_cast<int>(Time::frameCount());
    }(bundle, got, frameSeen));
    Player::Tick(0.1);
    EXPECT_TRUE(std::dynamic_pointer_cast<AudioClip>(got));
    // The routine goes on in the same frame that finishes the load. A value of −1 would mean it
    // never got past the wait.
    EXPECT_EQ(frameSeen, 1);
}

TEST_F(AssetBundleTest, UnloadKeepsLoadedAssetsUnlessAskedToDestroyThem) {
    auto bundle = AssetBundle::LoadFromMemory(Sample());
    auto text = bundle->LoadAsset<TextAsset>("main");
    // Holds the next request open so that the bundle can be unloaded under it.
    AsyncLoadOperation::SetAsyncLoadFrames(-1);
    auto pending = bundle->LoadAssetAsync("icon");
    bundle->Unload(false);
    EXPECT_TRUE(bundle->isUnloaded());
    EXPECT_TRUE(bundle->IsDestroyed());
    EXPECT_FALSE(text->IsDestroyed());
    EXPECT_EQ(text->text(), "hello");
    EXPECT_FALSE(bundle->Contains("main"));
    errors.clear();
    // On an unloaded bundle both kinds of load return null, the async one without even a request,
    // and each logs an error.
    EXPECT_FALSE(bundle->LoadAsset("main"));
    EXPECT_FALSE(bundle->LoadAssetAsync("main"));
    EXPECT_EQ(errors.size(), 2u);
    pending->Complete();
    EXPECT_FALSE(pending->asset());  // the bundle went away before the load ran

    auto second = AssetBundle::LoadFromMemory(Sample());
    auto clip = second->LoadAsset("click");
    // With true, the assets already handed out are destroyed too. The pointer kept here stays
    // valid, so the clip can still be asked about it.
    second->Unload(true);
    EXPECT_TRUE(clip->IsDestroyed());
}
