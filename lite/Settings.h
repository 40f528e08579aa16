// The build's secrets, shared by the client and the local reference servers, and the
// one knob the tests turn on the web layer's waits.
//
// Every value has a development default. A JSON settings file replaces any of them:
// the file named by the environment variable VANTOR_SETTINGS is read on first use,
// or a program loads one with LoadCurrent. Unknown fields are ignored, so one file can
// carry the settings of other parts too.
//
//   {
//     "ServerKey": "32 ASCII letters and digits",
//     "Keys": ["128 hex digits", ... 32 of them],
//     "SysDataKey": "128 hex digits",
//     "TimeScale": 1.0,
//     "RequestDeadline": 600000,
//     "UIPackageName": "Game"
//   }
//
// Secrets are never logged: errors name the file and the field, never a value.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Kandu::Net {

using KeyTable = std::vector<std::vector<uint8_t>>;

struct Settings {
    // Signing string mixed into every game-server request signature; never sent.
    std::string ServerKey;
    // Scramble key table of the game-server protocol: 32 keys of 64 bytes.
    KeyTable Keys;
    // Key of the system text store and of the downloaded init packages: 64 bytes.
    std::vector<uint8_t> SysDataKey;
    // Multiplies the web layer's waits (2,000 ms between attempts, 30,000 ms stall);
    // tests set it well below 1. Must be above 0.
    double TimeScale = 1.0;
    // The longest one attempt of a web request may take, in ms, however steadily its
    // bytes come (the stall rule alone lets a trickle hold an attempt for ever); scaled
    // by TimeScale like the other waits. Must be above 0.
    int64_t RequestDeadline = 600000;
    // Name of the game's main UI package, which the scripts read and open after
    // start-up; each build of the game names its own.
    std::string UIPackageName = "Game";

    // The development values.
    static Settings Defaults();
    // The defaults overlaid with the fields of a JSON text; nullopt (logged) when the
    // text is not a JSON object or a field has the wrong form. `origin` names the
    // source in the log.
    static std::optional<Settings> FromJsonText(std::string_view text, std::string_view origin);
    static std::optional<Settings> FromFile(const std::string& path);
    // The JSON text of a settings record, for handing to a peer process.
    static std::string ToJsonText(const Settings& s);

    // The settings in force: on first use read from $VANTOR_SETTINGS when it is set,
    // else the defaults.
    static std::shared_ptr<const Settings> Current();
    static void SetCurrent(Settings s);
    // Reads the file and makes it current; false (logged, current unchanged) on failure.
    static bool LoadCurrent(const std::string& path);
};

}  // namespace Vantor::Kandu::Net
