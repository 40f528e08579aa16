/*
 * Builds, edits, reads and unpacks zip archives through libzip. Create and Read open an archive,
 * hand a ZipArchive to the caller's callback and close it afterwards; inside the callback that
 * pointer goes back into the entry functions such as Add, ReadBin and Move, which do nothing or
 * return an empty result when it is null or already closed. Added data stays in memory, owned by
 * the ZipArchive, until Close has libzip write the archive out. Data already in an archive is read
 * block by block against its declared size, both for ReadBin and for extraction. Unzip takes no
 * callback: it checks a plan of all entries first and only then writes files.
 */
#include "lite/ZipUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "lite/Exception.h"
#include "lite/FileIO.h"
#include "lite/Log.h"
#include "lite/TextDecoding.h"
#include "lite/ZipReader.h"

namespace fs = std::filesystem;

namespace Vantor::Utils {

using Sys::IOException;
using Sys::Log;
using Tools::Zip::InvalidDataException;

namespace {

// Lets a unique_ptr own libzip's entry handle, so it is closed on normal return and when a read or
// a block handler throws.
struct EntryCloser {
    void operator()(zip_file_t* f) const noexcept { zip_fclose(f); }
};
using EntryFile = std::unique_ptr<zip_file_t, EntryCloser>;

// The size an entry declares in the archive's directory. Throws for an entry that
// declares none or more than `limit` bytes, before anything is read.
uint64_t DeclaredSize(zip_t* za, zip_uint64_t idx, const std::string& name, uint64_t limit) {
    zip_stat_t st;
    zip_stat_init(&st);
    // The valid mask has to be tested as well as the return code: the call can succeed while the
    // size field was never filled in.
    if (zip_stat_index(za, idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw InvalidDataException(fmt::format("Zip entry {} declares no size", name));
    // A size equal to the limit passes, so a limit of 4096 admits an entry of exactly 4096 bytes.
    if (st.size > limit)
        throw InvalidDataException(
            fmt::format("Zip entry {} declares {} bytes, more than the {} bytes allowed", name, st.size, limit));
    return st.size;
}

// Hands each block of an open entry's data to `chunk`, never more than the `declared`
// bytes: an entry whose data runs past its declared size fails as soon as it does, and
// one that ends short or fails its CRC-32 fails at its end. Throws InvalidDataException.
template <class Chunk>
void ReadEntryData(EntryFile f, const std::string& name, uint64_t declared, Chunk&& chunk) {
    // The block buffer bounds the memory used per read to 64 KiB, whatever size the entry
    // declares.
    uint8_t buf[64 * 1024];
    // Counts down from the declared size. For 70000 declared bytes that arrive in full blocks, the
    // reads ask for 65536, then 4464, then 1; the last must return 0.
    uint64_t left = declared;
    for (;;) {
        // Past the declared size only one byte is asked for: to see the end (where the
        // CRC-32 is checked), or the first byte too many.
        const size_t want = left > 0 ? static_cast<size_t>(std::min<uint64_t>(left, sizeof buf)) : 1;
        const zip_int64_t n = zip_fread(f.get(), buf, want);
        if (n < 0) throw InvalidDataException(fmt::format("Cannot read zip entry {}: {}", name, zip_file_strerror(f.get())));
        if (n == 0) break;
        // Reached only when the one-byte probe found data, so the surplus byte is never handed to
        // the chunk handler.
        if (left == 0)
            throw InvalidDataException(fmt::format("Zip entry {} holds more than its declared {} bytes", name, declared));
        // Cannot wrap below zero: a read returns at most the bytes asked for, and that was capped
        // at what is left.
        left -= static_cast<uint64_t>(n);
        chunk(buf, n);
    }
    // The data ended before the declared size was reached. Blocks already handed over are not
    // taken back, so the caller has to drop what it collected; WriteEntry deletes its file for
    // this reason.
    if (left != 0)
        throw InvalidDataException(
            fmt::format("Zip entry {} ends after {} of its declared {} bytes", name, declared - left, declared));
}

// Opens the entry for decompressed reading. The handle belongs to the returned pointer and must be
// closed before the archive is, which holds here because callers pass it straight into
// ReadEntryData.
EntryFile OpenEntry(zip_t* za, zip_uint64_t idx, const std::string& name) {
    zip_file_t* f = zip_fopen_index(za, idx, 0);
    if (!f) throw InvalidDataException(fmt::format("Cannot open zip entry {}: {}", name, zip_strerror(za)));
    return EntryFile(f);
}

}  // namespace

// Owns one open libzip archive together with the memory that libzip reads from it. Create and Read
// keep it on the stack, so an exception at any point releases the handle and the source. If Close
// was not called, the destructor discards the changes instead of writing them.
class ZipArchive {
public:
    // Null before opening and after Close; the entry functions test it to tell whether the archive
    // can still be used.
    zip_t* za = nullptr;
    zip_source_t* source = nullptr;  // the buffer of an in-memory archive, kept past close
    // Data of entries added in this session: libzip reads it when the archive is
    // written, and a read of such an entry before then is answered from here.
    std::vector<std::unique_ptr<std::vector<uint8_t>>> buffers;
    // Maps an entry name to its newest data inside buffers. The pointers stay valid when buffers
    // grows, since each vector sits in its own heap allocation. Remove drops the name here but
    // leaves the data in buffers.
    std::unordered_map<std::string, const std::vector<uint8_t>*> pending;

    // Runs before the members are destroyed, so libzip lets go of the archive while the added
    // buffers still exist. The source is freed separately because it is a reference of its own.
    ~ZipArchive() {
        if (za) zip_discard(za);
        if (source) zip_source_free(source);
    }

    // Gives the entry's index, or a negative value when the name is absent. Entries added in this
    // session are found too, and deleted ones are not.
    zip_int64_t Locate(const std::string& name) const { return zip_name_locate(za, name.c_str(), 0); }

    // Adds (or replaces) an entry holding `data`, compressed at the best level (or
    // stored as it is).
    void Put(const std::string& name, std::vector<uint8_t> data, bool store = false) {
        // Ownership is taken before libzip sees the pointer, so the bytes live at a fixed address
        // until the archive object goes away.
        buffers.push_back(std::make_unique<std::vector<uint8_t>>(std::move(data)));
        const std::vector<uint8_t>* buf = buffers.back().get();
        // The final 0 tells libzip not to free the memory; it keeps only the pointer, which is why
        // buffers must outlive the archive handle.
        zip_source_t* s = zip_source_buffer(za, buf->data(), buf->size(), 0);
        if (!s) throw IOException(fmt::format("Cannot add zip entry {}: {}", name, zip_strerror(za)));
        // On success the archive takes over the source. An existing entry of the same name gets
        // the new data in place, which AddDir and Move rely on because they do not delete first.
        zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The message is copied before the clean-up call. The source is still owned here,
            // because a failed add does not take it over.
            std::string err = zip_strerror(za);
            zip_source_free(s);
            throw IOException(fmt::format("Cannot add zip entry {}: {}", name, err));
        }
        // Only records the choice: the compression itself runs when the archive is closed. Level 9
        // is deflate's strongest and slowest setting.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 9);
        // Recorded last, so a failed add leaves no pending data under the name. Adding the same
        // name again points it at the newer buffer.
        pending[name] = buf;
    }

    // Marks the entry as deleted in libzip and forgets its pending data, so a later read cannot
    // return bytes of an entry that is gone. The index must come from Locate for the same name.
    void Remove(zip_int64_t idx, const std::string& name) {
        zip_delete(za, static_cast<zip_uint64_t>(idx));
        pending.erase(name);
    }

    // Returns a copy of the entry's bytes. Data added in this session comes from pending, as
    // libzip cannot open an entry whose new data has not been written yet; everything else is
    // decompressed by ReadIndex. The limit holds on both paths.
    std::vector<uint8_t> Read(zip_int64_t idx, const std::string& name, uint64_t limit = ZipUtils::kNoLimit) {
        if (auto it = pending.find(name); it != pending.end()) {
            if (it->second->size() > limit)
                throw InvalidDataException(fmt::format("Zip entry {} holds {} bytes, more than the {} bytes allowed", name,
                                                       it->second->size(), limit));
            return *it->second;
        }
        return ReadIndex(za, static_cast<zip_uint64_t>(idx), name, limit);
    }

    // Static and free of pending data, so extraction can use it on a bare libzip handle.
    static std::vector<uint8_t> ReadIndex(zip_t* za, zip_uint64_t idx, const std::string& name,
                                          uint64_t limit = ZipUtils::kNoLimit) {
        const uint64_t declared = DeclaredSize(za, idx, name, limit);
        std::vector<uint8_t> out;
        // Reserves at most 64 MiB up front. An entry that declares 3 GiB but holds little data
        // therefore costs 64 MiB of reservation, and beyond that the vector grows only with bytes
        // that really arrive.
        out.reserve(static_cast<size_t>(std::min<uint64_t>(declared, uint64_t(64) << 20)));
        ReadEntryData(OpenEntry(za, idx, name), name, declared,
                      [&](const uint8_t* data, zip_int64_t n) { out.insert(out.end(), data, data + n); });
        return out;
    }

    // Writes the archive out. Throws when libzip cannot.
    void Close() {
        // A successful zip_close frees the handle, but a failed one leaves the archive open. It is
        // then discarded here and za cleared, so the destructor does not release it a second time.
        if (zip_close(za) != 0) {
            std::string err = zip_strerror(za);
            zip_discard(za);
            za = nullptr;
            throw IOException("Cannot write zip archive: " + err);
        }
        za = nullptr;
    }
};

namespace {

// Turns the plain error code from zip_open into text. The text is copied into a string before the
// error object that backs it is finished.
std::string LibzipError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string s = zip_error_strerror(&e);
    zip_error_fini(&e);
    return s;
}

// The common guard of the entry functions: the pointer is tested before za is read through it, and
// an empty path counts as unusable.
bool Usable(ZipArchive* zip, std::string_view path) { return zip && zip->za && !path.empty(); }

// Reads a whole file into memory. An empty file gives an empty vector, while nullopt means that it
// could not be opened or that fewer bytes arrived than its measured size.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& filename) {
    std::ifstream in(filename, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<uint8_t> out;
    in.seekg(0, std::ios::end);
    auto size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) out.resize(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    if (static_cast<size_t>(in.gcount()) != out.size()) return std::nullopt;
    return out;
}

// The error code overload turns lookup failures into false instead of an exception. A link to a
// regular file counts as one.
bool IsRegularFile(const std::string& filename) {
    std::error_code ec;
    return !filename.empty() && fs::is_regular_file(filename, ec);
}

// Runs the caller's code and swallows whatever it throws. Both Create functions then go on to
// Close, so changes made before the exception are still written. Read calls its callback directly
// instead, and there the exception reaches the caller.
template <class F>
void RunCallback(const ZipCallback& callback, ZipArchive* archive, F&& onError) {
    if (!callback) return;
    try {
        callback(archive);
    } catch (...) {
        // Called inside the handler, while the exception is still the current one and can be
        // logged.
        onError();
    }
}

// --- Extraction ------------------------------------------------------------------------------

struct Planned {
    // The position in the archive. Entries are reopened by it, so equal or oddly encoded names
    // cannot lead to the wrong data.
    zip_uint64_t index;
    std::string name;  // as stored
    // The checked path below the target, built by RelativeEntryPath. Writing uses this and not the
    // stored name.
    fs::path relative;
    bool directory;
    bool link;
    // Zero when the archive gives no time; WriteEntry then leaves the file's time alone.
    time_t mtime;
};

[[noreturn]] void Outside(const std::string& name) {
    throw IOException("Extracting Zip entry would have resulted in a file outside the specified destination directory: " +
                      name);
}

// Calls f with each part of a '/'-separated path, skipping empty and "." parts.
template <class F>
void ForEachPart(const std::string& path, F&& f) {
    size_t start = 0;
    // The bound includes path.size(), so a path ending in '/' yields one last empty part, which is
    // skipped. "a//./b/" gives "a" and "b".
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        f(part);
    }
}

// The entry's path below the target, or an error for a name that would leave it.
fs::path RelativeEntryPath(const std::string& name) {
    if (name.empty()) throw IOException("Zip entry with an empty name");
    std::string n = name;
    // Backslashes count as separators too, so "a\b" becomes a/b and "..\x" is caught by the same
    // check as "../x".
    std::replace(n.begin(), n.end(), '\\', '/');
    const bool drive = n.size() >= 2 && n[1] == ':' && ((n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= 'a' && n[0] <= 'z'));
    // Absolute names and names with a drive letter, such as "/x" or "C:x", are refused outright,
    // not made relative.
    if (n.front() == '/' || drive) Outside(name);
    fs::path rel;
    ForEachPart(n, [&](const std::string& part) {
        // Any ".." part is refused, even in "a/../b", which would stay inside the target.
        if (part == "..") Outside(name);
        rel /= part;
    });
    // May be empty, as for "./"; ExtractAll decides what that means.
    return rel;
}

bool IsLinkEntry(zip_t* za, zip_uint64_t idx) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    if (zip_file_get_external_attributes(za, idx, 0, &opsys, &attr) != 0) return false;
    // Archives made on Unix keep the file mode in the upper 16 bits of the external attributes. A
    // link with attributes 0xA1FF0000 has mode 0xA1FF, and masking out the file type leaves
    // 0xA000, which is S_IFLNK.
    return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

constexpr uint64_t kMaxLinkTarget = 4096;  // a link's text is a path

// A link entry may only point at a place inside the target.
void CheckLinkTarget(zip_t* za, const Planned& p) {
    std::vector<uint8_t> data = ZipArchive::ReadIndex(za, p.index, p.name, kMaxLinkTarget);
    std::string target(data.begin(), data.end());
    if (target.empty() || target.front() == '/' || target.find('\0') != std::string::npos) Outside(p.name);
    std::replace(target.begin(), target.end(), '\\', '/');
    // Walks the target from the link's own folder and counts the levels below the root. For a link
    // a/b, "../c" gives depths 1, 0, 1 and passes, while "../../c" gives 1, 0, -1 and is refused.
    // The test runs after each part, so a path that leaves the root and comes back is refused as
    // well.
    int depth = 0;
    std::string parent = p.relative.parent_path().generic_string();
    std::string path = parent.empty() ? target : parent + "/" + target;
    ForEachPart(path, [&](const std::string& part) {
        depth += part == ".." ? -1 : 1;
        if (depth < 0) Outside(p.name);
    });
}

// Creates the folders from root down to root/rel, refusing to pass through a link.
void MakeDirs(const fs::path& root, const fs::path& rel) {
    fs::path cur = root;
    for (const auto& part : rel) {
        cur /= part;
        std::error_code ec;
        // symlink_status looks at the path itself and does not follow it. A plain status would
        // report a link to a folder as a folder, and files would land wherever it points.
        auto st = fs::symlink_status(cur, ec);
        if (fs::is_symlink(st)) throw IOException("Zip extraction refuses to write through the link " + cur.string());
        // An existing folder is reused, so several entries can share a parent. Anything else in
        // its place stops the extraction.
        if (fs::exists(st)) {
            if (!fs::is_directory(st)) throw IOException("The file '" + cur.string() + "' already exists.");
            continue;
        }
        fs::create_directory(cur, ec);
        if (ec) throw IOException(fmt::format("Cannot create folder {}: {}", cur.string(), ec.message()));
    }
}

void WriteEntry(zip_t* za, const Planned& p, const fs::path& out) {
    // Asked before the file is created, so an entry without a declared size leaves nothing on
    // disk.
    const uint64_t declared = DeclaredSize(za, p.index, p.name, ZipUtils::kNoLimit);
    // O_EXCL makes creation fail if anything already has that name, a link included, so a file
    // that appeared after planning is not overwritten.
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) throw IOException("The file '" + out.string() + "' already exists.");
        throw IOException(fmt::format("Cannot create file {}: {}", out.string(), std::strerror(errno)));
    }
    try {
        ReadEntryData(OpenEntry(za, p.index, p.name), p.name, declared, [&](const uint8_t* data, zip_int64_t n) {
            // write may take only part of a block, so the loop goes on from where it stopped and
            // repeats a call that a signal interrupted.
            for (zip_int64_t done = 0; done < n;) {
                ssize_t w = ::write(fd, data + done, static_cast<size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) throw IOException(fmt::format("Cannot write file {}: {}", out.string(), std::strerror(errno)));
                done += w;
            }
        });
    } catch (...) {
        ::close(fd);
        ::unlink(out.c_str());
        // The half-written file has been closed and removed by now, so a failed entry leaves no
        // file that looks complete. Entries extracted earlier stay.
        throw;
    }
    if (p.mtime > 0) {
        // Sets only the modification time, in whole seconds; UTIME_OMIT leaves the access time as
        // it is.
        struct timespec times[2] = {{0, UTIME_OMIT}, {p.mtime, 0}};
        ::futimens(fd, times);
    }
    ::close(fd);
}

