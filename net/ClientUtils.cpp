/*
 * Gives access to files under the client data path, to preferences, and to small per-module string
 * stores kept in the preferences. File calls resolve the name to a full path first and report
 * failure through their result instead of a file system exception. A module's store is parsed from
 * its preference on first use, then served from memory, and every change writes the whole object
 * back. The asynchronous loads go through UrlLoad and differ in how they take the value out of the
 * finished request.
 */
#include "net/ClientUtils.h"

#include <filesystem>
#include <map>

#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "lite/FileIO.h"
#include "lite/JsonText.h"
#include "lite/Utf16.h"
#include "core/LocalFiles.h"
#include "net/WebRequestWrapper.h"
#include "net/UrlLoad.h"

namespace fs = std::filesystem;

namespace Vantor::Kandu::Utils {

using Net::WebRequest;
using Res::Load::WebRequestWrapper;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

namespace {

// The transparent comparator std::less<> lets find take a string_view without building a string.
// Map nodes do not move on insertion, so references handed out by ModuleObject survive the loading
// of other modules.
std::map<std::string, nlohmann::ordered_json, std::less<>>& DataObjs() {
    static std::map<std::string, nlohmann::ordered_json, std::less<>> objs;
    return objs;
}

// Reads the preference only on a module's first use. A later change made to it by other means goes
// unseen, and the next SetString overwrites it.
nlohmann::ordered_json& ModuleObject(std::string_view module) {
    auto& objs = DataObjs();
    if (auto it = objs.find(module); it != objs.end()) return it->second;
    const std::string key = "data_" + std::string(module);
    // Stays an empty object when the preference is absent, empty or not a JSON object, so callers
    // can index the result without checking its type.
    nlohmann::ordered_json obj = nlohmann::ordered_json::object();
    if (auto text = Engine::Preferences::GetString(key); text && !text->empty()) {
        auto parsed = Vantor::Json::Parse<nlohmann::ordered_json>(*text);
        if (!parsed.is_discarded() && parsed.is_object()) obj = std::move(parsed);
        else Log::Error("Preference " + key + " is not a JSON object; it is replaced on the next write");
    }
    return objs.emplace(std::string(module), std::move(obj)).first->second;
}

// Drops a leading UTF-8 byte order mark, which would otherwise become part of the text's first
// word or key.
std::string TextOf(std::span<const uint8_t> bytes) {
    std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (s.starts_with("\xEF\xBB\xBF")) s.remove_prefix(3);
    return Vantor::Text::ToValidUtf8(s);
}

bool Write(const std::string& path, std::span<const uint8_t> data, const char* errorText) {
    try {
        Vantor::Utils::FileIO::WriteFile(path, data);
        return true;
    } catch (...) {
        Log::ErrorCurrent(errorText + path);
        return false;
    }
}

}  // namespace

std::string ClientUtils::ClientDataPath(std::string_view filename) { return Net::LocalFiles::DataPath(filename); }

bool ClientUtils::ExistFile(std::string_view filename) {
    // Passing an error_code selects the overload that does not throw, so a path that cannot be
    // examined simply counts as not existing.
    std::error_code ec;
    return fs::is_regular_file(ClientDataPath(filename), ec);
}

bool ClientUtils::ExistDirectory(std::string_view filename) {
    std::error_code ec;
    return fs::is_directory(ClientDataPath(filename), ec);
}

bool ClientUtils::CreateDirectory(std::string_view path) {
    const std::string full = ClientDataPath(path);
    if (Log::DebugEnabled()) Log::Debug("Create directory : " + full);
    std::error_code ec;
    fs::create_directories(full, ec);
    // The return value of create_directories is no use here, since it is false for a directory
    // that already exists. ec is tested first because is_directory overwrites it.
    if (ec || !fs::is_directory(full, ec)) {
        Log::Error("Create directory error : " + std::string(path), Vantor::Sys::IOException(ec.message()));
        return false;
    }
    return true;
}

bool ClientUtils::DeleteDirectory(std::string_view path) {
    const std::string full = ClientDataPath(path);
    if (Log::DebugEnabled()) Log::Debug("Delete directory : " + full);
    std::error_code ec;
    // Nothing to delete counts as success; so does a plain file of that name, which is left in
    // place.
    if (!fs::is_directory(full, ec)) return true;
    fs::remove_all(full, ec);
    if (ec) {
        Log::Error("Delete directory error : " + std::string(path), Vantor::Sys::IOException(ec.message()));
        return false;
    }
    return true;
}

bool ClientUtils::Delete(std::string_view filename) {
    const std::string full = ClientDataPath(filename);
    if (Log::DebugEnabled()) Log::Debug("[Delete]" + full);
    std::error_code ec;
    if (!fs::exists(full, ec)) return true;
    // Directories are turned away first, because fs::remove would delete an empty one. That test
    // leaves ec clear, which is why the log then falls back to "not a file".
    if (fs::is_directory(full, ec) || !fs::remove(full, ec) || ec) {
        Log::Error("Delete file error : " + full, Vantor::Sys::IOException(ec ? ec.message() : "not a file"));
        return false;
    }
    return true;
}

std::optional<std::string> ClientUtils::ReadTextFile(std::string_view filename) {
    const std::string full = ClientDataPath(filename);
    if (Log::DebugEnabled()) Log::Debug("[Read]" + full);
    auto bytes = Vantor::Utils::FileIO::ReadFile(full);
    // A failed read stays distinct from an empty file, which gives an empty string.
    if (!bytes) return std::nullopt;
    return TextOf(*bytes);
}

std::optional<std::vector<uint8_t>> ClientUtils::ReadFile(std::string_view filename) {
    const std::string full = ClientDataPath(filename);
    if (Log::DebugEnabled()) Log::Debug("[Read]" + full);
    return Vantor::Utils::FileIO::ReadFile(full);
}

bool ClientUtils::WriteTextFile(std::string_view filename, std::string_view text) {
    const std::string full = ClientDataPath(filename);
    // The logged size comes from Utf16Length, while the write passes the byte count, so the two
    // can differ for text beyond ASCII.
    if (Log::DebugEnabled()) Log::Debug("[Write]" + full + " size : " + std::to_string(Vantor::Text::Utf16Length(text)));
    return Write(full, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                 "Write text file error : ");
}

bool ClientUtils::WriteFile(std::string_view filename, std::span<const uint8_t> data) {
    const std::string full = ClientDataPath(filename);
    if (Log::DebugEnabled()) Log::Debug("[Write]" + full + " size : " + std::to_string(data.size()));
    return Write(full, data, "Write file error : ");
}

std::optional<std::string> ClientUtils::ReadPrefs(std::string_view key) { return Engine::Preferences::GetString(key); }

void ClientUtils::WritePrefs(std::string_view key, std::string_view text) {
    Engine::Preferences::SetString(key, text);
    Engine::Preferences::Save();
}

std::optional<std::string> ClientUtils::GetString(std::string_view module, std::string_view key) {
    const auto& obj = ModuleObject(module);
    auto it = obj.find(key);
    // A JSON null reads as missing, which is how a value removed through SetString looks: its key
    // remains in the object.
    if (it == obj.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    // Values of other types come back as JSON text, so 5 gives "5" and true gives "true".
    // SetString stores only strings and nulls, so these come from the preference's earlier
    // content.
    return it->dump();
}

void ClientUtils::SetString(std::string_view module, std::string_view key, std::optional<std::string_view> value) {
    auto& obj = ModuleObject(module);
    if (value) obj[std::string(key)] = std::string(*value);
    else obj[std::string(key)] = nullptr;
    // The key must match the one ModuleObject reads. The text has to be valid UTF-8, since dump
    // throws on anything else by default.
    WritePrefs("data_" + std::string(module), obj.dump());
}

void ClientUtils::LoadText(std::string_view filename, TextCallback callback, ProgressHandler handler) {
    UrlLoad::LoadAsync(Net::LocalFiles::DataURL(filename), filename, std::move(callback), std::move(handler),
                       "GetText Callback Error : ",
                       [](WebRequest& r) { return std::optional<std::string>(r.text()); });
}

void ClientUtils::LoadBytes(std::string_view filename, BytesCallback callback, ProgressHandler handler) {
    UrlLoad::LoadAsync(Net::LocalFiles::DataURL(filename), filename, std::move(callback), std::move(handler),
                       "GetBytes Callback Error : ",
                       [](WebRequest& r) { return std::optional<std::vector<uint8_t>>(r.TakeData()); });
}

// Empties the memory copy only; the preferences stay, and the next access parses them again.
void ClientUtils::ResetForTests() { DataObjs().clear(); }

}  // namespace Vantor::Kandu::Utils
