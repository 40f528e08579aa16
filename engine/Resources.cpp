/*
 * Loads assets from files below one root folder. Load checks the path, tries the known extensions
 * in turn and turns the first file that opens into an asset; the typed loaders cast that result
 * and give null for another kind. Nothing is cached, so each call reads the file again.
 */
#include "engine/Resources.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace Engine {

namespace {
std::string& RootFolder() {
    static std::string root;
    return root;
}

bool ReadAll(const std::filesystem::path& p, std::vector<uint8_t>& out) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Compares whole path parts: "a/../b" is refused, "a..b" passes.
bool SafeRelative(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    for (const auto& part : std::filesystem::path(path))
        if (part == "..") return false;
    return true;
}
}  // namespace

void Resources::SetRoot(std::string folder) { RootFolder() = std::move(folder); }
const std::string& Resources::Root() { return RootFolder(); }

std::shared_ptr<Asset> Resources::Load(const std::string& path) {
    if (RootFolder().empty() || !SafeRelative(path)) return nullptr;
    std::filesystem::path base = std::filesystem::path(RootFolder()) / path;
    std::string name = base.filename().string();
    std::vector<uint8_t> bytes;
    // The order decides between files of one name: ver.txt wins over ver.json. The extension is
    // appended, so "v1.2" becomes "v1.2.txt" and keeps its dot.
    for (const char* ext : {".txt", ".json", ".bytes"}) {
        if (ReadAll(base.string() + ext, bytes)) return std::make_shared<TextAsset>(name, std::move(bytes));
    }
    if (ReadAll(base.string() + ".png", bytes)) return Texture2D::FromPNG(name, bytes);
    return nullptr;
}

std::shared_ptr<TextAsset> Resources::LoadText(const std::string& path) {
    return std::dynamic_pointer_cast<TextAsset>(Load(path));
}

// Null also when a text file has the same name, since Load stops there before trying .png.
std::shared_ptr<Texture2D> Resources::LoadTexture(const std::string& path) {
    return std::dynamic_pointer_cast<Texture2D>(Load(path));
}

}  // namespace Engine