// Works in two passes: the first builds and checks the plan, the second creates folders and files
// in archive order. A bad name, a duplicate or an existing file found in the first pass therefore
// stops the extraction with nothing written.
void ExtractAll(zip_t* za, const std::string& targetPath) {
    const fs::path root = fs::absolute(targetPath).lexically_normal();
    const zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<Planned> plan;
    // Holds normalised relative paths, so "a/b" and "a//b" count as the same file. Folder entries
    // are not recorded and may repeat.
    std::set<fs::path> seen;
    // Every entry is checked before anything is written.
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto idx = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za, idx, ZIP_FL_ENC_GUESS);
        if (!raw) continue;
        Planned p{idx, raw, {}, false, false, 0};
        p.relative = RelativeEntryPath(p.name);
        // A trailing separator marks a folder. back() is valid because RelativeEntryPath has
        // already thrown for an empty name.
        p.directory = p.name.back() == '/' || p.name.back() == '\\';
        p.link = !p.directory && IsLinkEntry(za, idx);
        if (p.relative.empty()) {
            if (p.directory) continue;  // "./" and the like
            Outside(p.name);
        }
        if (p.link) CheckLinkTarget(za, p);
        zip_stat_t st;
        if (zip_stat_index(za, idx, 0, &st) == 0 && (st.valid & ZIP_STAT_MTIME)) p.mtime = st.mtime;
        if (!p.directory) {
            if (!seen.insert(p.relative).second) throw IOException("The file '" + (root / p.relative).string() + "' already exists.");
            std::error_code ec;
            // Looks at the path without following it, so even a link that points nowhere counts as
            // existing.
            if (fs::exists(fs::symlink_status(root / p.relative, ec)))
                throw IOException("The file '" + (root / p.relative).string() + "' already exists.");
        }
        plan.push_back(std::move(p));
    }
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) throw IOException(fmt::format("Cannot create folder {}: {}", root.string(), ec.message()));
    for (const auto& p : plan) {
        if (p.directory) {
            MakeDirs(root, p.relative);
            continue;
        }
        // Archives need not list their folders, so the parents are created for each file. For a
        // file at the top level the parent path is empty and nothing is created.
        MakeDirs(root, p.relative.parent_path());
        // A link entry is written as a file holding the link text; no link is made.
        WriteEntry(za, p, root / p.relative);
    }
}

