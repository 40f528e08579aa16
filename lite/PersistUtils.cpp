/*
 * Turns one text into one file image and back, then moves that image to and from disk through
 * FileIO. On the way out the text is made valid UTF-8, hashed, then scrambled; on the way in the
 * steps run backwards, so the hash is checked on the plain text. Reading and writing need the same
 * name and key, since both decide the scrambling. Encoding and file failures end in the log with a
 * null or silent return, except in ReplaceFile, which throws. CleanTempFolder works apart from
 * this path, on descriptors instead of full paths.
 */
#include "lite/PersistUtils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/FileIO.h"
#include "lite/StringUtils.h"
#include "lite/Utf16.h"

namespace Vantor::Utils {

using Vantor::Sys::Log;
using FileIO::Combine;

// The hash is widened before its sign is dropped because the lowest 32-bit value has no positive
// 32-bit twin: -2147483648 becomes 2147483648 here. A hash of -7 with a 5-byte key gives 7 % 5 =
// 2.
size_t PersistUtils::ScrambleStart(std::string_view name, size_t keyLength) noexcept {
    if (keyLength == 0) return 0;
    const int64_t h = StringUtils::IntHash(name);
    return static_cast<size_t>(static_cast<uint64_t>(h < 0 ? -h : h) % keyLength);
}

// The key is walked as a ring from the start offset: with 3 key bytes and start 2, the data meets
// key[2], key[0], key[1], key[2] and so on. As the name sets the offset, a scrambled file moved to
// another name can fail its hash check.
void PersistUtils::Scramble(std::span<uint8_t> data, std::string_view name, std::span<const uint8_t> key) noexcept {
    const size_t k = key.size();
    if (k == 0) return;
    size_t j = ScrambleStart(name, k);
    for (auto& b : data) {
        b ^= key[j];
        if (++j == k) j = 0;
    }
}

bool PersistUtils::IsValidName(std::string_view name) noexcept {
    if (name.empty() || name == "." || name == ".." || name == TempFolderName) return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

std::string PersistUtils::NameForLog(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up would compare as below 0x20. The cast lets
        // UTF-8 letters through unchanged, while a line feed becomes \x0A.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            static const char* hex = "0123456789ABCDEF";
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::vector<uint8_t>> PersistUtils::WriteData(std::string_view name, std::optional<std::string_view> text,
                                                            std::span<const uint8_t> key) {
    try {
        std::string_view t = text ? *text : std::string_view();
        // Declared outside the if because t may view it until the image is built.
        std::string fixed;
        if (!Vantor::Text::IsValidUtf8(t)) {
            fixed = Vantor::Text::ToValidUtf8(t);  // what the platform's UTF-8 encoder would write
            t = fixed;
        }
        std::vector<uint8_t> image(4 + t.size());
        // Taken after the repair and before scrambling, so it covers exactly the text that
        // ReadData will get back. A hash of 0x11223344 is stored as the bytes 44 33 22 11.
        const auto h = static_cast<uint32_t>(StringUtils::IntHash(t));
        for (int i = 0; i < 4; ++i) image[i] = static_cast<uint8_t>(h >> (8 * i));
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!t.empty()) std::memcpy(image.data() + 4, t.data(), t.size());
        // The four hash bytes stay unscrambled; key positions count from the first text byte.
        Scramble(std::span<uint8_t>(image).subspan(4), name, key);
        return image;
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("WriteData() error : " + ex->Message(), ex);
        return std::nullopt;
    }
}

void PersistUtils::WriteDataFile(std::string_view path, std::string_view name, std::optional<std::string_view> text,
                                 std::span<const uint8_t> key) {
    try {
        if (!IsValidName(name)) throw Vantor::Sys::ArgumentException("Invalid data name : " + NameForLog(name));
        auto image = WriteData(name, text, key);
        // WriteData has already logged the reason, and the file on disk has not been touched yet.
        if (!image) return;
        if (Log::DebugEnabled())
            Log::Debug("(" + std::to_string(image->size()) + " bytes) -> " + Combine(path, name));
        ReplaceFile(path, name, *image);
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("Save data file error : " + ex->Message(), ex);
    }
}

std::optional<std::string> PersistUtils::ReadData(std::span<const uint8_t> bytes, std::string_view name,
                                                  std::span<const uint8_t> key) {
    try {
        if (bytes.size() < 4)
            throw Vantor::Sys::ArgumentException("Data is too short : " + std::to_string(bytes.size()) + " bytes");
        // A copy, so unscrambling in place leaves the caller's bytes as they were. An image of
        // exactly 4 bytes gives the empty text, which still has to match its hash.
        std::string text(reinterpret_cast<const char*>(bytes.data()) + 4, bytes.size() - 4);
        Scramble(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()), name, key);
        // Bytes unscrambled with a wrong key are often not UTF-8. They are repaired as in
        // WriteData so they can be hashed, and the comparison below then decides.
        if (!Vantor::Text::IsValidUtf8(text)) text = Vantor::Text::ToValidUtf8(text);
        // Each byte is widened to unsigned first: shifting a promoted int of 0x80 or more by 24
        // would run into its sign bit. The bytes FF FF FF FF read as -1, matching IntHash's signed
        // result.
        const int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                                    static_cast<uint32_t>(bytes[2]) << 16 |
                                                    static_cast<uint32_t>(bytes[3]) << 24);
        const int32_t computed = StringUtils::IntHash(text);
        if (computed == stored) return text;
        Log::Error("Data check error " + std::to_string(computed) + " != " + std::to_string(stored));
        return std::nullopt;
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("ReadData() error : " + ex->Message(), ex);
        return std::nullopt;
    }
}

