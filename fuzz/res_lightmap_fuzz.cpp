// A stored lightmap asset with whatever fields its bytes give (texture lists of any
// lengths, any indices, item names), applied to a scene that already has lightmaps and
// put back on a loaded object tree. No crash, no read past a list, no index overflow.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Lightmap.h"
#include "engine/Object.h"
#include "engine/Player.h"
#include "lite/Log.h"
#include "res/LightmapAsset.h"

namespace {

using Vantor::Kandu::Res::LightmapAsset;
using Vantor::Kandu::Res::LightmapItemData;

std::shared_ptr<Engine::Texture2D> Tex(FuzzedDataProvider& in) {
    if (!in.ConsumeBool()) return nullptr;
    return std::make_shared<Engine::Texture2D>(1, 1);
}

std::vector<std::shared_ptr<Engine::Texture2D>> Textures(FuzzedDataProvider& in) {
    std::vector<std::shared_ptr<Engine::Texture2D>> list(in.ConsumeIntegralInRange<size_t>(0, 6));
    for (auto& t : list) t = Tex(in);
    return list;
}

// Names from a small set, so that items and objects meet.
std::string Name(FuzzedDataProvider& in) {
    static const char* const names[] = {"a", "b", "", "a,b", "house"};
    return names[in.ConsumeIntegralInRange<size_t>(0, 4)];
}

Engine::Vector4 Offset(FuzzedDataProvider& in) {
    return Engine::Vector4(in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                           in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    Engine::Debug::SetHandler([](Engine::LogSeverity, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Engine::LightmapSettings::Reset();
    std::vector<std::shared_ptr<Engine::LightmapData>> scene(in.ConsumeIntegralInRange<size_t>(0, 4));
    for (auto& m : scene) {
        m = std::make_shared<Engine::LightmapData>();
        m->lightmapColor = Tex(in);
    }
    Engine::LightmapSettings::setLightmaps(scene);

    LightmapAsset asset;
    asset.LightmapCount = in.ConsumeIntegral<int32_t>();
    asset.LightmapLight = Textures(in);
    asset.LightmapDir = Textures(in);
    asset.LightmapsMode = in.ConsumeIntegral<int32_t>();
    asset.startLightmapIndex = in.ConsumeIntegral<int32_t>();
    asset.LightmapItems.resize(in.ConsumeIntegralInRange<size_t>(0, 6));
    for (auto& item : asset.LightmapItems) {
        item.Name = Name(in);
        item.SubName = Name(in);
        item.LightmapIndex = in.ConsumeIntegral<int32_t>();
        item.LightmapScaleOffset = Offset(in);
        item.RealtimeLightmapIndex = in.ConsumeIntegral<int32_t>();
        item.RealtimeLightmapScaleOffset = Offset(in);
    }

    auto root = Engine::GameObject::Create(Name(in));
    for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 4); n > 0; --n) {
        auto child = Engine::GameObject::Create(Name(in));
        child->SetParent(root);
        auto r = child->AddComponent<Engine::Renderer>();
        r->lightmapIndex = in.ConsumeIntegral<int32_t>();
        r->realtimeLightmapIndex = in.ConsumeIntegral<int32_t>();
    }

    // Either straight from its stored fields, or applied first (with the lookup table).
    if (in.ConsumeBool()) asset.RecoverLightmapData(Name(in), root);
    for (int applies = in.ConsumeIntegralInRange<int>(0, 2); applies > 0; --applies) {
        const size_t before = Engine::LightmapSettings::lightmaps().size();
        asset.ApplyToCurrentScene();
        if (Engine::LightmapSettings::lightmaps().size() != before + asset.LightmapLight.size()) __builtin_trap();
        asset.RecoverLightmapData(Name(in), root);
    }
    Engine::Object::DestroyImmediate(root);
    Engine::Player::Reset();
    Engine::LightmapSettings::Reset();
    return 0;
}