// Takes over the source in every case: on success the archive owns it, and on failure it is freed
// here, because libzip leaves it with the caller.
zip_t* OpenForReading(zip_source_t* src) {
    zip_error_t err;
    zip_error_init(&err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!za) {
        std::string msg = zip_error_strerror(&err);
        zip_error_fini(&err);
        zip_source_free(src);
        throw InvalidDataException("Cannot open zip data: " + msg);
    }
    zip_error_fini(&err);
    return za;
}

// Opens the archive over `src` (which it takes over) and extracts every entry.
void ExtractSource(zip_source_t* src, const std::string& targetPath) {
    zip_t* za = OpenForReading(src);
    try {
        ExtractAll(za, targetPath);
    } catch (...) {
        zip_discard(za);
        throw;
    }
    // Discarding closes without writing and also frees the source, as no extra reference was
    // taken.
    zip_discard(za);
}

}  // namespace

// The smallest valid zip: a 22-byte end-of-central-directory record. The four bytes are the
// signature 0x06054b50 in little-endian order, and the zeros say no entries, no directory and no
// comment.
std::vector<uint8_t> ZipUtils::EmptyArchive() {
    std::vector<uint8_t> eocd(22, 0);
    eocd[0] = 0x50;
    eocd[1] = 0x4b;
    eocd[2] = 0x05;
    eocd[3] = 0x06;
    return eocd;
}

