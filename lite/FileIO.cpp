/*
 * Replaces files by way of a temporary file and a rename, and reads whole files up to a size
 * limit. A SafeWriter keeps the target's folder and the temporary file's folder open and names
 * both files relative to those descriptors, so a folder renamed in the meantime does not redirect
 * the later steps. Write and Commit run in that order on one writer, and a failure in either goes
 * through Abort, which removes the temporary file. WriteFile and WriteText run the whole sequence
 * in one call.
 */
#include "lite/FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "lite/Exception.h"

namespace Vantor::Utils::FileIO {

using Vantor::Sys::IOException;

namespace {

constexpr std::string_view kTempSuffix = ".vantor-part";
// Room left for the dot, the process and sequence numbers and the suffix within the
// 255 bytes a file name may have.
constexpr size_t kTempNameStem = 200;

[[noreturn]] void ThrowLink(std::string_view path) {
    throw IOException("Refusing symbolic link '" + std::string(path) + "'");
}

// Raises when `name` in the folder is a link (or a folder, which a file cannot replace).
void CheckTarget(int dirFd, const std::string& name, std::string_view path) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW describes the link itself; without it the link test below could never
    // succeed. A missing target is fine, as the rename will create it.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        ThrowErrno(errno, "Cannot stat", path);
    }
    if (S_ISLNK(st.st_mode)) ThrowLink(path);
    if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR, "Cannot write", path);
}

// Opens the sub-folder `name` of the folder, creating it when missing; a link is refused.
int OpenSubFolder(int dirFd, const std::string& name, const std::string& path) {
    // EEXIST is accepted whatever the name stands for; the open that follows decides whether it is
    // a real folder.
    if (::mkdirat(dirFd, name.c_str(), 0777) != 0 && errno != EEXIST) ThrowErrno(errno, "Cannot create folder", path);
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    // Kept because the fstatat below may overwrite errno. That call only serves to give a link its
    // own message.
    const int err = errno;
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) ThrowLink(path);
    ThrowErrno(err, "Cannot open folder", path);
}

