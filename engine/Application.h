// The app's folders and its key/value preference store.
//
// The persistent data folder is writable and survives runs; the packaged folder is
// read-only and ships with the app (on Android a "jar:file://...!/assets" address).
// Headless builds take both from the environment (VANTOR_DATA_PATH,
// VANTOR_STREAMING_PATH) or from the current folder; tests set them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Engine {

class Application {
public:
    static std::string dataFolder();
    static std::string packagedFolder();
    // Tests and the demo: point the folders elsewhere. Changing the data folder drops
    // the loaded preferences; they are read again from the new folder.
    static void SetDataFolder(std::string path);
    static void SetPackagedFolder(std::string path);
    // Asks the app to quit; the frame driver's owner ends the run after the frame.
    static void Quit() noexcept { quitRequested_ = true; }
    static bool IsQuitRequested() noexcept { return quitRequested_; }
    static void ResetQuitForTests() noexcept { quitRequested_ = false; }

private:
    static inline bool quitRequested_ = false;
};

// Preferences: texts, integers and floats by key. Held in memory; Save() writes them
// to "Preferences.json" in the data folder (a temporary file renamed over the old one,
// so a crash never leaves half a file). A file that cannot be read is kept aside as
// "Preferences.json.bad" and the store starts empty.
class Preferences {
public:
    static constexpr const char* FileName = "Preferences.json";

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // The text under key, or nullopt when the key is absent or holds a number.
    static std::optional<std::string> GetString(std::string_view key);
    static std::string GetString(std::string_view key, std::string_view defaultValue);
    static void SetString(std::string_view key, std::string_view value);
    static int32_t GetInt(std::string_view key, int32_t defaultValue = 0);
    static void SetInt(std::string_view key, int32_t value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetFloat(std::string_view key, float value);

    // Writes the store to its file; false (with an engine error line) when it cannot.
    static bool Save();
    // Tests: forget what is in memory; the next use reads the file again.
    static void Reload();
};

}  // namespace Engine
