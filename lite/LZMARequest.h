// LZMA-alone compression and uncompression of one stream into another, on the caller's
// thread or on a worker thread of the request's own, with a progress rate.
//
// Stream layout, little-endian, from where the request starts writing or reading:
//   0  1 byte   properties (pb * 5 + lp) * 9 + lc; written as 0x5D (lc 3, lp 0, pb 2)
//   1  4 bytes  dictionary size
//   5  8 bytes  uncompressed size, signed; -1 = unknown (the data then ends with an end marker)
//  13  ...      LZMA data
// The compressor always writes the exact size and no end marker; the uncompressor reads
// any such stream, with or without a known size.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "lite/Exception.h"

namespace Vantor::Tools::LZMA {

// Corrupt or truncated LZMA data, or properties the coder does not support.
VANTOR_DECLARE_EXCEPTION(DataErrorException, ::Vantor::Sys::Exception);

// A readable stream of known length. Failures throw.
class InStream {
public:
    virtual ~InStream() = default;
    // Reads up to `n` bytes; fewer only at the end, 0 at the end.
    virtual size_t Read(uint8_t* buf, size_t n) = 0;
    virtual int64_t Length() const = 0;
    virtual int64_t Position() const = 0;
};

// A writable, seekable stream. Failures throw.
class OutStream {
public:
    virtual ~OutStream() = default;
    virtual void Write(const uint8_t* data, size_t n) = 0;
    virtual int64_t Length() const = 0;
    virtual int64_t Position() const = 0;
    virtual void Seek(int64_t pos) = 0;
    virtual void Flush() {}
};

// Reads a byte range the caller keeps alive (or a vector it hands over).
class MemoryInStream : public InStream {
public:
    explicit MemoryInStream(std::span<const uint8_t> data) : data_(data) {}
    explicit MemoryInStream(std::vector<uint8_t>&& owned) : owned_(std::move(owned)), data_(owned_) {}
    size_t Read(uint8_t* buf, size_t n) override;
    int64_t Length() const override { return static_cast<int64_t>(data_.size()); }
    int64_t Position() const override { return static_cast<int64_t>(pos_); }
    void Seek(int64_t pos);

private:
    std::vector<uint8_t> owned_;
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

// Writes into a growable byte array; writing after a seek back overwrites.
class MemoryOutStream : public OutStream {
public:
    MemoryOutStream() = default;
    void Write(const uint8_t* data, size_t n) override;
    int64_t Length() const override { return static_cast<int64_t>(buf_.size()); }
    int64_t Position() const override { return static_cast<int64_t>(pos_); }
    void Seek(int64_t pos) override;
    const std::vector<uint8_t>& Bytes() const noexcept { return buf_; }
    std::vector<uint8_t> TakeBytes() noexcept { pos_ = 0; return std::move(buf_); }

private:
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
};

// An existing file opened for reading (FileNotFoundException when it is missing).
class FileInStream : public InStream {
public:
    explicit FileInStream(const std::string& path);
    ~FileInStream() override;
    size_t Read(uint8_t* buf, size_t n) override;
    int64_t Length() const override { return length_; }
    int64_t Position() const override { return pos_; }
    void Close() noexcept;
    bool IsOpen() const noexcept { return file_ != nullptr; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int64_t length_ = 0;
    int64_t pos_ = 0;
};

// A file created (or truncated) for writing. Close flushes and reports a failed flush.
class FileOutStream : public OutStream {
public:
    explicit FileOutStream(const std::string& path);
    ~FileOutStream() override;
    void Write(const uint8_t* data, size_t n) override;
    int64_t Length() const override { return length_; }
    int64_t Position() const override { return pos_; }
    void Seek(int64_t pos) override;
    void Flush() override;
    void Close();
    bool IsOpen() const noexcept { return file_ != nullptr; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    int64_t length_ = 0;
    int64_t pos_ = 0;
};

// Base of all requests. A request runs once and is then polled and dropped.
// A run that fails throws to the caller of Execute; a run on a worker ends in the
// failed state instead (IsFailed, Error) and still calls its completion.
class LZMARequest : public std::enable_shared_from_this<LZMARequest> {
public:
    // Called with the two streams after the run has ended (IsDone or IsFailed tells how),
    // on the thread that did the work.
    using Callback = std::function<void(InStream& input, OutStream& output)>;