std::optional<std::string> PersistUtils::ReadDataFile(std::string_view path, std::string_view name,
                                                      std::span<const uint8_t> key) {
    const std::string full = Combine(path, name);
    try {
        if (!IsValidName(name)) throw Vantor::Sys::ArgumentException("Invalid data name : " + NameForLog(name));
        auto bytes = FileIO::ReadFile(full);
        if (!bytes) {
            Log::Error("Cannot find data : " + full);
            return std::nullopt;
        }
        // ReadData makes the same size test, but it does not know the path to put in the log.
        if (bytes->size() < 4) {
            Log::Error("Bad data size " + std::to_string(bytes->size()) + " : " + full);
            return std::nullopt;
        }
        if (Log::DebugEnabled()) Log::Debug("(" + std::to_string(bytes->size()) + " bytes) <- " + full);
        return ReadData(*bytes, name, key);
    } catch (...) {
        auto ex = Vantor::Sys::Exception::FromCurrent();
        Log::Error("Read data file error : " + ex->Message(), ex);
        return std::nullopt;
    }
}

// Checks the name itself because it can be called without WriteDataFile, and lets exceptions reach
// the caller.
void PersistUtils::ReplaceFile(std::string_view path, std::string_view name, std::span<const uint8_t> image) {
    if (!IsValidName(name)) throw Vantor::Sys::ArgumentException("Invalid data name : " + NameForLog(name));
    // Relaxed order is enough: the flag stands alone and publishes no other data.
    FileIO::WriteFile(Combine(path, name), image,
                      {.sync = SyncToDisk.load(std::memory_order_relaxed), .createFolders = false, .tempFolder = TempFolderName});
}

// The scan does not tell a leftover from a file still being written, so it must not overlap with
// writers to the same folder.
void PersistUtils::CleanTempFolder(std::string_view path) noexcept {
    // The values -1 and null mean "not open", which tells the catch block what it still has to
    // close.
    int dirFd = -1, tmpFd = -1;
    DIR* d = nullptr;
    try {
        const std::string dir(path);
        const std::string tmpDir = Combine(dir, TempFolderName);
        const std::string tmpName(TempFolderName);
        dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) return;  // no store folder: nothing left behind
        // The folder is ours: a link in its place (to anywhere) is never followed.
        tmpFd = ::openat(dirFd, tmpName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (tmpFd < 0) {
            // Saved at once, since fstatat can overwrite errno before the message is built.
            const int err = errno;
            struct stat st {};
            // A missing sub-folder is the normal case and is not logged. For other errors the
            // entry itself is examined, because the error number alone does not reliably tell a
            // link from a plain file.
            if (err == ENOENT) {
            } else if (::fstatat(dirFd, tmpName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                Log::Error("Refusing symbolic link '" + tmpDir + "' in place of the store's temporary folder; it is left alone");
            } else {
                Log::Error("Cannot open folder '" + tmpDir + "' : " + std::strerror(err));
            }
            ::close(dirFd);
            return;
        }
        // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate
        // leaves tmpFd usable for fstatat and unlinkat during the scan.
        const int listFd = ::fcntl(tmpFd, F_DUPFD_CLOEXEC, 0);
        d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!d) {
            // A failed fdopendir does not take ownership, so the duplicate is closed here.
            if (listFd >= 0) ::close(listFd);
        } else {
            // Only regular files of our own naming go: the writer's temporary names, and the
            // bare key names that writers before it used.
            while (dirent* e = ::readdir(d)) {
                std::string_view n = e->d_name;
                if (n == "." || n == "..") continue;
                struct stat st {};
                if (::fstatat(tmpFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                // Tested before the regular-file check, which would also skip a link but without
                // logging it.
                if (S_ISLNK(st.st_mode)) {
                    Log::Error("Refusing symbolic link '" + NameForLog(Combine(tmpDir, n)) + "'; it is left alone");
                    continue;
                }
                // Sub-folders stay, as does a name with a backslash unless IsTemporaryName accepts
                // it. Anything left makes the later folder removal fail, which is ignored.
                if (!S_ISREG(st.st_mode) || !(FileIO::IsTemporaryName(n) || IsValidName(n))) continue;
                ::unlinkat(tmpFd, e->d_name, 0);
            }
            ::closedir(d);
            d = nullptr;
        }
        ::close(tmpFd);
        // Marks the descriptor as closed so that it cannot be closed twice.
        tmpFd = -1;
        ::unlinkat(dirFd, tmpName.c_str(), AT_REMOVEDIR);  // only when empty
        ::close(dirFd);
    } catch (...) {
        if (d) ::closedir(d);
        if (tmpFd >= 0) ::close(tmpFd);
        if (dirFd >= 0) ::close(dirFd);
    }
}

}  // namespace Vantor::Utils
