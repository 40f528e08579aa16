/*
 * Turns names into paths below the data or packaged folder, and those paths into addresses by
 * adding a scheme where it is not yet present.
 */
#include "core/LocalFiles.h"

#include "core/VantorEngine.h"
#include "engine/Application.h"

namespace Vantor::Kandu::Net::LocalFiles {

using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;

// "/data" and "a.txt" give "/data/a.txt", as does "/data/"; "/b.txt" ignores the base, and an
// empty name returns the base unchanged.
std::string JoinPath(std::string_view base, std::string_view name) {
    if (name.empty()) return std::string(base);
    if (base.empty() || name.front() == '/') return std::string(name);
    std::string out(base);
    if (out.back() != '/') out.push_back('/');
    out += name;
    return out;
}

std::string DataPath(std::string_view name) { return JoinPath(Engine::Application::dataFolder(), name); }

std::string DataURL(std::string_view name) {
    std::string path = DataPath(name);
    return path.starts_with("file:") ? path : "file://" + path;
}

std::string StreamingPath(std::string_view name) { return JoinPath(Engine::Application::packagedFolder(), name); }

std::string StreamingURL(std::string_view name) {
    std::string path = StreamingPath(name);
    if (VantorEngine::Platform() == Platform::Android) return path.starts_with("jar:") ? path : "jar:file://" + path;
    return path.starts_with("file://") ? path : "file://" + path;
}

}  // namespace Vantor::Kandu::Net::LocalFiles
