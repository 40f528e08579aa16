// Shared set-up of the resource tests: a fresh engine and core, the bundles packed at
// build time, and small asset makers.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/AssetBundleBuilder.h"
#include "engine/Assets.h"
#include "engine/Lightmap.h"
#include "res/ABBus.h"
#include "support/EngineFixture.h"

namespace ResTest {

inline std::shared_ptr<Engine::AssetBundle> PackedBundle(const std::string& name) {
    return Engine::AssetBundle::LoadFromFile(std::string(RES_TEST_BUNDLES) + "/" + name + ".bundle");
}

inline std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

inline std::vector<uint8_t> Png(int w, int h, Engine::Color32 c) {
    Engine::Texture2D t(w, h);
    t.SetPixels32(std::vector<Engine::Color32>(static_cast<size_t>(w * h), c));
    return t.EncodeToPNG();
}

// Creates the parent folders first, because an ofstream does not make them: a path like
// root/ui/Icon.png can then be written below an empty folder. A file already there is overwritten.
inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

class ResFixture : public VantorTest::EngineFixture {
protected:
    // The bus, the lightmap settings and the async frame count are static and outlive a test, so
    // they are reset on both sides of it. One test sets the frame count to -1, which would
    // otherwise leak into the next.
    void SetUp() override {
        EngineFixture::SetUp();
        Vantor::Kandu::Res::ABBus::ResetForTests();
        Engine::LightmapSettings::Reset();
        Engine::AsyncLoadOperation::SetAsyncLoadFrames(1);
    }
    void TearDown() override {
        Vantor::Kandu::Res::ABBus::ResetForTests();
        Engine::LightmapSettings::Reset();
        Engine::AsyncLoadOperation::SetAsyncLoadFrames(1);
        EngineFixture::TearDown();
    }
    // A folder of its own under the temp folder, removed after the test.
    std::filesystem::path TempDir() {
        // Made on the first call, then reused. The process id and the test name keep parallel runs
        // apart, and the removal clears what an earlier process with the same id left behind.
        if (temp_.empty()) {
            temp_ = std::filesystem::temp_directory_path() /
                    ("vantor_res_" + std::to_string(::getpid()) + "_" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::remove_all(temp_);
            std::filesystem::create_directories(temp_);
        }
        return temp_;
    }
    // Runs after TearDown, so the files are there until the test is fully taken down.
    ~ResFixture() override {
        if (!temp_.empty()) std::filesystem::remove_all(temp_);
    }

private:
    std::filesystem::path temp_;
};

}  // namespace ResTest
