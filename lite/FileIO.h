// The one place the system reads whole files and writes files safely.
//
// A safe write goes to a temporary file of our own naming in the target's folder (or in
// a sub-folder of it that the caller names), is flushed to the device unless the caller
// says it need not be, and is then renamed over the target: the target holds either its
// old or its new content, and a failed write leaves no temporary file behind.
//
// Nothing here follows a symbolic link it did not expect: a link in place of the target,
// of the temporary sub-folder, or (when the caller asks) of a file being read is refused.
// Folders named by the caller are taken as given.
//
// Failures raise Vantor::Sys::IOException with the text "<what> '<path>' : <reason>",
// FileNotFoundException where the reason is a missing file; ThrowErrno is the one place
// an error number becomes an error. Safe for use from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Utils::FileIO {

// Raises "<what> '<path>' : <reason>" for the error number: FileNotFoundException for
// ENOENT, IOException otherwise.
[[noreturn]] void ThrowErrno(int err, std::string_view what, std::string_view path);

// Writes all n bytes (retrying interrupted and partial writes) or raises; the descriptor
// stays open either way.
void WriteFully(int fd, const uint8_t* p, size_t n, std::string_view path);

// The name inside the folder: path, a '/' unless it already ends with one, then name.
std::string Combine(std::string_view path, std::string_view name);

struct WriteOptions {
    // Flush the content to the device before the rename, so a crash or power loss never
    // leaves a renamed but empty file. Off only where a lost file costs nothing (a cache
    // that is checked before use).
    bool sync = true;
    // Create the target's missing folders first.
    bool createFolders = true;
    // A sub-folder of the target's folder that holds the temporary file (created when
    // missing, never through a link); empty: the target's folder itself.
    std::string_view tempFolder{};
};

// A safe write in several pieces: the constructor opens the temporary file, Write adds
// to it, Commit flushes and renames it over the target, Abort (or destruction without a
// Commit) removes it and leaves the target as it was. After a failed Write or Commit the
// writer is aborted already.
class SafeWriter {
public:
    explicit SafeWriter(std::string_view path, const WriteOptions& options = {});
    ~SafeWriter();
    SafeWriter(SafeWriter&& other) noexcept;
    SafeWriter& operator=(SafeWriter&& other) noexcept;
    SafeWriter(const SafeWriter&) = delete;
    SafeWriter& operator=(const SafeWriter&) = delete;

    void Write(std::span<const uint8_t> data);
    void Write(std::string_view text);
    void Commit();
    void Abort() noexcept;

    // Whether the temporary file is open (neither committed nor aborted yet).
    bool IsOpen() const noexcept { return fd_ >= 0; }
    // Bytes written so far.
    uint64_t Size() const noexcept { return size_; }
    const std::string& Path() const noexcept { return path_; }

private:
    void Close() noexcept;

    std::string path_;      // the target as the caller named it
    std::string name_;      // the target's name inside its folder
    std::string tempName_;  // the temporary file's name inside its folder
    std::string tempPath_;  // for messages
    int dirFd_ = -1;        // the target's folder
    int tempDirFd_ = -1;    // the temporary file's folder (a duplicate of dirFd_ when the same)
    int fd_ = -1;
    bool sync_ = true;
    uint64_t size_ = 0;
};

// Writes the whole content safely in one go.
void WriteFile(std::string_view path, std::span<const uint8_t> data, const WriteOptions& options = {});
void WriteText(std::string_view path, std::string_view text, const WriteOptions& options = {});

struct ReadOptions {
    // A larger file is refused without being read.
    uint64_t maxSize = std::numeric_limits<uint64_t>::max();
    // Off: a symbolic link in place of the file is refused.
    bool followLink = true;
};

// The whole file; null when it does not exist. A folder, a device, a pipe or a file
// larger than the cap raises IOException.
std::optional<std::vector<uint8_t>> ReadFile(std::string_view path, const ReadOptions& options = {});
std::optional<std::string> ReadText(std::string_view path, const ReadOptions& options = {});

// The name SafeWriter gives the temporary file of a target named `name`:
// ".<name>.<process>-<sequence>.vantor-part" (a long name is shortened).
std::string TemporaryName(std::string_view name);
// Whether a file name has that form.
bool IsTemporaryName(std::string_view name) noexcept;

}  // namespace Vantor::Utils::FileIO
