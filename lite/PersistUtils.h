// The codec of the text store files, one file per key:
//   bytes 0..3  StringUtils::IntHash of the text (over its UTF-16 units), little-endian;
//   bytes 4..   the text as UTF-8, each byte i XOR key[(s + i) mod k], where k is the key's
//               length and s = |IntHash(file name)| mod k. No key: the plain UTF-8 text.
// An empty key means no key.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Utils {

class PersistUtils {
public:
    // The whole file image; null (after logging "WriteData() error : ") on failure.
    // A null text is stored as the empty text.
    static std::optional<std::vector<uint8_t>> WriteData(std::string_view name, std::optional<std::string_view> text,
                                                         std::span<const uint8_t> key);
    // Writes WriteData's image to the file `name` in `path`, replacing it atomically (ReplaceFile).
    static void WriteDataFile(std::string_view path, std::string_view name, std::optional<std::string_view> text,
                              std::span<const uint8_t> key);
    // The text of a file image, or null after logging why.
    static std::optional<std::string> ReadData(std::span<const uint8_t> bytes, std::string_view name,
                                               std::span<const uint8_t> key);
    // The text of the file `name` in `path`, or null after logging why.
    static std::optional<std::string> ReadDataFile(std::string_view path, std::string_view name,
                                                   std::span<const uint8_t> key);

    // XORs `data` with the key from the scramble start of `name`; applying it twice restores the data.
    static void Scramble(std::span<uint8_t> data, std::string_view name, std::span<const uint8_t> key) noexcept;
    // |IntHash(name)| mod keyLength, the absolute value taken in 64 bits.
    static size_t ScrambleStart(std::string_view name, size_t keyLength) noexcept;

    // Whether a key name can name a file inside a store's folder: not empty, not "." or "..",
    // no '/', '\\' or NUL, and not the folder's temporary sub-folder.
    static bool IsValidName(std::string_view name) noexcept;
    // The name as it may appear in a log line (NUL and control bytes escaped).
    static std::string NameForLog(std::string_view name);

    // Sub-folder of a store's folder that holds files being written; the store never reads it.
    static constexpr std::string_view TempFolderName = ".vantor-tmp";
    // Writes `image` to a temporary file in TempFolderName, flushes it to disk, then renames it
    // over `path`/`name` (FileIO::SafeWriter), so the file always holds either its old or its new
    // image. Throws IOException on failure (the temporary file is then removed), and refuses a
    // symbolic link in place of the temporary folder or of the file.
    static void ReplaceFile(std::string_view path, std::string_view name, std::span<const uint8_t> image);
    // Removes what a killed writer left in the temporary sub-folder (regular files of the
    // writer's naming only), and the sub-folder itself when that leaves it empty. A link in
    // place of the sub-folder or inside it is never followed: it is logged and left alone.
    static void CleanTempFolder(std::string_view path) noexcept;

    // Whether ReplaceFile flushes each file to disk before its rename. On by default; turned
    // off only to measure what the flush costs.
    static inline std::atomic<bool> SyncToDisk{true};
};

}  // namespace Vantor::Utils