// An empty span with a null pointer starts a new archive.
std::vector<uint8_t> ZipUtils::Create(const ZipCallback& callback) { return Create(std::span<const uint8_t>(), callback); }

std::vector<uint8_t> ZipUtils::Create(std::span<const uint8_t> data, const ZipCallback& callback) {
    if (Log::DebugEnabled()) {
        if (data.data()) Log::Debug(fmt::format("[Zip] Create zip from byte[], {} bytes", data.size()));
        else Log::Debug("[Zip] Create new zip data");
    }
    // Owns the source and the handle from here on, so the throws below need no clean-up of their
    // own beyond the error object.
    ZipArchive archive;
    zip_error_t err;
    zip_error_init(&err);
    // libzip takes over a malloc'd copy of the bytes.
    void* copy = nullptr;
    if (!data.empty()) {
        // Must be malloc and not new, because libzip releases the copy with free. With no input
        // the pointer stays null and the buffer starts empty.
        copy = std::malloc(data.size());
        if (!copy) throw Sys::Exception("OutOfMemoryException", "Out of memory", nullptr);
        std::memcpy(copy, data.data(), data.size());
    }
    archive.source = zip_source_buffer_create(copy, data.size(), 1, &err);
    if (!archive.source) {
        // The copy still belongs to this function when the source could not be created.
        std::free(copy);
        zip_error_fini(&err);
        throw IOException("Cannot create zip buffer");
    }
    archive.za = zip_open_from_source(archive.source, ZIP_CREATE, &err);
    if (!archive.za) {
        std::string msg = zip_error_strerror(&err);
        zip_error_fini(&err);
        throw InvalidDataException("Cannot open zip data: " + msg);
    }
    zip_error_fini(&err);
    zip_source_keep(archive.source);  // the archive holds one reference, this function the other

    RunCallback(callback, &archive,
                [] { Log::ErrorCurrent("An error occurred while processing the compressed data"); });
    if (Log::DebugEnabled()) Log::Debug("[Zip] Close zip data");
    // Writes the result into the buffer source and gives up the archive's reference; the one kept
    // above is what allows reading it back below.
    archive.Close();

    std::vector<uint8_t> out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(archive.source, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && st.size > 0) {
        out.resize(static_cast<size_t>(st.size));
        if (zip_source_open(archive.source) != 0) throw IOException("Cannot read the zip buffer back");
        zip_int64_t n = zip_source_read(archive.source, out.data(), out.size());
        zip_source_close(archive.source);
        // The whole result has to arrive in one read; a short one is treated as a failure, so no
        // truncated archive is returned.
        if (n < 0 || static_cast<size_t>(n) != out.size()) throw IOException("Cannot read the zip buffer back");
    }
    // libzip writes nothing for an archive without entries; the archive is its end record.
    if (out.empty()) out = EmptyArchive();
    return out;
}

