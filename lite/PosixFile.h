// Small pieces of file work on POSIX descriptors shared by the file helpers and the text
// stores: errors named after the file, whole writes, and folder/name paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vantor::Utils::PosixFile {

// Raises "<what> '<path>' : <reason>" for the error number: FileNotFoundException for
// ENOENT, IOException otherwise.
[[noreturn]] void ThrowErrno(int err, std::string_view what, std::string_view path);

// Writes all n bytes (retrying interrupted and partial writes) or raises; the descriptor
// stays open either way.
void WriteFully(int fd, const uint8_t* p, size_t n, std::string_view path);

// The name inside the folder: path, a '/' unless it already ends with one, then name.
std::string Combine(std::string_view path, std::string_view name);

}  // namespace Vantor::Utils::PosixFile
