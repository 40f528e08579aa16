/*
 * Keeps the data and packaged folder paths and a JSON store of preferences. One mutex guards all
 * of it, and the helpers named Locked expect the caller to hold it already. Paths are worked out
 * on first use, and the preference file is read by the first call that needs it. Setting and
 * deleting change memory only; Save writes the whole store to disk, while Reload or a new data
 * folder drops what was not saved.
 */
#include "engine/Application.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/Debug.h"
#include "engine/OutsideJson.h"

namespace fs = std::filesystem;

namespace Engine {

namespace {

std::mutex g_lock;
std::optional<std::string> g_dataPath;
std::optional<std::string> g_streamingPath;

// An empty variable counts as unset. The fallback is placed under the working directory, so in
// /srv/game "persistent" gives /srv/game/persistent; if that directory cannot be found, "." stands
// in.
std::string FromEnvOr(const char* name, const char* fallback) {
    if (const char* v = std::getenv(name); v && *v) return v;
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    return ((ec ? fs::path(".") : cwd) / fallback).string();
}

std::string DataPathLocked() {
    if (!g_dataPath) g_dataPath = FromEnvOr("VANTOR_DATA_PATH", "persistent");
    return *g_dataPath;
}

// The preference store. `loaded` is false until the file has been read.
struct Prefs {
    bool loaded = false;
    nlohmann::json values = nlohmann::json::object();
};
Prefs g_prefs;

fs::path PrefsFile() { return fs::path(DataPathLocked()) / Preferences::FileName; }

void LoadLocked() {
    if (g_prefs.loaded) return;
    // Set before reading, so a missing or unreadable file leaves an empty store and is not tried
    // again until the store is reset.
    g_prefs.loaded = true;
    g_prefs.values = nlohmann::json::object();
    const fs::path file = PrefsFile();
    std::error_code ec;
    if (!fs::exists(file, ec)) return;
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto parsed = OutsideJson::Parse(ss.str());
    if (in.bad() || parsed.is_discarded() || !parsed.is_object()) {
        // Moved aside because the next Save would otherwise replace the unreadable file with the
        // new store.
        fs::path bad = file;
        bad += ".bad";
        fs::rename(file, bad, ec);
        Debug::LogError("Preferences: cannot read " + file.string() + ", kept aside as " + bad.string());
        return;
    }
    g_prefs.values = std::move(parsed);
}

bool WriteAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0) {
            // A signal came before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part: if 60 of 100 bytes go out, the next round asks for the other
        // 40.
        off += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string Application::dataFolder() {
    std::lock_guard<std::mutex> g(g_lock);
    return DataPathLocked();
}

std::string Application::packagedFolder() {
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_streamingPath) g_streamingPath = FromEnvOr("VANTOR_STREAMING_PATH", "StreamingAssets");
    return *g_streamingPath;
}

void Application::SetDataFolder(std::string path) {
    std::lock_guard<std::mutex> g(g_lock);
    g_dataPath = std::move(path);
    // Back to unloaded, so the next access reads the new folder's file instead of carrying the old
    // folder's values into it.
    g_prefs = Prefs{};
}

void Application::SetPackagedFolder(std::string path) {
    std::lock_guard<std::mutex> g(g_lock);
    g_streamingPath = std::move(path);
}

bool Preferences::HasKey(std::string_view key) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    return g_prefs.values.contains(key);
}

void Preferences::DeleteKey(std::string_view key) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    auto it = g_prefs.values.find(key);
    if (it != g_prefs.values.end()) g_prefs.values.erase(it);
}

void Preferences::DeleteAll() {
    std::lock_guard<std::mutex> g(g_lock);
    // Marks the store as loaded; without it the next access would read the file and bring the
    // deleted keys back.
    LoadLocked();
    g_prefs.values = nlohmann::json::object();
}

std::optional<std::string> Preferences::GetString(std::string_view key) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    auto it = g_prefs.values.find(key);
    // A value of another type counts as missing, so a key last set with SetInt gives nothing here.
    if (it == g_prefs.values.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) {
    // No lock is taken here: the other overload takes it, and the mutex cannot be locked twice by
    // one thread.
    auto v = GetString(key);
    return v ? *v : std::string(defaultValue);
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    g_prefs.values[std::string(key)] = std::string(value);
}

int32_t Preferences::GetInt(std::string_view key, int32_t defaultValue) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    auto it = g_prefs.values.find(key);
    // A number stored with a fraction part, even 2.0, is not an integer to the JSON library and
    // gives the default.
    if (it == g_prefs.values.end() || !it->is_number_integer()) return defaultValue;
    return it->get<int32_t>();
}

void Preferences::SetInt(std::string_view key, int32_t value) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    g_prefs.values[std::string(key)] = value;
}

float Preferences::GetFloat(std::string_view key, float defaultValue) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    auto it = g_prefs.values.find(key);
    // Integers pass too, so a 3 stored by SetInt reads as 3.0.
    if (it == g_prefs.values.end() || !it->is_number()) return defaultValue;
    // A number a float cannot hold (the file may have been edited) is as good as none.
    const double d = it->get<double>();
    // The largest float is about 3.4e38, so 1e39 gives the default; the test comes before the
    // cast, which is undefined for such a value.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return defaultValue;
    return static_cast<float>(d);
}

void Preferences::SetFloat(std::string_view key, float value) {
    std::lock_guard<std::mutex> g(g_lock);
    LoadLocked();
    g_prefs.values[std::string(key)] = value;
}

bool Preferences::Save() {
    std::lock_guard<std::mutex> g(g_lock);
    // Saving before any other access must read the file first, or an empty store would replace it.
    LoadLocked();
    const fs::path file = PrefsFile();
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    // The text goes to a neighbour file first, so a failed write leaves the old preferences whole,
    // and the rename stays within one folder.
    fs::path tmp = file;
    tmp += ".tmp";
    const std::string text = g_prefs.values.dump();
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The data is flushed to disk before the rename, so the real name is not given to a file whose
    // contents may still be lost.
    bool ok = fd >= 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    // Copied at once, since close may change errno.
    int err = errno;
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    if (ok) {
        fs::rename(tmp, file, ec);
        ok = !ec;
        if (ec) err = ec.value();
    }
    if (!ok) {
        fs::remove(tmp, ec);
        Debug::LogError("Preferences: cannot write " + file.string() + ": " + std::strerror(err));
    }
    return ok;
}

void Preferences::Reload() {
    std::lock_guard<std::mutex> g(g_lock);
    g_prefs = Prefs{};
}

}  // namespace Engine