void ZipUtils::Read(std::span<const uint8_t> data, const ZipCallback& callback) {
    if (Log::DebugEnabled()) Log::Debug(fmt::format("[Zip] Create zip from byte[], {} bytes", data.size()));
    if (data.empty()) throw InvalidDataException("Cannot open zip data: no bytes");
    ZipArchive archive;
    zip_error_t err;
    zip_error_init(&err);
    // Over the caller's bytes, not a copy: libzip reads them where they are.
    archive.source = zip_source_buffer_create(data.data(), data.size(), 0, &err);
    if (!archive.source) {
        zip_error_fini(&err);
        throw IOException("Cannot create zip buffer");
    }
    archive.za = zip_open_from_source(archive.source, ZIP_RDONLY, &err);
    if (!archive.za) {
        std::string msg = zip_error_strerror(&err);
        zip_error_fini(&err);
        throw InvalidDataException("Cannot open zip data: " + msg);
    }
    zip_error_fini(&err);
    zip_source_keep(archive.source);
    // Exceptions from the callback, such as those for damaged entries, pass through to the caller.
    // Nothing is written back: the archive is read-only and its destructor discards it.
    if (callback) callback(&archive);
    if (Log::DebugEnabled()) Log::Debug("[Zip] Close zip data");
}

void ZipUtils::Create(const std::string& filename, const ZipCallback& callback) {
    if (Log::DebugEnabled()) Log::Debug("[Zip] Open zip file : " + filename);
    std::error_code ec;
    // Remembered before the folders are made: it decides both whether parents are needed and
    // whether old content is ignored.
    const bool existed = fs::exists(filename, ec);
    if (!existed) {
        fs::path parent = fs::path(filename).parent_path();
        if (!parent.empty()) fs::create_directories(parent, ec);
    }
    // A missing or empty file is a new archive.
    int flags = ZIP_CREATE;
    // The test for a missing file comes first, so the size is asked only of a file that exists.
    if (!existed || fs::file_size(filename, ec) == 0) flags |= ZIP_TRUNCATE;
    int code = 0;
    ZipArchive archive;
    // The archive's source member stays null here, since libzip opens and owns the file itself.
    // Changes reach the file only in Close.
    archive.za = zip_open(filename.c_str(), flags, &code);
    if (!archive.za) throw InvalidDataException(fmt::format("Cannot open zip file {}: {}", filename, LibzipError(code)));

    RunCallback(callback, &archive, [&] {
        Log::ErrorCurrent("An error occurred while processing the compressed file : " + filename);
    });
    if (Log::DebugEnabled()) Log::Debug("[Zip] Close zip file : " + filename);
    archive.Close();
    // libzip removes (or never writes) the file of an archive without entries.
    if (!fs::exists(filename, ec)) {
        auto eocd = EmptyArchive();
        // The folder was created above or already existed, so the writer need not make it.
        Vantor::Utils::FileIO::WriteFile(filename, eocd, {.createFolders = false});
    }
}

