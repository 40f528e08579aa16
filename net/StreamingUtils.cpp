/*
 * Locates files in the app's packaged folder and loads them through the web request layer. Paths
 * and addresses come from LocalFiles; the loads build the address and differ in how they run.
 * LoadText and LoadBytes start a coroutine through UrlLoad and return at once, while GetText and
 * GetBytes step a WebRequestWrapper on the calling thread until it ends.
 */
#include "net/StreamingUtils.h"

#include "core/VantorEngine.h"
#include "lite/Log.h"
#include "core/LocalFiles.h"
#include "net/WebRequestWrapper.h"
#include "net/UrlLoad.h"

namespace Vantor::Kandu::Utils {

using Net::WebRequest;
using Res::Load::WebRequestWrapper;
using Vantor::Kandu::Core::VantorEngine;
using Vantor::Sys::Log;

namespace {

// Runs one request to its end on this thread and returns what `convert` makes of it. The callback
// writes to the local `result` by reference, which holds because RunToEnd finishes before the
// function returns.
template <class T, class Convert>
std::optional<T> LoadBlocking(std::string_view filename, const char* errorText, Convert convert) {
    std::optional<T> result;
    WebRequestWrapper wrapper(StreamingUtils::StreamingURL(filename), nullptr, [&](const std::shared_ptr<WebRequest>& req) {
        // A null request means the load failed; `result` stays empty and the caller gets null.
        if (!req) return;
        try {
            result = convert(*req);
        } catch (...) {
            // A throw from the conversion is logged with the file name and also ends as null, so
            // the caller cannot tell it from a failed load.
            Log::ErrorCurrent(errorText + std::string(filename));
        }
    });
    wrapper.RunToEnd();
    return result;
}

}  // namespace

std::string StreamingUtils::StreamingPath(std::string_view filename) { return Net::LocalFiles::StreamingPath(filename); }

std::string StreamingUtils::StreamingURL(std::string_view filename) { return Net::LocalFiles::StreamingURL(filename); }

void StreamingUtils::LoadText(std::string_view filename, TextCallback callback, ProgressHandler handler) {
    UrlLoad::LoadAsync(StreamingURL(filename), filename, std::move(callback), std::move(handler),
                       "StreamingUtils.LoadText() Callback Error : ",
                       [](WebRequest& r) { return std::optional<std::string>(r.text()); });
}

void StreamingUtils::LoadBytes(std::string_view filename, BytesCallback callback, ProgressHandler handler) {
    UrlLoad::LoadAsync(StreamingURL(filename), filename, std::move(callback), std::move(handler),
                       "StreamingUtils.LoadBytes() Callback Error : ",
                       [](WebRequest& r) { return std::optional<std::vector<uint8_t>>(r.TakeData()); });
}

std::optional<std::vector<uint8_t>> StreamingUtils::GetBytes(std::string_view filename) {
    return LoadBlocking<std::vector<uint8_t>>(filename, "StreamingUtils.GetBytes() Error : ",
                                              [](WebRequest& r) { return r.TakeData(); });
}

std::optional<std::string> StreamingUtils::GetText(std::string_view filename) {
    return LoadBlocking<std::string>(filename, "StreamingUtils.GetText() Error : ", [](WebRequest& r) { return r.text(); });
}

}  // namespace Vantor::Kandu::Utils
