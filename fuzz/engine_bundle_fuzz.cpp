// Bundle bytes, PNG and WAV decoding over arbitrary input: no crash, no hang.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/AssetBundle.h"
#include "engine/Assets.h"
#include "engine/Debug.h"

// Feeds the same bytes to each decoder on its own. Results are dropped, since only a crash or a
// hang counts, and rejected input also returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static initialiser runs once per process, so the silent log handler is installed before
    // the first input.
    static bool quiet = [] {
        Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
        return true;
    }();
    (void)quiet;
    std::span<const uint8_t> bytes(data, size);
    (void)Engine::Texture2D::FromPNG("f", bytes);
    (void)Engine::AudioClip::FromWav("f", bytes);
    if (auto bundle = Engine::AssetBundle::LoadFromMemory(std::vector<uint8_t>(data, data + size))) {
        // Loading each listed asset also exercises the decoding behind LoadAsset.
        for (const auto& name : bundle->GetAllAssetNames()) (void)bundle->LoadAsset(name);
        bundle->Unload(true);
    }
    return 0;
}