// A missing file is logged and ignored, while an archive that cannot be opened or extracted
// throws.
void ZipUtils::Unzip(const std::string& filename, const std::string& targetPath) {
    if (!IsRegularFile(filename)) {
        Log::Error("Cannot find zip file : " + filename);
        return;
    }
    if (Log::DebugEnabled()) Log::Debug("[Unzip] " + filename + " => " + targetPath);
    zip_error_t err;
    zip_error_init(&err);
    // Start 0 and length -1 cover the file from its beginning to its end.
    zip_source_t* src = zip_source_file_create(filename.c_str(), 0, -1, &err);
    zip_error_fini(&err);
    if (!src) throw IOException("Cannot open zip file " + filename);
    ExtractSource(src, targetPath);
}

// Empty input is logged and ignored, as a missing file is in the other overload. The bytes are
// used in place, not copied, and are no longer needed after the call.
void ZipUtils::Unzip(std::span<const uint8_t> data, const std::string& targetPath) {
    if (data.empty()) {
        Log::Error(data.data() ? "Bad zip data : System.Byte[]" : "Bad zip data : ");
        return;
    }
    if (Log::DebugEnabled()) Log::Debug(fmt::format("[Unzip] {} bytes => {}", data.size(), targetPath));
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &err);
    zip_error_fini(&err);
    if (!src) throw IOException("Cannot create zip buffer");
    ExtractSource(src, targetPath);
}