    LZMARequest() = default;
    LZMARequest(const LZMARequest&) = delete;
    LZMARequest& operator=(const LZMARequest&) = delete;
    // Waits for a worker that is still running.
    virtual ~LZMARequest();

    // outSize / outTotal when outTotal > 0, else inSize / inTotal when inTotal > 0, else 0.
    float Rate() const noexcept;
    // The run has ended successfully.
    bool IsDone() const noexcept { return isDone.load(std::memory_order_acquire); }
    // The run has ended with an error (see Error).
    bool IsFailed() const noexcept { return failed.load(std::memory_order_acquire); }
    // Done or failed: what a caller that polls waits for.
    bool IsEnded() const noexcept { return IsDone() || IsFailed(); }
    // The error text of a failed run; empty otherwise.
    std::string Error() const;
    // Blocks until a worker started by ExecuteAsync has ended.
    void Wait();

    int64_t InTotal() const noexcept { return inTotal.load(std::memory_order_relaxed); }
    int64_t OutTotal() const noexcept { return outTotal.load(std::memory_order_relaxed); }
    int64_t InSize() const noexcept { return inSize.load(std::memory_order_relaxed); }
    int64_t OutSize() const noexcept { return outSize.load(std::memory_order_relaxed); }

    // The coder's progress report.
    virtual void SetProgress(int64_t inSize, int64_t outSize);
    // The base form only records the two streams' lengths.
    virtual void Execute(InStream& input, OutStream& output, Callback onComplete = nullptr);
    // Runs Execute on a new thread and returns at once. The request must be held by a
    // shared_ptr (the worker keeps it, and the streams, alive until it ends).
    virtual void ExecuteAsync(std::shared_ptr<InStream> input, std::shared_ptr<OutStream> output,
                              Callback onComplete = nullptr);

protected:
    // Runs `work` and sets IsDone, or records the failure (calling EndWork(false)) and rethrows.
    void RunGuarded(const std::function<void()>& work);
    // Called at the end of a run, inside it: a throw from EndWork(true) fails the run.
    virtual void EndWork(bool /*ok*/) {}

    std::atomic<int64_t> inTotal{0};
    std::atomic<int64_t> outTotal{0};
    std::atomic<int64_t> inSize{0};
    std::atomic<int64_t> outSize{0};
    std::atomic<bool> isDone{false};
    std::thread thread;

private:
    void MarkFailed(std::string error) noexcept;

    std::atomic<bool> failed{false};
    std::string error_;  // written once before `failed` is set
};

class LZMACompressRequest : public LZMARequest {
public:
    // max(4,096, min(L / 4, 16,777,216)), L taken as a 32-bit signed number.
    static uint32_t DictionarySize(int64_t inputLength) noexcept;
    void Execute(InStream& input, OutStream& output, Callback onComplete = nullptr) override;
};

class LZMAUncompressRequest : public LZMARequest {
public:
    // The largest window a stream may need: its dictionary size, bounded by its size when
    // known (a stream whose window would be larger fails).
    static constexpr uint32_t MaxDictionarySize = 256u << 20;
    void Execute(InStream& input, OutStream& output, Callback onComplete = nullptr) override;
};

// A request over two files: opens the existing input file and creates (or truncates) the
// output file at once.
template <class Request>
class LZMAFileRequest : public Request {
public:
    LZMAFileRequest(const std::string& inputFile, const std::string& outputFile);
    // Runs here or on a worker; both files are closed when the run ends, on every path.
    void Start(bool async);

protected:
    void EndWork(bool ok) override;

private:
    std::shared_ptr<FileInStream> input;
    std::shared_ptr<FileOutStream> output;
};

extern template class LZMAFileRequest<LZMACompressRequest>;
extern template class LZMAFileRequest<LZMAUncompressRequest>;

class LZMAFileCompressRequest : public LZMAFileRequest<LZMACompressRequest> {
public:
    using LZMAFileRequest::LZMAFileRequest;
};

class LZMAFileUncompressRequest : public LZMAFileRequest<LZMAUncompressRequest> {
public:
    using LZMAFileRequest::LZMAFileRequest;
};

}  // namespace Vantor::Tools::LZMA
