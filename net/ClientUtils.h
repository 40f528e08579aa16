// Device storage: files under the persistent data folder, the key/value preference
// store, one JSON object of preferences per module (under "data_" + module), and
// asynchronous loads of data-folder files. Every name is relative to the data folder.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lite/Log.h"

namespace Vantor::Kandu::Utils {

class ClientUtils {
public:
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using BytesCallback = std::function<void(std::optional<std::vector<uint8_t>>)>;
    using ProgressHandler = std::function<void(float)>;

    static std::string ClientDataPath(std::string_view filename);
    static bool ExistFile(std::string_view filename);
    static bool ExistDirectory(std::string_view filename);
    // These log their failure and return false.
    static bool CreateDirectory(std::string_view path);
    static bool DeleteDirectory(std::string_view path);
    static bool Delete(std::string_view filename);

    // The whole file, or null when it does not exist; other failures throw IOException.
    // Text is UTF-8 (a byte-order mark is dropped, invalid bytes read as U+FFFD).
    static std::optional<std::string> ReadTextFile(std::string_view filename);
    static std::optional<std::vector<uint8_t>> ReadFile(std::string_view filename);
    // Create or replace the file (its folder too), UTF-8 without byte-order mark. The
    // old content stays whole until the new one is in place.
    static bool WriteTextFile(std::string_view filename, std::string_view text);
    static bool WriteFile(std::string_view filename, std::span<const uint8_t> data);

    // The preference under key, or null; writing saves the store at once.
    static std::optional<std::string> ReadPrefs(std::string_view key);
    static void WritePrefs(std::string_view key, std::string_view text);

    // The text form of a module's value: a string as itself, other values as JSON;
    // null when absent or null. A module is read from the store once per process.
    static std::optional<std::string> GetString(std::string_view module, std::string_view key);
    // Sets a string value (null sets JSON null) and saves the module's object at once.
    static void SetString(std::string_view module, std::string_view key, std::optional<std::string_view> value);

    // A value stored as its JSON text inside a string; null when absent, empty or
    // unreadable as a T (logged).
    template <class T>
    static std::optional<T> GetValue(std::string_view module, std::string_view key) {
        auto text = GetString(module, key);
        if (!text || text->empty()) return std::nullopt;
        try {
            return nlohmann::json::parse(*text).get<T>();
        } catch (const std::exception& e) {
            Vantor::Sys::Log::Error("Cannot read value " + std::string(key) + " of " + std::string(module) + ": " + e.what());
            return std::nullopt;
        }
    }
    template <class T>
    static void SetValue(std::string_view module, std::string_view key, const T& obj) {
        SetString(module, key, nlohmann::json(obj).dump());
    }

    // Asynchronous loads through the web layer (one attempt): the content, or null.
    // A failure of the callback is caught and logged.
    static void LoadText(std::string_view filename, TextCallback callback, ProgressHandler handler = nullptr);
    static void LoadBytes(std::string_view filename, BytesCallback callback, ProgressHandler handler = nullptr);

    // Tests: forget the loaded module objects (as a new process would).
    static void ResetForTests();
};

}  // namespace Vantor::Kandu::Utils