bool ZipUtils::HasEntry(ZipArchive* zip, std::string_view path) {
    if (!Usable(zip, path)) return false;
    return zip->Locate(std::string(path)) >= 0;
}

// An empty optional means that the entry is absent or the archive unusable. An entry that is
// damaged or larger than maxSize throws, so callers can tell the two apart.
std::optional<std::vector<uint8_t>> ZipUtils::ReadBin(ZipArchive* zip, std::string_view path, uint64_t maxSize) {
    if (!Usable(zip, path)) return std::nullopt;
    std::string name(path);
    if (Log::DebugEnabled()) Log::Debug("[Zip] Read bin entity " + name);
    zip_int64_t idx = zip->Locate(name);
    if (idx < 0) return std::nullopt;
    return zip->Read(idx, name, maxSize);
}

// Looks up and limits like ReadBin; maxSize counts the raw bytes before they are decoded to text.
std::optional<std::string> ZipUtils::ReadText(ZipArchive* zip, std::string_view path, uint64_t maxSize) {
    if (!Usable(zip, path)) return std::nullopt;
    std::string name(path);
    if (Log::DebugEnabled()) Log::Debug("[Zip] Read text entity " + name);
    zip_int64_t idx = zip->Locate(name);
    if (idx < 0) return std::nullopt;
    return Text::DecodeText(zip->Read(idx, name, maxSize));
}

void ZipUtils::Add(ZipArchive* zip, std::string_view path, std::span<const uint8_t> data) {
    if (!Usable(zip, path)) return;
    std::string name(path);
    // With the old entry gone, Put appends a new one at the end instead of refilling the old
    // position.
    Delete(zip, name);
    if (Log::DebugEnabled()) Log::Debug(fmt::format("[Zip] Add entity {} {} bytes", name, data.size()));
    // The bytes are copied, so the caller's span may go away before the archive is written.
    zip->Put(name, std::vector<uint8_t>(data.begin(), data.end()));
}

