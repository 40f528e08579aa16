/*
 * Turns device enums into names and holds the process-wide device and app records. Each record is
 * created on the first call of its Current and then shared by reference, so a change to a field is
 * seen by all later callers.
 */
#include "engine/Device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>

namespace Engine {

const char* ToString(DeviceType t) noexcept {
    switch (t) {
        case DeviceType::Handheld: return "Handheld";
        case DeviceType::Console: return "Console";
        case DeviceType::Desktop: return "Desktop";
        default: return "Unknown";
    }
}

const char* ToString(GraphicsDeviceType t) noexcept {
    switch (t) {
        case GraphicsDeviceType::OpenGLES3: return "OpenGLES3";
        case GraphicsDeviceType::Vulkan: return "Vulkan";
        case GraphicsDeviceType::Metal: return "Metal";
        case GraphicsDeviceType::Direct3D11: return "Direct3D11";
        case GraphicsDeviceType::OpenGLCore: return "OpenGLCore";
        default: return "Null";
    }
}

const char* ToString(SystemLanguage l) noexcept {
    // Indexed by the enum's value, so the order must match SystemLanguage exactly. A value out of
    // range, negative ones included, gives "Unknown".
    static const char* names[] = {
        "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish",
        "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian",
        "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian", "Polish",
        "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish", "Swedish", "Thai",
        "Turkish", "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional", "Unknown"};
    auto i = static_cast<size_t>(l);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "Unknown";
}

SystemInfo& SystemInfo::Current() {
    // The lambda runs once, on first use; a query that fails leaves its fields at their defaults.
    static SystemInfo info = [] {
        SystemInfo s;
        utsname u{};
        if (uname(&u) == 0) {
            s.operatingSystem = std::string(u.sysname) + " " + u.release;
            s.deviceName = u.nodename;
            s.deviceModel = u.machine;
        }
        // If the file can't be opened, the identifier stays empty.
        std::ifstream id("/etc/machine-id");
        std::getline(id, s.deviceUniqueIdentifier);
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        // Widened to 64 bits before multiplying, as the byte count can exceed 32 bits. Shifting by
        // 20 gives megabytes: 4194304 pages of 4096 bytes are 16384 MB.
        if (pages > 0 && size > 0) s.systemMemorySize = static_cast<int32_t>((static_cast<int64_t>(pages) * size) >> 20);
        return s;
    }();
    return info;
}

AppInfo& AppInfo::Current() {
    static AppInfo info;
    return info;
}

}  // namespace Engine