// Resetting to -1 makes a second call harmless, which lets Abort and Close run one after the
// other.
void CloseFd(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

void ThrowErrno(int err, std::string_view what, std::string_view path) {
    std::string msg(what);
    msg += " '";
    msg += path;
    msg += "' : ";
    msg += std::strerror(err);
    if (err == ENOENT) throw Vantor::Sys::FileNotFoundException(std::move(msg));
    throw IOException(std::move(msg));
}

void WriteFully(int fd, const uint8_t* p, size_t n, std::string_view path) {
    while (n > 0) {
        // If write takes 4 of 10 bytes, p moves on by 4 and 6 remain. An interrupted call changes
        // neither, so the same piece is sent again.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, "Cannot write", path);
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

std::string Combine(std::string_view path, std::string_view name) {
    std::string full(path);
    if (!full.empty() && full.back() != '/') full += '/';
    full += name;
    return full;
}

std::string TemporaryName(std::string_view name) {
    // Gives two writers of the same target in one process different names. Relaxed order is
    // enough, since only the uniqueness of the number matters.
    static std::atomic<uint64_t> sequence{0};
    // At worst 200 bytes of name, two dots, a 10-digit process number, a dash, a 20-digit sequence
    // and the 12-byte suffix make 245.
    if (name.size() > kTempNameStem) {
        // name[n] is the first byte dropped. For a three-byte character at 199 to 201 the cut
        // moves back from 200 to 199, so the character goes as a whole.
        size_t n = kTempNameStem;
        // Never cut a UTF-8 sequence in two.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
        name = name.substr(0, n);
    }
    std::string out = ".";
    out += name;
    out += '.';
    out += std::to_string(::getpid());
    out += '-';
    out += std::to_string(sequence.fetch_add(1, std::memory_order_relaxed));
    out += kTempSuffix;
    return out;
}

bool IsTemporaryName(std::string_view name) noexcept {
    if (name.size() < 1 + kTempSuffix.size() || name.front() != '.' || !name.ends_with(kTempSuffix)) return false;
    name.remove_suffix(kTempSuffix.size());
    // ".<name>.<digits>-<digits>"
    size_t i = name.size();
    // Moves i left over a run of digits and tells whether there was at least one.
    auto digits = [&] {
        const size_t end = i;
        while (i > 0 && name[i - 1] >= '0' && name[i - 1] <= '9') --i;
        return i < end;
    };
    // Parsed from the end because the target's name may hold dots and dashes itself. In
    // ".a.txt.12-3" the steps take "3", "-", "12" and ".", leaving i at 6; ".12-3" ends at 0 and
    // is refused. Testing i for 0 before each decrement keeps it from wrapping.
    if (!digits() || i == 0 || name[--i] != '-') return false;
    if (!digits() || i == 0 || name[--i] != '.') return false;
    return i >= 1;  // the leading dot (an empty target name cannot be written)
}

// ---- SafeWriter

SafeWriter::SafeWriter(std::string_view path, const WriteOptions& options) : path_(path), sync_(options.sync) {
    const size_t slash = path_.rfind('/');
    // "a/b.txt" gives folder "a", "/b.txt" keeps "/" and "b.txt" uses ".". A path that ends in a
    // slash leaves an empty name, which is refused below.
    std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash == 0 ? 1 : slash);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..") ThrowErrno(EISDIR, "Cannot write", path_);
    try {
        if (options.createFolders && slash != std::string::npos) {
            std::error_code ec;
            std::filesystem::create_directories(folder, ec);  // the open below reports a failure
        }
        dirFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd_ < 0) ThrowErrno(errno, "Cannot open folder", folder);
        CheckTarget(dirFd_, name_, path_);
        std::string tempFolder = folder;
        if (options.tempFolder.empty()) {
            // A duplicate gives each member its own descriptor, so Close can close both without
            // closing one number twice.
            tempDirFd_ = ::fcntl(dirFd_, F_DUPFD_CLOEXEC, 0);
            if (tempDirFd_ < 0) ThrowErrno(errno, "Cannot open folder", folder);
        } else {
            tempFolder = Combine(folder, options.tempFolder);
            tempDirFd_ = OpenSubFolder(dirFd_, std::string(options.tempFolder), tempFolder);
        }
        tempName_ = TemporaryName(name_);
        tempPath_ = Combine(tempFolder, tempName_);
        // O_EXCL fails on a name already taken instead of writing into that file. The target ends
        // up with the mode of this new file (0666 less the umask), not that of the file it
        // replaces.
        fd_ = ::openat(tempDirFd_, tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) ThrowErrno(errno, "Cannot create", tempPath_);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the descriptors are closed
        // here. Close is enough: creating the temporary file is the last step that can fail, so
        // there is none of ours to remove.
        Close();
        throw;
    }
}

SafeWriter::~SafeWriter() { Abort(); }

// With its descriptors at -1, the moved-from writer has nothing to close or unlink when it is
// destroyed.
SafeWriter::SafeWriter(SafeWriter&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      tempName_(std::move(other.tempName_)),
      tempPath_(std::move(other.tempPath_)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      tempDirFd_(std::exchange(other.tempDirFd_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      sync_(other.sync_),
      size_(other.size_) {}

SafeWriter& SafeWriter::operator=(SafeWriter&& other) noexcept {
    if (this != &other) {
        // Drops this writer's own unfinished file while its name and folder are still known.
        Abort();
        path_ = std::move(other.path_);
        name_ = std::move(other.name_);
        tempName_ = std::move(other.tempName_);
        tempPath_ = std::move(other.tempPath_);
        dirFd_ = std::exchange(other.dirFd_, -1);
        tempDirFd_ = std::exchange(other.tempDirFd_, -1);
        fd_ = std::exchange(other.fd_, -1);
        sync_ = other.sync_;
        size_ = other.size_;
    }
    return *this;
}

void SafeWriter::Write(std::span<const uint8_t> data) {
    if (fd_ < 0) throw Vantor::Sys::InvalidOperationException("The file is no longer open : " + path_);
    try {
        WriteFully(fd_, data.data(), data.size(), tempPath_);
        size_ += data.size();
    } catch (...) {
        Abort();
        throw;
    }
}

void SafeWriter::Write(std::string_view text) {
    Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void SafeWriter::Commit() {
    if (fd_ < 0) throw Vantor::Sys::InvalidOperationException("The file is no longer open : " + path_);
    try {
        if (sync_ && ::fsync(fd_) != 0) ThrowErrno(errno, "Cannot flush", tempPath_);
        // fd_ is cleared before the result is checked, because a failed close may still have
        // released the number and a second one could hit another file.
        const int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) ThrowErrno(errno, "Cannot close", tempPath_);
        // Checked again: a link put in place meanwhile is replaced by the rename, never
        // followed, but the caller asked for the target itself.
        CheckTarget(dirFd_, name_, path_);
        if (::renameat(tempDirFd_, tempName_.c_str(), dirFd_, name_.c_str()) != 0)
            ThrowErrno(errno, "Cannot replace", path_);
        // The temporary name no longer exists after the rename, and an empty name tells Abort that
        // there is nothing to remove.
        tempName_.clear();
    } catch (...) {
        Abort();
        throw;
    }
    Close();
}

void SafeWriter::Abort() noexcept {
    CloseFd(fd_);
    // Must come before Close, which gives up the folder descriptor this needs.
    if (!tempName_.empty() && tempDirFd_ >= 0) ::unlinkat(tempDirFd_, tempName_.c_str(), 0);
    tempName_.clear();
    Close();
}

void SafeWriter::Close() noexcept {
    CloseFd(fd_);
    CloseFd(tempDirFd_);
    CloseFd(dirFd_);
}

void WriteFile(std::string_view path, std::span<const uint8_t> data, const WriteOptions& options) {
    SafeWriter w(path, options);
    w.Write(data);
    w.Commit();
}

void WriteText(std::string_view path, std::string_view text, const WriteOptions& options) {
    SafeWriter w(path, options);
    w.Write(text);
    w.Commit();
}

// ---- reads

std::optional<std::vector<uint8_t>> ReadFile(std::string_view path, const ReadOptions& options) {
    const std::string p(path);
    // Not blocking: a pipe or a device in place of the file must not hold the reader.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!options.followLink) flags |= O_NOFOLLOW;
    int fd = ::open(p.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        // A missing folder on the way gives ENOENT as well, so it also counts as no file.
        if (err == ENOENT) return std::nullopt;
        struct stat st {};
        // ELOOP can also come from links among the folders of the path, so lstat confirms that the
        // file itself is the link.
        if (err == ELOOP && !options.followLink && ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) ThrowLink(p);
        ThrowErrno(err, "Cannot open", p);
    }
    std::vector<uint8_t> out;
    try {
        struct stat st {};
        // Asked of the open descriptor, not the path, so the checks apply to the very file that is
        // read.
        if (::fstat(fd, &st) != 0) ThrowErrno(errno, "Cannot stat", p);
        if (S_ISDIR(st.st_mode)) ThrowErrno(EISDIR, "Cannot read", p);
        if (!S_ISREG(st.st_mode)) throw IOException("Cannot read '" + p + "' : not a regular file");
        const auto declared = static_cast<uint64_t>(st.st_size);
        if (declared > options.maxSize)
            throw IOException("Cannot read '" + p + "' : " + std::to_string(declared) + " bytes, more than the " +
                              std::to_string(options.maxSize) + " allowed");
        // A file that declares 0 bytes, as many under /proc do, goes straight to the probe below
        // and grows from there.
        out.resize(static_cast<size_t>(declared));
        size_t got = 0;
        for (;;) {
            if (got == out.size()) {
                // The whole declared size is in: a small read first sees the end (the
                // common case), so the buffer is not grown (and copied) for nothing.
                uint8_t probe[4096];
                ssize_t n;
                while ((n = ::read(fd, probe, sizeof probe)) < 0 && errno == EINTR) {
                }
                if (n < 0) ThrowErrno(errno, "Cannot read", p);
                if (n == 0) break;
                // The file grew while it was read: go on, within the cap.
                if (got + static_cast<uint64_t>(n) > options.maxSize)
                    throw IOException("Cannot read '" + p + "' : more than the " + std::to_string(options.maxSize) + " bytes allowed");
                // Afterwards got equals out.size() again, so the next round probes too. With 100
                // bytes declared and 5000 present, full reads give 100, 4196 and 5000 before the
                // end is seen.
                out.insert(out.end(), probe, probe + n);
                got += static_cast<size_t>(n);
                continue;
            }
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                ThrowErrno(errno, "Cannot read", p);
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        out.resize(got);  // a file that shrank while it was read
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return out;
}

std::optional<std::string> ReadText(std::string_view path, const ReadOptions& options) {
    auto bytes = ReadFile(path, options);
    if (!bytes) return std::nullopt;
    // The bytes are copied as they are, with no decoding and no removal of a byte order mark.
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace Vantor::Utils::FileIO