void ZipUtils::AddStored(ZipArchive* zip, std::string_view path, std::span<const uint8_t> data) {
    if (!Usable(zip, path)) return;
    std::string name(path);
    Delete(zip, name);
    if (Log::DebugEnabled()) Log::Debug(fmt::format("[Zip] Add stored entity {} {} bytes", name, data.size()));
    // The last argument stores the data without compression, which lets a reader use the bytes
    // where they lie in the archive.
    zip->Put(name, std::vector<uint8_t>(data.begin(), data.end()), true);
}

void ZipUtils::Add(ZipArchive* zip, std::string_view path, std::string_view text) {
    Add(zip, path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

void ZipUtils::Delete(ZipArchive* zip, std::string_view path) {
    if (!Usable(zip, path)) return;
    std::string name(path);
    zip_int64_t idx = zip->Locate(name);
    if (idx < 0) return;
    if (Log::DebugEnabled()) Log::Debug("[Zip] Delete entity " + name);
    zip->Remove(idx, name);
}

void ZipUtils::AddFile(ZipArchive* zip, std::string_view path, const std::string& filename) {
    if (!Usable(zip, path)) return;
    if (!IsRegularFile(filename)) {
        Log::Error("Cannot find filename : " + filename);
        return;
    }
    auto data = ReadFileBytes(filename);
    if (!data) throw IOException("Cannot read file " + filename);
    std::string name(path);
    // Deleted only after the file was read, so a read failure leaves the existing entry in place.
    Delete(zip, name);
    if (Log::DebugEnabled()) Log::Debug("[Zip] Add entity " + name + " from " + filename);
    zip->Put(name, std::move(*data));
}

// Adds every regular file found below the folder, replacing entries of the same name. Folders get
// no entry of their own, so empty ones leave no trace. The contents of all files stay in memory
// until the archive object is destroyed.
void ZipUtils::AddDir(ZipArchive* zip, const std::string& dir, std::string_view prefix) {
    if (!zip || !zip->za) return;
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        Log::Error("Cannot find dir : " + dir);
        return;
    }
    // Names are taken relative to the folder itself, with or without a trailing separator.
    fs::path base = fs::absolute(dir).lexically_normal();
    // A trailing separator leaves the path without a file name: "/x/in/" becomes "/x/in". The root
    // folder is kept as it is.
    if (!base.has_filename() && base.has_parent_path() && base != base.root_path()) base = base.parent_path();
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(base, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec)) files.push_back(it->path());
    }
    // Errors from opening the folder and from stepping through it both end the loop and arrive
    // here, before any entry has been added.
    if (ec) throw IOException(fmt::format("Cannot list folder {}: {}", dir, ec.message()));
    // Directory order depends on the file system; sorting gives the same entry order for the same
    // files.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::string rel = file.lexically_relative(base).generic_string();
        std::replace(rel.begin(), rel.end(), '\\', '/');
        auto data = ReadFileBytes(file.string());
        if (!data) throw IOException("Cannot read file " + file.string());
        // The prefix is joined without a separator, so it has to bring its own: for
        // "/x/in/a/b.txt" below "/x/in", "p/" gives "p/a/b.txt" but "p" gives "pa/b.txt".
        zip->Put(std::string(prefix) + rel, std::move(*data));
    }
}

void ZipUtils::Move(ZipArchive* zip, std::string_view src, std::string_view dst) {
    if (!zip || !zip->za || src.empty() || dst.empty()) return;
    std::string from(src), to(dst);
    zip_int64_t idx = zip->Locate(from);
    if (idx < 0) {
        Log::Error("Cannot find filename in zip data : " + from);
        return;
    }
    // Needed because the steps below write the target and then delete the source; with equal names
    // that would delete the entry itself.
    if (from == to) return;
    if (Log::DebugEnabled()) Log::Debug("[Zip] Copy entity " + from + " to " + to);
    // Copies the decompressed bytes into a new entry, so the moved data is deflated again on
    // closing even if it was stored before. An existing target is overwritten.
    zip->Put(to, zip->Read(idx, from));
    if (Log::DebugEnabled()) Log::Debug("[Zip] Delete entity " + from);
    // The source is removed only after the copy was added, so a failed read or add leaves it in
    // place. Its index is looked up afresh after the change to the archive.
    zip->Remove(zip->Locate(from), from);
}

}  // namespace Vantor::Utils
