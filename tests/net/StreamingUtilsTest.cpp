/*
 * Checks how files packaged with the app are addressed and loaded, from a plain folder and from
 * inside an Android archive. The platform and the packaged folder together decide the address, and
 * both blocking and asynchronous loads read through it. A missing file gives an empty optional and
 * a logged address. The platform is global state, so a test that needs another one restarts the
 * engine before setting the folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "net/StreamingUtils.h"
#include "support/WebFixture.h"

using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Kandu::Utils::StreamingUtils;

class StreamingUtilsTest : public VantorTest::WebFixture {
protected:
    // The engine is reset first so that Start takes effect with the new platform.
    void RestartAs(Platform p) {
        VantorEngine::ResetForTests();
        VantorEngine::Start(p, true);
    }
};

TEST_F(StreamingUtilsTest, AddressesPerPlatform) {
    struct Case {
        Platform platform;
        std::string folder, expected;
    } cases[] = {
        {Platform::Editor, "/app/sa", "file:///app/sa/a.txt"},
        {Platform::Editor, "file:///app/sa", "file:///app/sa/a.txt"},
        {Platform::Android, "/data/app.apk!/assets", "jar:file:///data/app.apk!/assets/a.txt"},
        {Platform::Android, "jar:file:///data/app.apk!/assets", "jar:file:///data/app.apk!/assets/a.txt"},
    };
    for (auto& c : cases) {
        RestartAs(c.platform);
        Engine::Application::SetPackagedFolder(c.folder);
        EXPECT_EQ(StreamingUtils::StreamingPath("a.txt"), c.folder + "/a.txt");
        EXPECT_EQ(StreamingUtils::StreamingURL("a.txt"), c.expected);
    }
}

TEST_F(StreamingUtilsTest, BlockingAndAsynchronousLoads) {
    WriteText(tmp / "streaming/init.res.ver", R"({"crc":7})");
    EXPECT_EQ(StreamingUtils::GetText("init.res.ver"), R"({"crc":7})");
    auto bytes = StreamingUtils::GetBytes("init.res.ver");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 9u);
    EXPECT_EQ(StreamingUtils::GetText("absent"), std::nullopt);
    EXPECT_TRUE(log.Contains("Miss resource : file://" + (tmp / "streaming/absent").string()));

    std::vector<std::string> got;
    StreamingUtils::LoadText("init.res.ver", [&](auto t) { got.push_back(t.value_or("<null>")); });
    StreamingUtils::LoadBytes("absent", [&](auto b) { got.push_back(b ? "bytes" : "<null>"); });
    // An exception from a callback is caught and logged with the file's name, so it does not stop
    // the other loads.
    StreamingUtils::LoadBytes("init.res.ver", [](auto) { throw std::runtime_error("boom"); });
    // The throwing callback adds nothing to `got`, so the wait also looks for its log line.
    ASSERT_TRUE(RunUntil([&] { return got.size() == 2 && log.Contains("StreamingUtils.LoadBytes() Callback Error : init.res.ver"); }));
    EXPECT_EQ(got, (std::vector<std::string>{R"({"crc":7})", "<null>"}));
}

TEST_F(StreamingUtilsTest, OnAndroidThePackagedFolderIsInsideTheArchive) {
    const auto apk = tmp / "app.apk";
    // The archive holds a small text entry and a compressed one of 1,024,000 bytes, in which the
    // values 0 to 255 repeat.
    const std::string cmd = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED); "
                            "z.writestr('assets/ui_init.res.ver','{\\\"crc\\\":9}'); z.writestr('assets/big.bin', bytes(range(256))*4000); z.close()\" " +
                            apk.string();
    // Without the archive the loads below would fail for the wrong reason, so the test stops here.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    RestartAs(Platform::Android);
    // The part before "!" is the archive file and the part after it the folder inside, so a name
    // resolves to an entry under assets/.
    Engine::Application::SetPackagedFolder(apk.string() + "!/assets");
    EXPECT_EQ(StreamingUtils::GetText("ui_init.res.ver"), R"({"crc":9})");
    auto big = StreamingUtils::GetBytes("big.bin");
    ASSERT_TRUE(big);
    ASSERT_EQ(big->size(), 256u * 4000u);
    // Index 257 lies in the second run of 256 values, so its byte is 257 - 256 = 1.
    EXPECT_EQ((*big)[257], 1);
    EXPECT_EQ(StreamingUtils::GetBytes("absent.bin"), std::nullopt);
    EXPECT_TRUE(log.Contains("Miss resource : jar:file://" + apk.string() + "!/assets/absent.bin"));

    std::optional<std::string> got;
    bool called = false;
    StreamingUtils::LoadText("ui_init.res.ver", [&](auto t) { called = true; got = t; });
    ASSERT_TRUE(RunUntil([&] { return called; }));
    EXPECT_EQ(got, R"({"crc":9})");
}
