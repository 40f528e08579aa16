// Static file and folder helpers: existence tests, searches, whole-file reads and
// writes (text, bytes, LZMA-alone), copies and moves.
//
// Each operation writes one debug line naming what it does (built only when debug
// output is on). Most report a failure by an error line and a false, null or -1
// result; ReadFile, WriteFile, the LZMA file forms, the searches, FileSize and
// FileModifyTime pass file-system failures on as Vantor::Sys::IOException.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Utils {

class IOUtils {
public:
    // The UTF-8 byte-order mark, offered to callers.
    static constexpr std::array<uint8_t, 3> BOM{0xEF, 0xBB, 0xBF};

    // Joins the components with '/'; a component that is an absolute path starts the
    // result afresh; every backslash then becomes '/'.
    static std::string Paths(std::initializer_list<std::string_view> paths);
    template <class... S>
    static std::string Paths(const S&... paths) {
        return Paths({std::string_view(paths)...});
    }
    // The absolute, lexically normalised form of a path (no link resolution).
    static std::string FullName(std::string_view path);

    static bool ExistFile(std::string_view filename);
    static bool ExistDir(std::string_view path);
    static bool DeleteFile(std::string_view filename);
    static bool CreateDir(std::string_view path);
    static bool DeleteDir(std::string_view path);

    // Full names of the matching files; empty when the folder does not exist. Patterns
    // know '*' (any run) and '?' (one character); "*.*" matches every name.
    static std::vector<std::string> FindFiles(std::string_view path, bool recursive = false,
                                              std::string_view pattern = "*");
    static void FindFiles(std::vector<std::string>& files, std::string_view path, bool recursive,
                          std::string_view pattern);
    // Full names of the matching folders; null when the folder does not exist.
    static std::optional<std::vector<std::string>> FindDirs(std::string_view path, bool recursive = false,
                                                            std::string_view pattern = "*");
    // Length in bytes, -1 when the file does not exist.
    static int64_t FileSize(std::string_view filename);
    // Last-write time in epoch seconds, -1 when the file does not exist.
    static int32_t FileModifyTime(std::string_view filename);

    // The whole file as text; null after logging "Read text file error : ".
    static std::optional<std::string> ReadTextFile(std::string_view filename, bool bom = false);
    // The whole file; null when it does not exist.
    static std::optional<std::vector<uint8_t>> ReadFile(std::string_view filename);
    static std::vector<uint8_t> ReadLZMAFile(std::string_view filename);
    // A null text gives an empty file.
    static void WriteTextFile(std::string_view filename, std::optional<std::string_view> text, bool bom = false);
    static void WriteFile(std::string_view filename, std::span<const uint8_t> data);
    static void WriteLZMAFile(std::string_view filename, std::span<const uint8_t> data);

    // Object-graph serialisation is not offered (it would read untrusted data back into
    // objects); both throw NotSupportedException.
    [[noreturn]] static void SerializeMethod(std::string_view filename, const std::any& list);
    [[noreturn]] static std::any ReserializeMethod(std::string_view filename);

    static bool CopyFile(std::string_view srcFile, std::string_view dstFile, bool overwrite = true);
    static bool MoveFile(std::string_view srcFile, std::string_view dstFile, bool overwrite = true);
    static bool MoveDir(std::string_view srcPath, std::string_view dstPath, bool overwrite = true);
    // Copies the folder's files matching `pattern` (all when empty) and accepted by `rule`
    // (all when null); with `recursive`, every file of every sub-folder as well.
    static bool CopyDir(std::string_view source, std::string_view target, bool recursive = true,
                        std::string_view pattern = {},
                        const std::function<bool(const std::string&)>& rule = nullptr);

    // Wildcard match of a file name against '*' and '?'.
    static bool MatchPattern(std::string_view name, std::string_view pattern) noexcept;
};

}  // namespace Vantor::Utils
