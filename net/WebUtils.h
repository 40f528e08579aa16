// Web requests for the rest of the host: text, byte and texture requests with a cache-buster,
// a fire-and-forget form post, a blocking text request, a versioned download cached
// in the data folder, and the address joiner. Main thread only; callbacks run inside
// the step of the routine that finished, unguarded.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/WebRequest.h"

namespace Engine {
class Texture2D;
}

namespace Vantor::Kandu::Utils {

// A cached web file's version record.
struct WebResInfo {
    std::string name;
    std::string ver;
    int64_t size = 0;
    int32_t mtime = 0;
};

class WebUtils {
public:
    enum class WebRequestType : int32_t { Get = 0, Post = 1 };
    using FormPtr = std::shared_ptr<Net::WWWForm>;
    using TextCallback = std::function<void(std::optional<std::string>)>;
    using BytesCallback = std::function<void(std::optional<std::vector<uint8_t>>)>;
    using TextureCallback = std::function<void(std::shared_ptr<Engine::Texture2D>)>;
    using ProgressHandler = std::function<void(float)>;

    // The body as text, or null after the last failed attempt. With Post the field
    // "_ts_" (device clock, ms) is added to the form (a caller's form is changed in
    // place; none is created when missing); with Get it goes into the address. A form
    // always makes a POST.
    static void GetText(const std::string& url, FormPtr form, TextCallback callback,
                        WebRequestType requestType = WebRequestType::Post, ProgressHandler handler = nullptr);
    static void GetText(const std::string& url, TextCallback callback,
                        WebRequestType requestType = WebRequestType::Post, ProgressHandler handler = nullptr);
    // The body bytes, or null.
    static void GetBytes(const std::string& url, FormPtr form, BytesCallback callback,
                         WebRequestType requestType = WebRequestType::Post, ProgressHandler handler = nullptr);
    // The body decoded as an image (PNG) into a new texture named by the address, or null
    // after the last failed attempt or when the body is no image (the engine logs that).
    static void GetTexture(const std::string& url, FormPtr form, TextureCallback callback,
                           WebRequestType requestType = WebRequestType::Post, ProgressHandler handler = nullptr);
    static void GetTexture(const std::string& url, TextureCallback callback,
                           WebRequestType requestType = WebRequestType::Post, ProgressHandler handler = nullptr);
    // One POST, no result: no cache-buster, one attempt; it gives up after the stall
    // time without progress.
    static void Request(const std::string& url, FormPtr form = nullptr);
    // The bytes of a versioned file kept in the data folder under cacheFile, with its
    // version beside it in cacheFile + ".ver".
    static void GetCacheBytes(const std::string& url, const std::string& cacheFile, FormPtr form, BytesCallback callback,
                              WebRequestType requestType = WebRequestType::Post, ProgressHandler handler = nullptr,
                              bool checkStream = false);
    // Blocks the calling thread through every attempt; the body text or null.
    static std::optional<std::string> TextRequest(const std::string& url, FormPtr form = nullptr);

    // Joins the non-null parts with "/", trimmed and with "\" turned into "/", then
    // folds every "//" after the scheme's "://".
    static std::string URLResolve(const std::vector<std::optional<std::string>>& parts);
    static std::string URLResolve(std::initializer_list<std::optional<std::string>> parts) {
        return URLResolve(std::vector<std::optional<std::string>>(parts));
    }
    // When set, every URLResolve result passes through it.
    static inline std::function<std::string(std::string)> URLResolveHandler;

    // The cache-buster: the address as it is sent (with Get) and the form (with Post,
    // created when missing).
    static std::string AddCacheBuster(const std::string& url, FormPtr& form, WebRequestType requestType, int64_t ms);
    // The address with `insert` placed before its query (a "?" at the start does not
    // begin one).
    static std::string InsertBeforeQuery(const std::string& url, std::string_view insert);
};

}  // namespace Vantor::Kandu::Utils
