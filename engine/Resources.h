// The app's built-in resources: a read-only folder shipped with the build. A path names a
// file without its extension ("ver", "UI/StartupUI", "UI/loading_bg"); text files
// (.txt .json .bytes) load as text assets, .png files as textures.
#pragma once

#include <memory>
#include <string>

#include "engine/Assets.h"

namespace Engine {

class Resources {
public:
    static void SetRoot(std::string folder);
    static const std::string& Root();
    // The asset at `path`, or null when there is none.
    static std::shared_ptr<Asset> Load(const std::string& path);
    static std::shared_ptr<TextAsset> LoadText(const std::string& path);
    static std::shared_ptr<Texture2D> LoadTexture(const std::string& path);
};

}  // namespace Engine
