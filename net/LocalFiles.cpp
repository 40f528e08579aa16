/*
 * Builds paths and addresses under the app's persistent and packaged folders, and reads or
 * replaces whole files on disk. The path and address functions rest on JoinPath, so an absolute
 * name passes through whichever folder is asked for. ReadFile tells a missing file (nullopt) from
 * one it cannot read (IOException), while WriteFileAtomic reports failure by returning false with
 * a text in `error`.
 */
#include "net/LocalFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/VantorEngine.h"
#include "engine/Application.h"
#include "lite/Exception.h"

namespace fs = std::filesystem;

namespace Vantor::Kandu::Net::LocalFiles {

using Vantor::Kandu::Core::Platform;
using Vantor::Kandu::Core::VantorEngine;

// "/a" and "/a/" joined with "b" both give "/a/b". An empty name gives the base itself, and a name
// starting with '/' replaces the base.
std::string JoinPath(std::string_view base, std::string_view name) {
    if (name.empty()) return std::string(base);
    if (base.empty() || name.front() == '/') return std::string(name);
    std::string out(base);
    if (out.back() != '/') out.push_back('/');
    out += name;
    return out;
}

std::string DataPath(std::string_view name) { return JoinPath(Engine::Application::persistentDataPath(), name); }

std::string DataURL(std::string_view name) {
    std::string path = DataPath(name);
    return path.starts_with("file:") ? path : "file://" + path;
}

std::string StreamingPath(std::string_view name) { return JoinPath(Engine::Application::streamingAssetsPath(), name); }

std::string StreamingURL(std::string_view name) {
    std::string path = StreamingPath(name);
    // A folder path that already is a jar: address must not get the prefix twice.
    if (VantorEngine::Platform() == Platform::Android) return path.starts_with("jar:") ? path : "jar:file://" + path;
    return path.starts_with("file://") ? path : "file://" + path;
}

std::optional<std::vector<uint8_t>> ReadFile(const std::string& path) {
    std::error_code ec;
    auto st = fs::status(path, ec);
    // The type is looked at before `ec`, because a missing file may set `ec` as well and would
    // then throw instead of giving nullopt.
    if (st.type() == fs::file_type::not_found) return std::nullopt;
    if (ec) throw Vantor::Sys::IOException("Cannot read " + path + ": " + ec.message());
    if (st.type() != fs::file_type::regular) throw Vantor::Sys::IOException("Cannot read " + path + ": not a file");
    std::ifstream in(path, std::ios::binary);
    const auto size = fs::file_size(path, ec);
    if (!in || ec) throw Vantor::Sys::IOException("Cannot read " + path + ": " + std::strerror(errno));
    std::vector<uint8_t> data(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A file that shrank after its size was taken ends here, so partial content is not returned as
    // the whole.
    if (static_cast<uint64_t>(in.gcount()) != data.size()) throw Vantor::Sys::IOException("Cannot read " + path + ": short read");
    return data;
}

bool WriteFileAtomic(const std::string& path, std::span<const uint8_t> data, std::string& error) {
    static std::atomic<uint64_t> counter{0};
    std::error_code ec;
    const fs::path target(path);
    // An error here is not looked at: if the folder is missing, the open below fails and supplies
    // the text.
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    // The process id and the counter keep simultaneous writers on separate temporary files. The
    // name lies beside the target, so the rename stays within one folder and replaces the target
    // in one step.
    const std::string tmp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t off = 0;
    bool ok = true;
    while (ok && off < data.size()) {
        ssize_t n = ::write(fd, data.data() + off, data.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        else off += static_cast<size_t>(n);
    }
    // The data is flushed before the rename, so that the target name does not come to stand for
    // content still waiting to reach the disk.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (!ok) error = std::strerror(errno);
    // The descriptor is closed after a failure too, but a close error is reported only when
    // nothing failed earlier, which keeps the first cause in `error`.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok) {
        fs::rename(tmp, target, ec);
        if (ec) {
            ok = false;
            error = ec.message();
        }
    }
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

}  // namespace Vantor::Kandu::Net::LocalFiles
