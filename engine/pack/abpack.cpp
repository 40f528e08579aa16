// abpack: packs a folder into an asset bundle.
//
//   abpack <folder> -o <bundle> [--name <name>] [--prefix <path prefix>]
//
// Every file under the folder becomes an asset at <prefix><relative path> (prefix
// "assets/" by default), typed by its extension (.png Texture2D, .wav AudioClip, else
// TextAsset), in byte order of the relative paths. An optional "bundle.json" at the top
// of the folder names the bundle and changes assets:
//
//   {"name": "ui",
//    "assets": {"ui/icon.png":  {"type": "Sprite", "pivot": [0.5, 0], "pixelsPerUnit": 64},
//               "ui/atlas.png": {"mipmaps": true},
//               "ui/btn.png":   {"type": "Sprite", "texture": "ui/atlas.png", "rect": [0, 0, 16, 16]}}}
//
// A sprite with a "texture" needs no file of its own.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>

#include <nlohmann/json.hpp>

#include "engine/AssetBundleBuilder.h"

namespace fs = std::filesystem;
using Engine::AssetBundleBuilder;

namespace {

std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

AssetBundleBuilder::SpriteOptions SpriteOptionsOf(const nlohmann::json& j) {
    AssetBundleBuilder::SpriteOptions o;
    if (j.contains("rect")) {
        auto& r = j.at("rect");
        if (!r.is_array() || r.size() != 4) throw std::runtime_error("a rect is not 4 numbers");
        o.rect = Engine::Rect(r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>());
    }
    if (j.contains("pivot")) {
        auto& p = j.at("pivot");
        if (!p.is_array() || p.size() != 2) throw std::runtime_error("a pivot is not 2 numbers");
        o.pivot = Engine::Vector2(p[0].get<float>(), p[1].get<float>());
    }
    if (j.contains("pixelsPerUnit")) o.pixelsPerUnit = j.at("pixelsPerUnit").get<float>();
    return o;
}

int Pack(const fs::path& folder, const fs::path& output, std::string name, const std::string& prefix) {
    if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is not a folder");
    nlohmann::json settings = nlohmann::json::object();
    if (fs::exists(folder / "bundle.json")) {
        auto bytes = ReadFile(folder / "bundle.json");
        settings = nlohmann::json::parse(bytes.begin(), bytes.end());
        if (!settings.is_object()) throw std::runtime_error("bundle.json is not a JSON object");
    }
    if (name.empty()) name = settings.value("name", folder.filename().string());
    const nlohmann::json assets = settings.value("assets", nlohmann::json::object());

    std::vector<std::string> files;
    for (auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), folder).generic_string();
        if (rel == "bundle.json" || e.path().filename().string().starts_with(".")) continue;
        files.push_back(rel);
    }
    // Sprites that draw on another texture have no file of their own.
    for (auto& [rel, j] : assets.items())
        if (j.contains("texture") && std::find(files.begin(), files.end(), rel) == files.end()) files.push_back(rel);
    std::sort(files.begin(), files.end());

    AssetBundleBuilder builder(name);
    for (auto& rel : files) {
        const std::string path = prefix + rel;
        const nlohmann::json j = assets.contains(rel) ? assets.at(rel) : nlohmann::json::object();
        const std::string type = j.value("type", std::string(AssetBundleBuilder::TypeForPath(rel)));
        if (type == "Sprite") {
            if (j.contains("texture")) builder.AddSprite(path, prefix + j.at("texture").get<std::string>(), SpriteOptionsOf(j));
            else builder.AddSprite(path, ReadFile(folder / rel), SpriteOptionsOf(j));
        } else if (type == "Texture2D") {
            builder.AddTexture(path, ReadFile(folder / rel), j.value("mipmaps", false));
        } else if (type == "AudioClip") {
            builder.AddAudioClip(path, ReadFile(folder / rel));
        } else if (type == "TextAsset") {
            builder.AddTextAsset(path, ReadFile(folder / rel));
        } else {
            throw std::runtime_error("unknown asset type \"" + type + "\" of " + rel);
        }
    }
    auto bytes = builder.Build();
    if (output.has_parent_path()) fs::create_directories(output.parent_path());
    const fs::path temp = output.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, output);
    std::cout << "abpack: " << builder.Count() << " assets in " << name << " -> " << output.string() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Packs a folder into an asset bundle"};
    std::string folder, output, name, prefix = "assets/";
    app.add_option("folder", folder, "Folder to pack")->required();
    app.add_option("-o,--output", output, "Bundle file to write")->required();
    app.add_option("--name", name, "Bundle name (bundle.json's name, else the folder's name)");
    app.add_option("--prefix", prefix, "Prefix of every asset path");
    CLI11_PARSE(app, argc, argv);
    try {
        return Pack(folder, output, name, prefix);
    } catch (const std::exception& e) {
        std::cerr << "abpack: " << e.what() << "\n";
        return 1;
    }
}
