/*
 * Wraps std::filesystem, POSIX stat and the FileIO layer in static file and folder calls that keep
 * no state between them. PassOn turns file-system exceptions into IOException; calls that answer
 * with a result catch that, log it and give false or null, while the others let it travel to the
 * caller. Whole-file reads and writes go through ReadAll and WriteAll, with text decoding and LZMA
 * layered around them. Copies and moves first compare full names through SamePath, because
 * overwriting or deleting a target that is also the source would destroy the data.
 */
#include "lite/IOUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "lite/DataUtils.h"
#include "lite/Exception.h"
#include "lite/LZMARequest.h"
#include "lite/Log.h"
#include "lite/FileIO.h"
#include "lite/TextDecoding.h"
#include "lite/Utf16.h"

namespace Vantor::Utils {

namespace fs = std::filesystem;
using Vantor::Sys::IOException;
using Vantor::Sys::Log;

namespace {

fs::path ToPath(std::string_view s) { return fs::path(std::string(s)); }

using FileIO::ThrowErrno;

// Runs `f`, turning the standard library's file-system failures into our IOException.
template <class F>
auto PassOn(F&& f) -> decltype(f()) {
    // filesystem_error derives from system_error, so it has to be caught first. Exceptions of
    // other types thrown inside f pass through unchanged.
    try {
        return f();
    } catch (const fs::filesystem_error& e) {
        throw IOException(e.what());
    } catch (const std::system_error& e) {
        throw IOException(e.what());
    }
}

// The error being handled, as our error type, for the log.
std::shared_ptr<const Vantor::Sys::Exception> Current() { return Vantor::Sys::Exception::FromCurrent(); }

// Uses the error_code form, so a path that cannot be examined counts as no folder instead of
// throwing. Links are followed.
bool IsDir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Everything that exists and is not a folder counts as a file, including pipes and devices. Links
// are followed, so a link whose target is gone is not a file.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    auto st = fs::status(p, ec);
    return !ec && fs::exists(st) && !fs::is_directory(st);
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    auto data = FileIO::ReadFile(path);
    // ReadFile gives an empty optional instead of throwing when there is nothing to open; callers
    // of ReadAll expect bytes or an exception, so that case becomes ENOENT here.
    if (!data) ThrowErrno(ENOENT, "Cannot open", path);
    return std::move(*data);
}

// Writes a and then b as one file, which lets a byte-order mark precede a body without joining the
// buffers. Folders are not created here, so callers make the parent first. Commit is reached only
// after both writes have returned without throwing.
void WriteAll(const std::string& path, std::span<const uint8_t> a, std::span<const uint8_t> b) {
    FileIO::SafeWriter w(path, {.createFolders = false});
    w.Write(a);
    w.Write(b);
    w.Commit();
}

// Text decoding as the platform's reader does it: a UTF-8 mark is always skipped; with
// `bom`, UTF-32 and UTF-16 marks select those encodings.
std::string DecodeText(const std::vector<uint8_t>& b, bool bom) {
    return bom ? Vantor::Text::DecodeText(b) : Vantor::Text::DecodeUtf8Text(b);
}

// equivalent asks the file system, so two names joined by a symbolic or hard link count as the
// same. It cannot confirm a path that does not exist yet, so the names are then compared as text:
// "/a/b/../c" equals "/a/c". The text comparison does not make relative names absolute, which is
// why callers pass full names.
bool SamePath(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    return a.lexically_normal() == b.lexically_normal();
}

// Copies one folder level, then recurses. Pattern and rule filter the files of the top level only,
// since the recursive call passes neither. topTarget stays the original target at every depth, so
// that the copy can recognise its own output.
void CopyDirFiles(const fs::path& src, const fs::path& dst, const fs::path& topTarget, bool recursive,
                  std::string_view pattern, const std::function<bool(const std::string&)>* rule) {
    PassOn([&] { fs::create_directories(dst); });
    std::vector<fs::path> subdirs;
    PassOn([&] {
        for (const auto& e : fs::directory_iterator(src)) {
            std::error_code ec;
            if (fs::is_directory(e.status(ec))) {
                // status follows links while is_symlink looks at the entry itself, so a linked
                // folder lands in this branch and is left out of the copy. Following it could loop
                // for ever.
                if (!e.is_symlink(ec)) subdirs.push_back(e.path());  // linked folders are not followed
                continue;
            }
            std::string name = e.path().filename().string();
            if (!pattern.empty() && !IOUtils::MatchPattern(name, pattern)) continue;
            std::string full = e.path().string();
            // The pointer is null below the top level, and the function it points to may be empty;
            // calling an empty std::function would throw. The rule receives the full source path,
            // whereas the pattern sees the name alone.
            if (rule && *rule && !(*rule)(full)) continue;
            fs::path to = dst / name;
            if (Log::DebugEnabled()) Log::Debug("[Copy] " + full + " => " + to.string());
            fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
        }
    });
    if (!recursive) return;
    for (const auto& sub : subdirs) {
        // Copying /a to /a/b creates /a/b before /a is listed, so it shows up among the
        // sub-folders. Without this test the copy would descend into its own output and nest
        // without end.
        if (SamePath(sub, topTarget)) continue;  // copying a folder into itself
        CopyDirFiles(sub, dst / sub.filename(), topTarget, true, {}, nullptr);
    }
}

}  // namespace

