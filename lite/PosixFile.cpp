/*
 * Gives file code a loop that writes a whole buffer and a path joiner, with system errors turned
 * into exceptions by ThrowErrno.
 */
#include "lite/PosixFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lite/Exception.h"

namespace Vantor::Utils::PosixFile {

void ThrowErrno(int err, std::string_view what, std::string_view path) {
    std::string msg(what);
    msg += " '";
    msg += path;
    msg += "' : ";
    msg += std::strerror(err);
    if (err == ENOENT) throw Vantor::Sys::FileNotFoundException(std::move(msg));
    throw Vantor::Sys::IOException(std::move(msg));
}

void WriteFully(int fd, const uint8_t* p, size_t n, std::string_view path) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            // A signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR) continue;
            ThrowErrno(errno, "Cannot write", path);
        }
        // If 4 of 10 bytes were taken, the next round writes 6 from p + 4.
        p += w;
        n -= static_cast<size_t>(w);
    }
}

std::string Combine(std::string_view path, std::string_view name) {
    std::string full(path);
    // An empty path gives the bare name, not one under the root.
    if (!full.empty() && full.back() != '/') full += '/';
    full += name;
    return full;
}

}  // namespace Vantor::Utils::PosixFile
