// Creating, changing, reading and unpacking zip archives over libzip. An archive is
// open only inside the callback of Create, which writes it out when the callback ends.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Utils {

// An archive open inside a Create callback; valid only until the callback returns.
class ZipArchive;
using ZipCallback = std::function<void(ZipArchive*)>;

class ZipUtils {
public:
    // Opens a copy of `data` (empty: a new archive) for update, runs the callback and
    // returns the archive's bytes as the callback left them. A callback that throws is
    // logged and the archive is still written and returned; data that is no zip
    // archive raises an InvalidDataException.
    static std::vector<uint8_t> Create(std::span<const uint8_t> data, const ZipCallback& callback);
    static std::vector<uint8_t> Create(const ZipCallback& callback);
    // The same over a file, created (with its folder) when missing.
    static void Create(const std::string& filename, const ZipCallback& callback);
    // Opens `data` read-only where it lies (no copy; it must outlive the call) and runs
    // the callback; entries can be read, not changed. Data that is no zip archive, and
    // whatever the callback throws, reach the caller.
    static void Read(std::span<const uint8_t> data, const ZipCallback& callback);

    // Extracts every entry under targetPath. Entries that would land outside it ("..",
    // absolute names, links pointing out), and entries whose file already exists, raise
    // an IOException before anything is written.
    static void Unzip(const std::string& filename, const std::string& targetPath);
    static void Unzip(std::span<const uint8_t> data, const std::string& targetPath);

    // Entry operations; names match exactly. A null archive or an empty name does nothing.
    static bool HasEntry(ZipArchive* zip, std::string_view path);
    // An entry is read up to its declared size and no further: one that declares more
    // than maxSize, holds more than it declares, ends short or fails its CRC-32 raises an
    // InvalidDataException naming the entry and the cause, before (or as soon as) the
    // excess is read. Unzip and Move hold entries to their declared sizes the same way.
    static constexpr uint64_t kNoLimit = UINT64_MAX;
    static std::optional<std::vector<uint8_t>> ReadBin(ZipArchive* zip, std::string_view path, uint64_t maxSize = kNoLimit);
    static std::optional<std::string> ReadText(ZipArchive* zip, std::string_view path, uint64_t maxSize = kNoLimit);
    // Replaces the entry with the bytes, or with the text's UTF-8 bytes.
    static void Add(ZipArchive* zip, std::string_view path, std::span<const uint8_t> data);
    static void Add(ZipArchive* zip, std::string_view path, std::string_view text);
    // The same, stored uncompressed (data that does not compress, or is to be read in place).
    static void AddStored(ZipArchive* zip, std::string_view path, std::span<const uint8_t> data);
    static void Delete(ZipArchive* zip, std::string_view path);
    static void AddFile(ZipArchive* zip, std::string_view path, const std::string& filename);
    // Every file below dir, named prefix + its path relative to dir with "/" separators;
    // entries of the same names are replaced.
    static void AddDir(ZipArchive* zip, const std::string& dir, std::string_view prefix = "");
    // Renames an entry; an entry already named dst is replaced.
    static void Move(ZipArchive* zip, std::string_view src, std::string_view dst);

    // The bytes of an archive without entries: its 22-byte end record.
    static std::vector<uint8_t> EmptyArchive();
};

}  // namespace Vantor::Utils