// Empty components are skipped. "a", "b\", "c" grows as "a", "a/b\", "a/b\c" and ends as "a/b/c";
// "a", "/x", "y" restarts at the second part and gives "/x/y".
std::string IOUtils::Paths(std::initializer_list<std::string_view> paths) {
    std::string out;
    for (std::string_view p : paths) {
        if (p.empty()) continue;
        if (p.front() == '/') {
            out.assign(p);
            continue;
        }
        if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
        out += p;
    }
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::string IOUtils::FullName(std::string_view path) {
    std::error_code ec;
    fs::path p = fs::absolute(ToPath(path), ec);
    // If the absolute form cannot be computed, the path is normalised as given, so the result may
    // still be relative.
    if (ec) p = ToPath(path);
    return p.lexically_normal().string();
}

bool IOUtils::ExistFile(std::string_view filename) {
    if (Log::DebugEnabled()) Log::Debug("[Exist] " + FullName(filename));
    return IsFile(ToPath(filename));
}

bool IOUtils::ExistDir(std::string_view path) {
    if (Log::DebugEnabled()) Log::Debug("[Exist] " + FullName(path));
    return IsDir(ToPath(path));
}

bool IOUtils::DeleteFile(std::string_view filename) {
    fs::path p = ToPath(filename);
    // A file that is already gone counts as deleted. A folder of that name also gives true and is
    // left in place.
    if (!IsFile(p)) return true;
    if (Log::DebugEnabled()) Log::Debug("[Delete] " + FullName(filename));
    try {
        PassOn([&] { fs::remove(p); });
        return true;
    } catch (...) {
        Log::Error("Delete file error : " + FullName(filename), Current());
        return false;
    }
}

bool IOUtils::CreateDir(std::string_view path) {
    fs::path p = ToPath(path);
    if (IsDir(p)) return true;
    if (Log::DebugEnabled()) Log::Debug("[Create] " + FullName(path));
    try {
        // Thrown inside the try block, so an empty path ends like other failures here: logged,
        // with a false result.
        if (path.empty()) throw Vantor::Sys::ArgumentException("The path is empty");
        PassOn([&] {
            fs::create_directories(p);
            // create_directories reports success for an existing file of that name
            if (!IsDir(p)) ThrowErrno(EEXIST, "Cannot create folder", p.string());
        });
        return true;
    } catch (...) {
        Log::Error("Create dir error", Current());
        return false;
    }
}

bool IOUtils::DeleteDir(std::string_view path) {
    fs::path p = ToPath(path);
    if (!IsDir(p)) return true;
    if (Log::DebugEnabled()) Log::Debug("[Delete] " + FullName(path));
    try {
        PassOn([&] { fs::remove_all(p); });
        return true;
    } catch (...) {
        Log::Error("Delete directory error : " + FullName(path), Current());
        return false;
    }
}

bool IOUtils::MatchPattern(std::string_view name, std::string_view pattern) noexcept {
    if (pattern == "*" || pattern == "*.*") return true;
    // Both strings are compared as code points, so '?' takes one whole character even when it is
    // several bytes in UTF-8. The loops rely on DecodeUtf8 moving i forward. The comparison is
    // case-sensitive.
    std::u32string n, p;
    for (size_t i = 0; i < name.size();) n.push_back(Vantor::Text::DecodeUtf8(name, i));
    for (size_t i = 0; i < pattern.size();) p.push_back(Vantor::Text::DecodeUtf8(pattern, i));
    // Greedy match with backtracking to the last '*'.
    size_t ni = 0, pi = 0, star = std::u32string::npos, mark = 0;
    // star is the position of the last '*' and mark the name position up to which it has matched.
    // For "aab" against "*ab": the star takes nothing, 'a' matches, the second 'a' fails against
    // 'b'; mark moves to 1, matching resumes there, and "ab" completes the match.
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == U'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u32string::npos) {
            // Lets the last '*' take one more character and retries the pattern just after it.
            // Earlier stars need no second try, as a later '*' can absorb whatever they would
            // have.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == U'*') ++pi;
    // With the name used up, only trailing stars may remain, since they can match nothing: "ab"
    // fits "ab*" but not "ab?". An empty pattern fits only an empty name.
    return pi == p.size();
}

std::vector<std::string> IOUtils::FindFiles(std::string_view path, bool recursive, std::string_view pattern) {
    std::vector<std::string> files;
    FindFiles(files, path, recursive, pattern);
    return files;
}

// Appends to files and keeps what the list already holds. A folder's own matches come before those
// of its sub-folders; within one folder the order is whatever the directory iterator yields. The
// pattern tests file names only and does not limit which folders are entered.
void IOUtils::FindFiles(std::vector<std::string>& files, std::string_view path, bool recursive,
                        std::string_view pattern) {
    fs::path root = ToPath(FullName(path));
    if (!IsDir(root)) return;
    std::vector<fs::path> subdirs;
    PassOn([&] {
        for (const auto& e : fs::directory_iterator(root)) {
            std::error_code ec;
            bool link = e.is_symlink(ec);
            if (fs::is_directory(e.status(ec))) {
                // Linked folders are not entered, which prevents endless cycles; a link to a file
                // is still listed below.
                if (!link) subdirs.push_back(e.path());
                continue;
            }
            if (MatchPattern(e.path().filename().string(), pattern)) files.push_back(e.path().string());
        }
    });
    if (!recursive) return;
    for (const auto& d : subdirs) FindFiles(files, d.string(), true, pattern);
}

std::optional<std::vector<std::string>> IOUtils::FindDirs(std::string_view path, bool recursive,
                                                          std::string_view pattern) {
    fs::path root = ToPath(FullName(path));
    if (!IsDir(root)) return std::nullopt;
    std::vector<std::string> out;
    std::function<void(const fs::path&)> walk = [&](const fs::path& dir) {
        for (const auto& e : fs::directory_iterator(dir)) {
            std::error_code ec;
            if (!fs::is_directory(e.status(ec))) continue;
            if (MatchPattern(e.path().filename().string(), pattern)) out.push_back(e.path().string());
            // Descent does not depend on the pattern, so matches beneath a non-matching folder are
            // found. A linked folder can be listed but is not entered.
            if (recursive && !e.is_symlink(ec)) walk(e.path());
        }
    };
    PassOn([&] { walk(root); });
    return out;
}

int64_t IOUtils::FileSize(std::string_view filename) {
    struct stat st {};
    std::string p(filename);
    if (::stat(p.c_str(), &st) != 0) {
        // ENOTDIR means that a parent component is a file, so the path cannot exist either. Other
        // errors, such as denied access, say nothing about existence and are thrown.
        if (errno == ENOENT || errno == ENOTDIR) return -1;
        ThrowErrno(errno, "Cannot stat", p);
    }
    if (S_ISDIR(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

int32_t IOUtils::FileModifyTime(std::string_view filename) {
    struct stat st {};
    std::string p(filename);
    if (::stat(p.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return -1;
        ThrowErrno(errno, "Cannot stat", p);
    }
    if (S_ISDIR(st.st_mode)) return -1;
    // Going through milliseconds makes the later division cut toward zero: half a second before
    // the epoch is tv_sec -1 plus 500 ms, so -500 ms, which gives 0 and not -1.
    const int64_t ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return static_cast<int32_t>(ms / 1000);
}

std::optional<std::string> IOUtils::ReadTextFile(std::string_view filename, bool bom) {
    if (Log::DebugEnabled()) Log::Debug("[read] " + std::string(filename));
    try {
        // ReadAll throws for a missing file, so here absence is logged as an error, unlike in
        // ReadFile, which returns null quietly.
        return DecodeText(ReadAll(std::string(filename)), bom);
    } catch (...) {
        Log::Error("Read text file error : " + std::string(filename), Current());
        return std::nullopt;
    }
}

std::optional<std::vector<uint8_t>> IOUtils::ReadFile(std::string_view filename) {
    std::string full = FullName(filename);
    if (Log::DebugEnabled()) Log::Debug("[read] " + full);
    if (!IsFile(ToPath(full))) {
        // A name that exists as something other than a file is an error, as the platform reports it.
        if (IsDir(ToPath(full))) ThrowErrno(EISDIR, "Cannot read", full);
        return std::nullopt;
    }
    // The file may vanish after the test above; ReadAll then throws instead of returning null.
    return ReadAll(full);
}

std::vector<uint8_t> IOUtils::ReadLZMAFile(std::string_view filename) {
    auto data = ReadFile(filename);
    // Absence raises ArgumentNullException and not IOException, so a caller catching only
    // IOException does not see it.
    if (!data) throw Vantor::Sys::ArgumentNullException("data is null : " + std::string(filename));
    try {
        return DataUtils::UncompressByLZMA(std::move(*data));
    } catch (const Vantor::Tools::LZMA::DataErrorException&) {
        // A file that does not hold a whole LZMA stream is a file error for the caller.
        throw IOException("Cannot uncompress " + std::string(filename), Vantor::Sys::Exception::FromCurrent());
    }
}

void IOUtils::WriteTextFile(std::string_view filename, std::optional<std::string_view> text, bool bom) {
    fs::path full = ToPath(FullName(filename));
    fs::path dir = full.parent_path();
    if (!dir.empty() && !IsDir(dir)) {
        if (Log::DebugEnabled()) Log::Debug("[mkdir] " + dir.string());
        // This lies outside the try block, so failing to create the folder reaches the caller,
        // while a failed write below is only logged.
        PassOn([&] { fs::create_directories(dir); });
    }
    if (Log::DebugEnabled()) {
        Log::Debug("[write] " + std::string(filename) + " size : " +
                   (text ? std::to_string(Vantor::Text::Utf16Length(*text)) : std::string("<null>")));
    }
    try {
        // body must outlive the call below, which receives only a view of it. With bom set, a null
        // text still writes the three mark bytes.
        std::string body = text ? Vantor::Text::ToValidUtf8(*text) : std::string();
        WriteAll(full.string(), bom ? std::span<const uint8_t>(BOM) : std::span<const uint8_t>(),
                 std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    } catch (...) {
        Log::Error("Write text file error : " + std::string(filename), Current());
    }
}

void IOUtils::WriteFile(std::string_view filename, std::span<const uint8_t> data) {
    fs::path full = ToPath(FullName(filename));
    fs::path dir = full.parent_path();
    // Creates the folder directly and not through CreateDir, which would log the failure and
    // return false where this method has to throw.
    if (!dir.empty() && !IsDir(dir)) PassOn([&] { fs::create_directories(dir); });
    if (Log::DebugEnabled()) Log::Debug("[write] " + full.string() + " size : " + std::to_string(data.size()));
    WriteAll(full.string(), data, {});
}

void IOUtils::WriteLZMAFile(std::string_view filename, std::span<const uint8_t> data) {
    // Compression finishes before WriteFile starts, so an exception from it leaves an existing
    // target untouched.
    WriteFile(filename, DataUtils::CompressByLZMA(data));
}

void IOUtils::SerializeMethod(std::string_view, const std::any&) {
    throw Vantor::Sys::NotSupportedException("Object serialisation is not supported");
}

std::any IOUtils::ReserializeMethod(std::string_view) {
    throw Vantor::Sys::NotSupportedException("Object serialisation is not supported");
}

bool IOUtils::CopyFile(std::string_view srcFile, std::string_view dstFile, bool overwrite) {
    if (!IsFile(ToPath(srcFile))) {
        Log::Error("Cannot find src file : " + std::string(srcFile));
        return false;
    }
    try {
        fs::path dst = ToPath(FullName(dstFile));
        // Because dst is a full name, a bare "out.txt" yields the current folder as parent and not
        // an empty path, which CreateDir would refuse.
        if (!CreateDir(dst.parent_path().string())) throw IOException("Cannot create the target folder");
        if (Log::DebugEnabled()) Log::Debug("[Copy] " + std::string(srcFile) + " => " + std::string(dstFile));
        if (SamePath(ToPath(FullName(srcFile)), dst)) ThrowErrno(EEXIST, "Cannot copy a file onto itself", dstFile);
        PassOn([&] {
            // Without overwrite, an existing target makes copy_file fail, and the method logs that
            // and returns false.
            fs::copy_file(ToPath(srcFile), dst, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
        });
        return true;
    } catch (...) {
        Log::Error("Copy file error", Current());
        return false;
    }
}

bool IOUtils::MoveFile(std::string_view srcFile, std::string_view dstFile, bool overwrite) {
    if (!IsFile(ToPath(srcFile))) {
        Log::Error("Cannot find src file : " + std::string(srcFile));
        return false;
    }
    if (Log::DebugEnabled()) Log::Debug("[Move] " + std::string(srcFile) + " => " + std::string(dstFile));
    try {
        fs::path src = ToPath(srcFile), dst = ToPath(dstFile);
        // Deleting the target first would delete the source itself.
        if (SamePath(ToPath(FullName(srcFile)), ToPath(FullName(dstFile))))
            ThrowErrno(EEXIST, "Cannot move a file onto itself", dstFile);
        if (overwrite) {
            if (ExistFile(dstFile)) DeleteFile(dstFile);
        } else if (fs::exists(fs::symlink_status(dst))) {
            // symlink_status looks at the name itself, so even a link pointing nowhere counts as
            // existing; rename would otherwise replace it silently.
            ThrowErrno(EEXIST, "Cannot move onto an existing file", dstFile);
        }
        PassOn([&] {
            std::error_code ec;
            fs::rename(src, dst, ec);
            // rename works only within one file system. Across two, the file is copied and the
            // source removed afterwards, so a failed copy leaves the source intact.
            if (ec == std::errc::cross_device_link) {
                fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
                fs::remove(src);
            } else if (ec) {
                throw fs::filesystem_error("Cannot move", src, dst, ec);
            }
        });
        return true;
    } catch (...) {
        Log::Error("Move file error", Current());
        return false;
    }
}

bool IOUtils::MoveDir(std::string_view srcPath, std::string_view dstPath, bool overwrite) {
    if (!IsDir(ToPath(srcPath))) {
        Log::Error("Cannot find src path : " + std::string(srcPath));
        return false;
    }
    if (Log::DebugEnabled()) Log::Debug("[Move] " + std::string(srcPath) + " => " + std::string(dstPath));
    try {
        fs::path src = ToPath(FullName(srcPath)), dst = ToPath(FullName(dstPath));
        if (SamePath(src, dst)) ThrowErrno(EEXIST, "Cannot move a folder onto itself", dstPath);
        // For source /a, target /a/b gives "b" and is refused, while /ab gives "../ab" and passes,
        // which a plain prefix test would get wrong. The check must precede the deletion below,
        // which would otherwise remove part of the source.
        auto rel = dst.lexically_relative(src);
        if (!rel.empty() && *rel.begin() != "..") ThrowErrno(EINVAL, "Cannot move a folder into itself", dstPath);
        if (overwrite) {
            if (ExistDir(dstPath)) DeleteDir(dstPath);
        } else if (fs::exists(fs::symlink_status(dst))) {
            ThrowErrno(EEXIST, "Cannot move onto an existing folder", dstPath);
        }
        // There is no copy fallback here: moving to another file system fails, is logged and gives
        // false.
        PassOn([&] { fs::rename(src, dst); });
        return true;
    } catch (const Vantor::Sys::Exception& e) {
        Log::Error("Move path error, " + std::string(srcPath) + " => " + std::string(dstPath) + ", error : " +
                       e.Message(),
                   e);
        return false;
    } catch (const std::exception& e) {
        Log::Error("Move path error, " + std::string(srcPath) + " => " + std::string(dstPath) + ", error : " + e.what(),
                   Current());
        return false;
    }
}

bool IOUtils::CopyDir(std::string_view source, std::string_view target, bool recursive, std::string_view pattern,
                      const std::function<bool(const std::string&)>& rule) {
    fs::path src = ToPath(FullName(source));
    if (!IsDir(src)) {
        Log::Error("Cannot find source path : " + src.string());
        return true;
    }
    fs::path dst = ToPath(FullName(target));
    if (SamePath(src, dst)) return true;  // every file is already in place
    // dst is passed twice, as the folder to fill now and as the fixed top target for the recursion
    // check. Copy failures leave as IOException, not as a false result.
    CopyDirFiles(src, dst, dst, recursive, pattern, &rule);
    return true;
}

}  // namespace Vantor::Utils
