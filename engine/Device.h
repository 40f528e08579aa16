// What the engine tells about the device, the app and its switches. Headless values
// come from the host machine where it has them; tests set any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Engine {

enum class DeviceType { Unknown, Handheld, Console, Desktop };
enum class GraphicsDeviceType { Null, OpenGLES3, Vulkan, Metal, Direct3D11, OpenGLCore };
enum class SystemLanguage {
    Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch, English,
    Estonian, Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian,
    Japanese, Korean, Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian,
    Slovak, Slovenian, Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese, ChineseSimplified,
    ChineseTraditional, Unknown
};

const char* ToString(DeviceType t) noexcept;
const char* ToString(GraphicsDeviceType t) noexcept;
const char* ToString(SystemLanguage l) noexcept;

struct SystemInfo {
    std::string operatingSystem;
    std::string deviceUniqueIdentifier;
    std::string deviceName;
    std::string deviceModel;
    DeviceType deviceType = DeviceType::Desktop;
    int32_t systemMemorySize = 0;  // MB
    GraphicsDeviceType graphicsDeviceType = GraphicsDeviceType::Null;
    std::string graphicsDeviceName = "Null Device";
    int32_t graphicsMemorySize = 0;  // MB
    int32_t graphicsDeviceID = 0;

    // The device as the engine reports it; tests may change fields.
    static SystemInfo& Current();
};

struct AppInfo {
    std::string identifier = "com.vantor.game";
    std::string productName = "Vantor";
    std::string companyName = "Vantor";
    std::string engineVersion = "1.0.0";
    SystemLanguage systemLanguage = SystemLanguage::English;
    std::string regionName = "US";
    std::string regionEnglishName = "United States";

    // Switches the host sets; the headless engine only keeps them.
    bool runInBackground = false;
    bool neverSleep = false;
    bool fullScreen = false;
    int32_t targetFrameRate = -1;

    // Platform asset packs that must be present before the game starts, and whether they are.
    std::vector<std::string> coreAssetPacks;
    bool coreAssetPacksReady = true;

    static AppInfo& Current();
};

}  // namespace Engine
