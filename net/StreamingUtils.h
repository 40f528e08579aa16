// The read-only packaged folder that ships inside the app: its paths, its addresses
// for the web layer ("jar:file://" on Android, "file://" elsewhere), and loads of its
// files, asynchronous or blocking. Every name is relative to the packaged folder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Kandu::Utils {

class StreamingUtils {
public:
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using BytesCallback = std::function<void(std::optional<std::vector<uint8_t>>)>;
    using ProgressHandler = std::function<void(float)>;

    static std::string StreamingPath(std::string_view filename);
    static std::string StreamingURL(std::string_view filename);

    // The content, or null; a failure of the callback is caught and logged.
    static void LoadText(std::string_view filename, TextCallback callback, ProgressHandler handler = nullptr);
    static void LoadBytes(std::string_view filename, BytesCallback callback, ProgressHandler handler = nullptr);

    // Block the calling thread until the read ends; the content, or null.
    static std::optional<std::vector<uint8_t>> GetBytes(std::string_view filename);
    static std::optional<std::string> GetText(std::string_view filename);
};

}  // namespace Vantor::Kandu::Utils
