// A small read-only zip reader over a file or a byte array: the central directory is
// read once on opening, entries are found by name without regard to letter case, and
// their bytes come back stored or inflated from raw deflate. Every failure is raised
// as an invalid-argument error that names the archive.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lite/Exception.h"

namespace Vantor::Tools::Zip {

// What the deflate decoder raises for corrupt compressed data.
VANTOR_DECLARE_EXCEPTION(InvalidDataException, ::Vantor::Sys::Exception);

struct Signatures {
    static constexpr uint32_t LocalFile = 0x04034b50;
    static constexpr uint32_t CentralDirectoryFile = 0x02014b50;
    static constexpr uint32_t DataDescriptor = 0x08074b50;
    static constexpr uint32_t EndOfCentralDirectory = 0x06054b50;
};

enum class CompressionMethod : uint16_t { None = 0, Deflate = 8 };

class ByteSource;

// The little-endian reader over the archive's stream; it owns the stream.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::unique_ptr<ByteSource> source);
    ~LittleEndianReader();
    LittleEndianReader(const LittleEndianReader&) = delete;
    LittleEndianReader& operator=(const LittleEndianReader&) = delete;

    int64_t Length() const;
    int64_t Position() const noexcept { return pos_; }
    void Seek(int64_t pos) noexcept { pos_ = pos; }

    uint16_t ReadUInt16();
    uint32_t ReadUInt32();
    // Exactly n bytes, or an end-of-stream error.
    void ReadExactly(uint8_t* dst, size_t n);
    // Up to n bytes: as many as remain.
    std::vector<uint8_t> ReadBytes(size_t n);
    // Up to n bytes at the position into dst; the count read. Advances the position.
    size_t Read(uint8_t* dst, size_t n);
    // The bytes [pos, pos + n) when the stream is a byte array (no copy), else empty.
    std::span<const uint8_t> View(int64_t pos, size_t n) const;
    bool IsMemory() const noexcept;
    void Close();

private:
    std::unique_ptr<ByteSource> source_;
    int64_t pos_ = 0;
};

struct LocalHeader {
    uint32_t signature = 0;
    uint16_t minVersion = 0;
    uint16_t bitFlag = 0;
    uint16_t compressionMethod = 0;
    uint16_t lastModificationTime = 0;
    uint16_t lastModificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t filenameLength = 0;
    uint16_t extraFieldLength = 0;
    std::string filename;
    std::vector<uint8_t> extraField;

    void load(LittleEndianReader& r) { loadFixedPart(r); loadVariablePart(r); }
    void loadFixedPart(LittleEndianReader& r);
    void loadVariablePart(LittleEndianReader& r);
    static constexpr int32_t getFixedPartSize() { return 30; }
    int64_t getVariablePartSize() const { return int64_t(filenameLength) + extraFieldLength; }
    bool hasValidSiganture() const { return signature == Signatures::LocalFile; }
};

struct CentralDirectoryFileHeader {
    uint32_t signature = 0;
    uint16_t versionMadeBy = 0;
    uint16_t versionToExtract = 0;
    uint16_t bitFlag = 0;
    uint16_t compressionMethod = 0;
    uint16_t lastModificationTime = 0;
    uint16_t lastModificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t filenameLength = 0;
    uint16_t extraFieldLength = 0;
    uint16_t fileCommentLength = 0;
    uint16_t fileDiskNumber = 0;
    uint16_t fileInternalAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint32_t fileHeaderOffset = 0;
    std::string filename;
    std::vector<uint8_t> extraField;
    std::string comment;

    void load(LittleEndianReader& r) { loadFixedPart(r); loadVariablePart(r); }
    void loadFixedPart(LittleEndianReader& r);
    void loadVariablePart(LittleEndianReader& r);
    static constexpr int32_t getFixedPartSize() { return 46; }
    int64_t getVariablePartSize() const { return int64_t(filenameLength) + extraFieldLength + fileCommentLength; }
    bool hasValidSignature() const { return signature == Signatures::CentralDirectoryFile; }
    std::string ToString() const;
};

