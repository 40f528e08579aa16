/*
 * Reads zip archives, either from a file or from bytes the caller holds in memory. A byte source
 * gives bytes at an offset, a little-endian reader adds a current position, the record types load
 * themselves from that reader, and ZipReader builds its index on top. Construction finds the end
 * record, then reads the central directory it points to into a list of headers and a dictionary of
 * lower-cased names. Extraction starts from a central header, goes to the local header for the
 * start of the data, then checks size and CRC-32. All reads of one ZipReader share a single
 * position, so each operation seeks first and two must not overlap.
 */
#include "lite/ZipReader.h"

#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wctype.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "lite/Utf16.h"

namespace Vantor::Tools::Zip {

using Sys::ArgumentException;
using Sys::ArgumentOutOfRangeException;
using Sys::EndOfStreamException;

// ---------------------------------------------------------------------------------------------
// Streams

class ByteSource {
public:
    // The reader owns its source through a pointer to this base, so the destructor must be virtual
    // for the file descriptor to be closed.
    virtual ~ByteSource() = default;
    virtual int64_t Size() const = 0;
    // Up to n bytes at offset; the count read (0 at or past the end).
    virtual size_t ReadAt(int64_t offset, uint8_t* dst, size_t n) = 0;
    // An empty span means no direct view is offered; callers then copy the bytes with ReadAt.
    virtual std::span<const uint8_t> View(int64_t, size_t) const { return {}; }
    virtual bool IsMemory() const noexcept { return false; }
};

namespace {

// Borrows the caller's bytes without copying them, so they must outlive this source and the spans
// taken from View.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
    int64_t Size() const override { return static_cast<int64_t>(data_.size()); }
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override {
        // View does the range checks, so a read across the end copies just the part that exists.
        auto v = View(offset, n);
        if (!v.empty()) std::memcpy(dst, v.data(), v.size());
        return v.size();
    }
    std::span<const uint8_t> View(int64_t offset, size_t n) const override {
        // The offset is checked while still signed, since a negative one would turn into a huge
        // size_t. With 10 bytes of data, offset 8 and n = 5 give a span of 2 bytes.
        if (offset < 0 || offset >= Size()) return {};
        size_t avail = data_.size() - static_cast<size_t>(offset);
        return data_.subspan(static_cast<size_t>(offset), std::min(n, avail));
    }
    bool IsMemory() const noexcept override { return true; }

private:
    std::span<const uint8_t> data_;
};

// Owns one descriptor and reads it with pread, which takes the offset as an argument and leaves
// the descriptor's own position alone.
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) {
            // Saved at once, because building the message can change errno.
            int e = errno;
            if (e == ENOENT || e == ENOTDIR)
                throw Sys::FileNotFoundException("Could not find file '" + path + "'.");
            throw Sys::IOException(fmt::format("Cannot open file '{}': {}", path, std::strerror(e)));
        }
        struct stat st {};
        // open also succeeds on a directory when read-only, so the file kind is tested here. The
        // descriptor is closed by hand since the destructor does not run when a constructor
        // throws.
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            throw Sys::IOException("Access to the path '" + path + "' is denied.");
        }
        size_ = st.st_size;
    }
    ~FileSource() override {
        if (fd_ >= 0) ::close(fd_);
    }
    int64_t Size() const override { return size_; }
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n) override {
        if (offset < 0 || offset >= size_) return 0;
        size_t done = 0;
        // pread may return fewer bytes than asked, so it is repeated until n are in. An
        // interrupted call is retried, and 0 means the end of the file, which leaves a short count
        // for the caller to notice.
        while (done < n) {
            ssize_t got = ::pread(fd_, dst + done, n - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
            if (got < 0) {
                if (errno == EINTR) continue;
                throw Sys::IOException(fmt::format("Read error: {}", std::strerror(errno)));
            }
            if (got == 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

[[noreturn]] void ThrowEndOfStream() { throw EndOfStreamException("Unable to read beyond the end of the stream."); }

}  // namespace

LittleEndianReader::LittleEndianReader(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
LittleEndianReader::~LittleEndianReader() = default;

int64_t LittleEndianReader::Length() const {
    if (!source_) throw Sys::InvalidOperationException("Cannot access a closed stream.");
    return source_->Size();
}

bool LittleEndianReader::IsMemory() const noexcept { return source_ && source_->IsMemory(); }

// Afterwards Length and Read throw, while IsMemory gives false and View gives an empty span.
void LittleEndianReader::Close() { source_.reset(); }

// Advances by the count actually read; a short read is reported through the result, not as an
// error.
size_t LittleEndianReader::Read(uint8_t* dst, size_t n) {
    if (!source_) throw Sys::InvalidOperationException("Cannot access a closed stream.");
    size_t got = source_->ReadAt(pos_, dst, n);
    pos_ += static_cast<int64_t>(got);
    return got;
}

// On a short read the position has already moved past the bytes that were there when this throws.
void LittleEndianReader::ReadExactly(uint8_t* dst, size_t n) {
    if (Read(dst, n) != n) ThrowEndOfStream();
}

std::vector<uint8_t> LittleEndianReader::ReadBytes(size_t n) {
    // The count is cut to what is left before the buffer is allocated, so a large length field in
    // a small archive costs little memory. The result may thus be shorter than n, and callers that
    // need all bytes must compare sizes.
    int64_t avail = std::max<int64_t>(0, Length() - pos_);
    std::vector<uint8_t> out(std::min<int64_t>(static_cast<int64_t>(n), avail));
    out.resize(Read(out.data(), out.size()));
    return out;
}

// Takes an absolute offset and leaves the current position unchanged.
std::span<const uint8_t> LittleEndianReader::View(int64_t pos, size_t n) const {
    return source_ ? source_->View(pos, n) : std::span<const uint8_t>{};
}

uint16_t LittleEndianReader::ReadUInt16() {
    uint8_t b[2];
    ReadExactly(b, 2);
    // Built by shifts, so the result does not depend on the host's byte order: bytes 0x50 0x4b
    // give 0x4b50.
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t LittleEndianReader::ReadUInt32() {
    uint8_t b[4];
    ReadExactly(b, 4);
    // Each byte is widened first, as shifting a promoted int by 24 could reach its sign bit.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// ---------------------------------------------------------------------------------------------
// Records

namespace ReaderExtensions {

// stringSize counts bytes in the archive. The returned string can be longer, since an invalid byte
// becomes the three-byte U+FFFD, or shorter if the data ends early.
std::string readFixedString(LittleEndianReader& r, size_t stringSize) {
    std::vector<uint8_t> bytes = r.ReadBytes(stringSize);
    return Text::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

DataDescriptor readDataDescriptor(LittleEndianReader& r) {
    DataDescriptor d;
    d.load(r);
    return d;
}

LocalHeader readLocalZipHeader(LittleEndianReader& r) {
    LocalHeader h;
    h.load(r);
    return h;
}

CentralDirectoryFileHeader readCentralDirectoryFileHeader(LittleEndianReader& r) {
    CentralDirectoryFileHeader h;
    h.load(r);
    return h;
}

EndOfCentralDirectoryRecord readEndOfCentralDirectoryRecord(LittleEndianReader& r) {
    EndOfCentralDirectoryRecord e;
    e.load(r);
    return e;
}

}  // namespace ReaderExtensions

namespace {

// The fields a local header and a central directory entry share, in the order both store them.
template <class Header>
void readEntryFields(LittleEndianReader& r, Header& h) {
    // These 24 bytes are read strictly in sequence, so reordering the lines would put values in
    // the wrong fields.
    h.bitFlag = r.ReadUInt16();
    h.compressionMethod = r.ReadUInt16();
    h.lastModificationTime = r.ReadUInt16();
    h.lastModificationDate = r.ReadUInt16();
    h.crc32 = r.ReadUInt32();
    h.compressedSize = r.ReadUInt32();
    h.uncompressedSize = r.ReadUInt32();
    h.filenameLength = r.ReadUInt16();
    h.extraFieldLength = r.ReadUInt16();
}

// Uses the lengths set by readEntryFields, so the fixed part must be loaded first and the position
// left right behind it.
template <class Header>
void readNameAndExtra(LittleEndianReader& r, Header& h) {
    h.filename = ReaderExtensions::readFixedString(r, h.filenameLength);
    h.extraField = r.ReadBytes(h.extraFieldLength);
}

}  // namespace

// Consumes 30 bytes. The signature is stored here without being compared.
void LocalHeader::loadFixedPart(LittleEndianReader& r) {
    signature = r.ReadUInt32();
    minVersion = r.ReadUInt16();
    readEntryFields(r, *this);
}

void LocalHeader::loadVariablePart(LittleEndianReader& r) {
    readNameAndExtra(r, *this);
}

// Consumes 46 bytes: 8 before the shared fields, 24 for them and 14 after.
void CentralDirectoryFileHeader::loadFixedPart(LittleEndianReader& r) {
    signature = r.ReadUInt32();
    versionMadeBy = r.ReadUInt16();
    versionToExtract = r.ReadUInt16();
    readEntryFields(r, *this);
    fileCommentLength = r.ReadUInt16();
    fileDiskNumber = r.ReadUInt16();
    fileInternalAttributes = r.ReadUInt16();
    externalFileAttributes = r.ReadUInt32();
    fileHeaderOffset = r.ReadUInt32();
}

// The comment comes last in the record, so the name and extra field have to be read before it even
// if just the comment is wanted.
void CentralDirectoryFileHeader::loadVariablePart(LittleEndianReader& r) {
    readNameAndExtra(r, *this);
    comment = ReaderExtensions::readFixedString(r, fileCommentLength);
}

std::string CentralDirectoryFileHeader::ToString() const {
    std::string s = "[CentralDirectoryFileHeader]";
    // Appends "name: value; " per field, so the text ends with "; " and the first field follows
    // the heading without a space.
    auto add = [&s](const char* name, const auto& value) { s += fmt::format("{}: {}; ", name, value); };
    add("signature", signature);
    add("versionMadeBy", versionMadeBy);
    add("versionToExtract", versionToExtract);
    add("bitFlag", bitFlag);
    add("compressionMethod", compressionMethod);
    add("lastModificationTime", lastModificationTime);
    add("lastModificationDate", lastModificationDate);
    add("crc32", crc32);
    add("compressedSize", compressedSize);
    add("uncompressedSize", uncompressedSize);
    add("filenameLength", filenameLength);
    add("extraFieldLength", extraFieldLength);
    add("fileCommentLength", fileCommentLength);
    add("fileDiskNumber", fileDiskNumber);
    add("fileInternalAttributes", fileInternalAttributes);
    add("externalFileAttributes", externalFileAttributes);
    add("fileHeaderOffset", fileHeaderOffset);
    add("filename", filename);
    // A fixed text stands in for the extra field; its bytes are not printed.
    add("extraField", "System.Byte[]");
    add("comment", comment);
    return s;
}

// Consumes 22 bytes. The comment length sits at offset 20, where seekEocd also reads it straight
// from the raw bytes.
void EndOfCentralDirectoryRecord::loadFixedPart(LittleEndianReader& r) {
    signature = r.ReadUInt32();
    diskNumber = r.ReadUInt16();
    directoryStartDiskNumber = r.ReadUInt16();
    diskNumberOfCentralDirectories = r.ReadUInt16();
    totalNumberOfDirectories = r.ReadUInt16();
    directorySize = r.ReadUInt32();
    directoryOffset = r.ReadUInt32();
    commentLength = r.ReadUInt16();
}

void EndOfCentralDirectoryRecord::loadVariablePart(LittleEndianReader& r) {
    comment = ReaderExtensions::readFixedString(r, commentLength);
}

std::string EndOfCentralDirectoryRecord::ToString() const {
    return fmt::format(
        "[EndOfCentralDirectoryRecord]: signature: {0}; diskNumber: {1}; startDisk: {2}; diskNumDirectories: {3}; "
        "totalDirectories: {4}; directorySize: {5}; directoryOffset: {6}; commentLength: {7}; comment: \"{8}\"",
        signature, diskNumber, directoryStartDiskNumber, diskNumberOfCentralDirectories, totalNumberOfDirectories,
        directorySize, directoryOffset, commentLength, comment);
}

void DataDescriptor::load(LittleEndianReader& r) {
    crc32 = r.ReadUInt32();
    // The signature before a data descriptor is optional. If the first word is the signature, the
    // CRC is the next word, so the record takes 16 bytes with it and 12 without.
    if (crc32 == Signatures::DataDescriptor) crc32 = r.ReadUInt32();
    compressedSize = r.ReadUInt32();
    uncompressedSize = r.ReadUInt32();
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// Simple lower-case mapping of the whole of Unicode, independent of the process locale.
char32_t LowerCodePoint(char32_t cp) {
    // Created once on first use and kept for the life of the process; passing it to towlower_l
    // keeps setlocale from affecting the keys.
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // Without that locale, letters outside ASCII keep their case, so names differing in such
    // letters' case stay distinct.
    if (!loc) return cp;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), loc));
}

}  // namespace

// Makes the dictionary key for a name. Filling and lookup both go through it, so a change here
// applies to both sides: "Data/A.TXT" is stored and found as "data/a.txt". Path separators are
// left as they are.
std::string ZipReader::convertToDictFileName(std::string_view filename) {
    std::string out;
    out.reserve(filename.size());
    size_t i = 0;
    while (i < filename.size()) {
        unsigned char c = static_cast<unsigned char>(filename[i]);
        if (c < 0x80) {
            out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c));
            ++i;
            continue;
        }
        // DecodeUtf8 moves i past the sequence. Invalid input becomes U+FFFD, as it did in the
        // names loaded from the directory, so both sides agree.
        Text::AppendUtf8(out, LowerCodePoint(Text::DecodeUtf8(filename, i)));
    }
    return out;
}

ZipReader::ZipReader(const std::string& filename) : archiveFileName(filename) {
    reader = std::make_unique<LittleEndianReader>(std::make_unique<FileSource>(filename));
    load();
}

// The data is borrowed and must stay alive as long as this reader and the spans viewFile returns;
// dataName serves in error messages.
ZipReader::ZipReader(std::span<const uint8_t> data, std::string dataName) : archiveFileName(std::move(dataName)) {
    reader = std::make_unique<LittleEndianReader>(std::make_unique<MemorySource>(data));
    load();
}

ZipReader::~ZipReader() = default;

// Closes the source but keeps the reader object and the index, so name lookups still work while
// reading data does not. A second call has no further effect.
void ZipReader::Dispose() {
    if (reader) reader->Close();
}

int64_t ZipReader::getStreamSize() const { return reader->Length(); }

// The order matters: the end record gives the directory's place, which must lie inside the archive
// before any of it is read. In a 1000-byte archive, offset 900 with size 150 is rejected.
void ZipReader::load() {
    archiveSize = getStreamSize();
    if (!seekEocd()) throw ArgumentException(fmt::format("Could not locate eocd in \"{}\"", archiveFileName));
    directoryOffset = eocd.directoryOffset;
    directorySize = eocd.directorySize;
    if (directoryOffset + directorySize > archiveSize)
        throw ArgumentException(fmt::format("Invalid directory size in  \"{}\"", archiveFileName));
    loadDirectory();
}

bool ZipReader::seekEocd() {
    const int64_t size = getStreamSize();
    constexpr int64_t kFixed = EndOfCentralDirectoryRecord::getFixedPartSize();
    if (size < kFixed) return false;
    // Candidates from the end back to 0, scanned a window at a time; the first one
    // that carries the signature and whose comment fits in the archive is taken.
    constexpr int64_t kWindow = 64 * 1024;
    // Filled just when the source offers no view; a memory archive is scanned in place.
    std::vector<uint8_t> buf;
    int64_t hi = size;  // the window is [lo, hi); candidates p <= hi - 22
    for (;;) {
        int64_t lo = std::max<int64_t>(0, hi - kWindow);
        const size_t len = static_cast<size_t>(hi - lo);
        std::span<const uint8_t> w = reader->View(lo, len);
        if (w.size() != len) {
            buf.resize(len);
            reader->Seek(lo);
            reader->ReadExactly(buf.data(), len);
            w = buf;
        }
        // Going backwards makes the candidate nearest the end win. Starting 22 bytes before hi
        // keeps q[0] to q[21] inside the window.
        for (int64_t p = hi - kFixed; p >= lo; --p) {
            const uint8_t* q = w.data() + (p - lo);
            if (q[0] != 0x50 || q[1] != 0x4b || q[2] != 0x05 || q[3] != 0x06) continue;
            uint16_t commentLength = static_cast<uint16_t>(q[20] | (q[21] << 8));
            if (size < kFixed + commentLength) continue;
            // The scan may have left the position elsewhere, so it is set to the record before
            // loading.
            reader->Seek(p);
            eocd.load(*reader);
            return true;
        }
        if (lo == 0) return false;
        // Windows overlap by 21 bytes, so a record across a border is still seen whole. For 100000
        // bytes the first window starts at 34464; the next ends at 34485 and its first candidate
        // is 34463, the one just before.
        hi = lo + kFixed - 1;
    }
}

void ZipReader::loadDirectory() {
    streamPosition(directoryOffset);
    fileHeaders.clear();
    fileDict.clear();
    const int64_t end = directoryOffset + directorySize;
    // The directory's byte size ends the loop; the entry count in the end record is not consulted.
    // The index i equals the entry's place in fileHeaders.
    for (int32_t i = 0; streamPosition() < end; ++i) {
        CentralDirectoryFileHeader h;
        h.loadFixedPart(*reader);
        // Checked before the lengths are used, as they mean nothing in a record of another kind.
        if (!h.hasValidSignature())
            throw ArgumentException(fmt::format("Invalid signature in record {}, file \"{}\"", i, archiveFileName));
        // Also catches a fixed part that itself ran past the directory's end.
        if (streamPosition() + h.getVariablePartSize() > end)
            throw ArgumentException(fmt::format("Record {} too big in file \"{}\"", i, archiveFileName));
        h.loadVariablePart(*reader);
        std::string key = convertToDictFileName(h.filename);
        // Keys ignore case, so an archive with both "A.txt" and "a.txt" fails to load.
        if (!fileDict.emplace(key, i).second)
            throw ArgumentException("An item with the same key has already been added. Key: " + key);
        fileHeaders.push_back(std::move(h));
    }
}

// Gives the lower-cased keys in directory order, not the names as stored; those are in the
// headers.
std::vector<std::string> ZipReader::getFiles() const {
    std::vector<std::string> out;
    out.reserve(fileHeaders.size());
    for (const auto& h : fileHeaders) out.push_back(convertToDictFileName(h.filename));
    return out;
}

bool ZipReader::hasFile(std::string_view filename) const {
    return fileDict.count(convertToDictFileName(filename)) != 0;
}

CentralDirectoryFileHeader ZipReader::getFileRecord(int32_t fileIndex) const {
    if (fileIndex < 0 || fileIndex >= numFiles())
        throw ArgumentOutOfRangeException(
            "Index was out of range. Must be non-negative and less than the size of the collection. (Parameter 'index')");
    return fileHeaders[static_cast<size_t>(fileIndex)];
}

int32_t ZipReader::getFileIndex(std::string_view filename, bool throwIfNotFound) const {
    auto it = fileDict.find(convertToDictFileName(filename));
    if (it != fileDict.end()) return it->second;
    if (throwIfNotFound)
        throw ArgumentException(fmt::format("Filename \"{}\" not found in archive \"{}\"", filename, archiveFileName));
    // Reached just when the caller asked for no exception, so that caller must test for -1 before
    // indexing.
    return -1;
}

std::vector<uint8_t> ZipReader::decompressFile(std::string_view filename) {
    // With throwIfNotFound set, a missing name throws, so -1 does not reach the index.
    return decompressFile(fileHeaders[static_cast<size_t>(getFileIndex(filename, true))]);
}

// Returns a stored entry without copying. An empty span means the archive is not in memory or the
// entry is compressed, but an entry of zero bytes gives one too; decompressFile handles these
// cases.
std::span<const uint8_t> ZipReader::viewFile(const CentralDirectoryFileHeader& h) {
    if (!reader->IsMemory() || h.compressionMethod != static_cast<uint16_t>(CompressionMethod::None)) return {};
    streamPosition(h.fileHeaderOffset);
    LocalHeader local;
    local.loadFixedPart(*reader);
    // The local header's lengths are used because its extra field may differ from the central one.
    const int64_t dataStart = streamPosition() + local.getVariablePartSize();
    // The sizes and CRC come from the central directory, since a local header may hold zeros when
    // a data descriptor follows the data.
    const std::span<const uint8_t> v = reader->View(dataStart, h.compressedSize);
    if (v.size() < h.compressedSize)
        throw ArgumentException(
            fmt::format("Unexpected end of data in file \"{}\" of archive \"{}\"", h.filename, archiveFileName));
    if (v.size() != h.uncompressedSize)
        throw ArgumentException(fmt::format("Size of file \"{}\" in archive \"{}\" is {} bytes, {} declared", h.filename,
                                            archiveFileName, v.size(), h.uncompressedSize));
    if (::crc32_z(0, v.data(), v.size()) != h.crc32)
        throw ArgumentException(fmt::format("CRC-32 mismatch in file \"{}\" of archive \"{}\"", h.filename, archiveFileName));
    return v;
}

std::vector<uint8_t> ZipReader::decompressFile(const CentralDirectoryFileHeader& inHeader) {
    streamPosition(inHeader.fileHeaderOffset);
    LocalHeader local;
    local.loadFixedPart(*reader);
    // The data begins right after the local header's own name and extra field.
    const int64_t dataStart = streamPosition() + local.getVariablePartSize();

    std::vector<uint8_t> out;
    if (inHeader.compressionMethod == static_cast<uint16_t>(CompressionMethod::None)) {
        streamPosition(dataStart);
        // ReadBytes stops quietly at the end of the archive, hence the size test that follows.
        out = reader->ReadBytes(inHeader.compressedSize);
        if (out.size() < inHeader.compressedSize)
            throw ArgumentException(fmt::format("Unexpected end of data in file \"{}\" of archive \"{}\"",
                                                inHeader.filename, archiveFileName));
        // A stored entry is not transformed, so the bytes read must match the uncompressed size as
        // well.
        if (out.size() != inHeader.uncompressedSize)
            throw ArgumentException(fmt::format("Size of file \"{}\" in archive \"{}\" is {} bytes, {} declared",
                                                inHeader.filename, archiveFileName, out.size(),
                                                inHeader.uncompressedSize));
        if (::crc32_z(0, out.data(), out.size()) != inHeader.crc32)
            throw ArgumentException(
                fmt::format("CRC-32 mismatch in file \"{}\" of archive \"{}\"", inHeader.filename, archiveFileName));
        return out;
    }
    if (inHeader.compressionMethod == static_cast<uint16_t>(CompressionMethod::Deflate))
        return inflateEntry(inHeader, dataStart);
    throw ArgumentException(fmt::format("Unsupported compression method {} in file \"{}\" of archive \"{}\"",
                                        inHeader.compressionMethod, inHeader.filename, archiveFileName));
}

namespace {

// Ties inflateEnd to scope, so zlib's memory is freed also when decoding throws. Do not copy or
// move it: zlib's state points back to the stream it was set up with.
struct Inflater {
    z_stream zs{};
    bool ready = false;
    Inflater() {
        // Negative window bits select raw deflate, as zip stores it, without zlib's header and
        // checksum. The caller therefore computes the CRC itself.
        if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw Sys::Exception("OutOfMemoryException", "inflateInit2 failed", nullptr);
        ready = true;
    }
    ~Inflater() {
        if (ready) inflateEnd(&zs);
    }
};

}  // namespace

std::vector<uint8_t> ZipReader::inflateEntry(const CentralDirectoryFileHeader& h, int64_t dataStart) {
    const uint64_t declared = h.uncompressedSize;
    const uint64_t available =
        std::min<uint64_t>(h.compressedSize, static_cast<uint64_t>(std::max<int64_t>(0, archiveSize - dataStart)));
    // Raw deflate expands at most about 1032 to 1, so the output never outgrows what
    // the compressed bytes at hand allow, whatever the header declares. The buffer
    // starts at a size that fits common ratios and grows only with the real output.
    const uint64_t limit = std::min(declared, available * 1033u + 1024u);
    // For 100 compressed bytes the limit is at most 100 * 1033 + 1024 = 104324, even if gigabytes
    // are declared. The start size is the larger of eight times the input and 1 MiB, cut to that
    // limit.
    std::vector<uint8_t> out(static_cast<size_t>(std::min(limit, std::max<uint64_t>(available * 8, 1u << 20))));

    Inflater inf;
    z_stream& zs = inf.zs;
    const bool memory = reader->IsMemory();
    uint64_t inLeft = h.compressedSize;  // compressed bytes not yet handed to the decoder
    int64_t inPos = dataStart;
    std::vector<uint8_t> inBuf;
    if (memory) {
        // The whole input is handed over at once, and inLeft = 0 turns off the refill in the loop.
        // If the archive ends early the view is shorter, which shows up later as a stall.
        std::span<const uint8_t> v = reader->View(dataStart, h.compressedSize);
        zs.next_in = const_cast<Bytef*>(v.data());
        zs.avail_in = static_cast<uInt>(v.size());
        inLeft = 0;
    } else {
        inBuf.resize(static_cast<size_t>(std::min<uint64_t>(inLeft, 256 * 1024)));
    }

    auto fail = [&](const std::string& what) -> ArgumentException {
        return ArgumentException(fmt::format("{} in file \"{}\" of archive \"{}\"", what, h.filename, archiveFileName));
    };

    constexpr size_t kStep = 1 << 20;  // output per call, checksummed while still in cache
    uLong crc = ::crc32(0, nullptr, 0);
    size_t produced = 0;
    uint8_t spare[1];
    for (;;) {
        // The buffer is refilled only after zlib has used all of it, since reading overwrites it.
        // A short read sets inLeft to 0, so no further reads are tried.
        if (zs.avail_in == 0 && inLeft > 0) {
            reader->Seek(inPos);
            size_t want = static_cast<size_t>(std::min<uint64_t>(inLeft, inBuf.size()));
            size_t got = reader->Read(inBuf.data(), want);
            inPos += static_cast<int64_t>(got);
            inLeft = got < want ? 0 : inLeft - got;
            zs.next_in = inBuf.data();
            zs.avail_in = static_cast<uInt>(got);
        }
        bool probing = false;
        // Growth comes before next_out is set, because resize can move the buffer. A full 1 MiB
        // grows to 2 * 1048576 + 65536 = 2162688 bytes, or to the limit if that is less.
        if (produced == out.size()) {
            if (out.size() < limit) {
                out.resize(static_cast<size_t>(std::min<uint64_t>(limit, uint64_t(out.size()) * 2 + 65536)));
            } else {
                probing = true;  // all declared bytes are in: only the end of the stream may follow
            }
        }
        // The decoder may still need to read the end-of-stream mark, so it gets one spare byte of
        // room. If it writes there, the data exceeds the declared size. An entry declared as 0
        // bytes starts in this state.
        if (probing) {
            zs.next_out = spare;
            zs.avail_out = 1;
        } else {
            zs.next_out = out.data() + produced;
            zs.avail_out = static_cast<uInt>(std::min(out.size() - produced, kStep));
        }
        const uInt outBefore = zs.avail_out;
        const uInt inBefore = zs.avail_in;
        int ret = ::inflate(&zs, Z_NO_FLUSH);
        const size_t got = outBefore - zs.avail_out;
        if (probing && got > 0)
            throw fail(fmt::format("Data larger than the declared {} bytes", declared));
        if (!probing && got > 0) {
            crc = ::crc32_z(crc, out.data() + produced, got);
            produced += got;
        }
        if (ret == Z_STREAM_END) break;
        if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT)
            throw InvalidDataException(fmt::format("Invalid deflate data in file \"{}\" of archive \"{}\": {}",
                                                   h.filename, archiveFileName, zs.msg ? zs.msg : "corrupt stream"));
        if (ret == Z_MEM_ERROR) throw Sys::Exception("OutOfMemoryException", "Out of memory while inflating", nullptr);
        // A call that returns without output may still have consumed input, so both counts are
        // compared before calling it a stall.
        const bool progress = got > 0 || zs.avail_in != inBefore;
        // Input is refilled above while any is left, so a stall means the data ran out.
        if (!progress) throw fail("Unexpected end of data");
    }
    // Once this holds, out has exactly the right length without trimming: it never grows beyond
    // declared, and it holds at least the produced bytes.
    if (produced != declared)
        throw fail(fmt::format("Data of {} bytes instead of the declared {}", produced, declared));
    if (crc != h.crc32) throw fail("CRC-32 mismatch");
    return out;
}

}  // namespace Vantor::Tools::Zip
