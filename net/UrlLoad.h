// Loads a file through a web request, handing the converted body (or nullopt) to a callback.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/VantorEngine.h"
#include "lite/Log.h"
#include "net/WebRequestWrapper.h"

namespace Vantor::Kandu::Utils::UrlLoad {

// Starts a routine loading `url`; a throw from the callback is logged as errorText + name.
template <class Cb, class Convert>
void LoadAsync(std::string url, std::string_view name, Cb callback, std::function<void(float)> handler,
               const char* errorText, Convert convert) {
    using Net::WebRequest;
    Core::VantorEngine::StartCoroutine(std::make_shared<Res::Load::WebRequestWrapper>(
        std::move(url), nullptr,
        [name = std::string(name), callback = std::move(callback), errorText, convert](const std::shared_ptr<WebRequest>& req) {
            if (!callback) return;
            try {
                if (req) callback(convert(*req));
                else callback(std::nullopt);
            } catch (...) {
                Vantor::Sys::Log::ErrorCurrent(errorText + name);
            }
        },
        std::move(handler)));
}

}  // namespace Vantor::Kandu::Utils::UrlLoad