struct EndOfCentralDirectoryRecord {
    uint32_t signature = 0;
    uint16_t diskNumber = 0;
    uint16_t directoryStartDiskNumber = 0;
    uint16_t diskNumberOfCentralDirectories = 0;
    uint16_t totalNumberOfDirectories = 0;
    uint32_t directorySize = 0;
    uint32_t directoryOffset = 0;
    uint16_t commentLength = 0;
    std::string comment;

    void load(LittleEndianReader& r) { loadFixedPart(r); loadVariablePart(r); }
    void loadFixedPart(LittleEndianReader& r);
    // The comment: commentLength bytes, as many as remain.
    void loadVariablePart(LittleEndianReader& r);
    static constexpr int32_t getFixedPartSize() { return 22; }
    int64_t getVariablePartSize() const { return commentLength; }
    bool hasValidSignature() const { return signature == Signatures::EndOfCentralDirectory; }
    std::string ToString() const;
};

struct DataDescriptor {
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    // The signature before the fields is optional.
    void load(LittleEndianReader& r);
};

namespace ReaderExtensions {
std::string readFixedString(LittleEndianReader& r, size_t stringSize);
DataDescriptor readDataDescriptor(LittleEndianReader& r);
LocalHeader readLocalZipHeader(LittleEndianReader& r);
CentralDirectoryFileHeader readCentralDirectoryFileHeader(LittleEndianReader& r);
EndOfCentralDirectoryRecord readEndOfCentralDirectoryRecord(LittleEndianReader& r);
}  // namespace ReaderExtensions

class ZipReader {
public:
    // Opens an existing file; a missing one raises a file-not-found error.
    explicit ZipReader(const std::string& filename);
    // Reads over the caller's bytes without copying them: they must outlive the reader.
    // `dataName` stands for the archive in messages.
    ZipReader(std::span<const uint8_t> data, std::string dataName);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    int32_t numFiles() const noexcept { return static_cast<int32_t>(fileHeaders.size()); }
    // The lower-cased entry names in directory order.
    std::vector<std::string> getFiles() const;
    bool hasFile(std::string_view filename) const;
    CentralDirectoryFileHeader getFileRecord(int32_t fileIndex) const;
    std::vector<uint8_t> loadFile(std::string_view filename) { return decompressFile(filename); }
    std::vector<uint8_t> decompressFile(std::string_view filename);
    // The entry's bytes, checked against its CRC-32 and its declared size.
    std::vector<uint8_t> decompressFile(const CentralDirectoryFileHeader& inHeader);
    // A stored entry of an archive over a byte array: its bytes where they lie in the
    // array (no copy), checked as decompressFile checks them. Empty for an entry that is
    // compressed or an archive over a file (decompressFile reads those).
    std::span<const uint8_t> viewFile(const CentralDirectoryFileHeader& inHeader);
    bool seekEocd();
    void Dispose();

    const std::string& ArchiveFileName() const noexcept { return archiveFileName; }
    const EndOfCentralDirectoryRecord& Eocd() const noexcept { return eocd; }

    // Entry names are lower-cased as the lookup does it.
    static std::string convertToDictFileName(std::string_view filename);

private:
    void load();
    void loadDirectory();
    int64_t getStreamSize() const;
    int32_t getFileIndex(std::string_view filename, bool throwIfNotFound = false) const;
    int64_t streamPosition() const noexcept { return reader->Position(); }
    void streamPosition(int64_t pos) noexcept { reader->Seek(pos); }
    std::vector<uint8_t> inflateEntry(const CentralDirectoryFileHeader& h, int64_t dataStart);

    std::string archiveFileName;
    EndOfCentralDirectoryRecord eocd;
    std::unique_ptr<LittleEndianReader> reader;
    int64_t archiveSize = 0;
    int64_t directoryOffset = 0;
    int64_t directorySize = 0;
    std::vector<CentralDirectoryFileHeader> fileHeaders;
    std::unordered_map<std::string, int32_t> fileDict;
};

}  // namespace Vantor::Tools::Zip
