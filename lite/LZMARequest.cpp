/*
 * Compresses and uncompresses LZMA-alone streams with liblzma's raw coder, writing and parsing the
 * 13-byte header itself. The two coding requests run inside RunGuarded: they set up the filter
 * options and hand a Coder to Pump, which moves the data in 64 KiB chunks and reports progress
 * through atomics that other threads may poll. EndWork runs before the done or failed flag is set,
 * so a file request has closed its files by the time a poller sees the end. ExecuteAsync runs the
 * same Execute on a worker thread and turns its exceptions into the failed state.
 */
#include "lite/LZMARequest.h"

#include <lzma.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "lite/HugePages.h"
#include "lite/Log.h"

namespace Vantor::Tools::LZMA {

using Vantor::Sys::Exception;
using Vantor::Sys::Log;

namespace {

constexpr size_t kHeaderSize = 13;
constexpr size_t kChunk = 1 << 16;

std::string ErrnoText() { return std::strerror(errno); }

// Shifting makes the layout independent of the host's byte order: 0x00010000 in 4 bytes becomes 00
// 00 01 00.
void PutLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetLE(const uint8_t* p, int n) {
    uint64_t v = 0;
    // The cast must come before the shift, since a byte promotes to int and could not be shifted
    // by 32 or more.
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

std::string CoderError(lzma_ret r) {
    switch (r) {
        case LZMA_MEM_ERROR: return "LZMA coder is out of memory";
        case LZMA_OPTIONS_ERROR: return "LZMA properties are not supported";
        case LZMA_DATA_ERROR: return "LZMA data is corrupt";
        case LZMA_BUF_ERROR: return "LZMA data is truncated";
        case LZMA_PROG_ERROR: return "LZMA coder was misused";
        default: return "LZMA coder error " + std::to_string(static_cast<int>(r));
    }
}

// The coder's large buffers (the window and the match finder's tables, megabytes that
// matches reach into anywhere) are mapped on huge pages where the system grants them: in
// 4 KiB pages most far matches miss the address cache. The window is never larger than
// known data needs, so small data keeps malloc's pages.
class CoderAllocator {
public:
    // liblzma passes `this` back as `opaque`. A copy would still point at the original object,
    // which is why copying is deleted.
    CoderAllocator() : a_{&Alloc, &Free, this} {}
    ~CoderAllocator() {
        for (auto& [p, len] : mapped_) Vantor::Sys::UnmapPages(p, len);
    }
    CoderAllocator(const CoderAllocator&) = delete;
    CoderAllocator& operator=(const CoderAllocator&) = delete;
    const lzma_allocator* get() const { return &a_; }

private:
    // A buffer of a few megabytes fits the address cache in small pages as well.
    static constexpr size_t kHugeFrom = size_t{4} << 20;
    static void* Alloc(void* opaque, size_t nmemb, size_t size) {
        auto* self = static_cast<CoderAllocator*>(opaque);
        // The product must not wrap to a small size. liblzma treats a null result as out of
        // memory, which surfaces as LZMA_MEM_ERROR.
        if (size != 0 && nmemb > std::numeric_limits<size_t>::max() / size) return nullptr;
        const size_t n = nmemb * size;
        if (n < kHugeFrom) return std::malloc(n ? n : 1);
        // Rounds up to whole huge pages; with 2 MiB pages, a 5 MiB request maps 6 MiB.
        const size_t len = (n + Vantor::Sys::kHugePageSize - 1) / Vantor::Sys::kHugePageSize * Vantor::Sys::kHugePageSize;
        void* p = Vantor::Sys::MapHugePages(len);
        // This fallback block is not recorded in mapped_, so Free passes it to std::free.
        if (!p) return std::malloc(n);
        try {
            self->mapped_.emplace_back(p, len);
        } catch (...) {
            // An unrecorded mapping would later reach std::free, so it is undone here. The
            // exception must also not travel through liblzma's C frames.
            Vantor::Sys::UnmapPages(p, len);
            return nullptr;
        }
        return p;
    }
    static void Free(void* opaque, void* ptr) {
        auto* self = static_cast<CoderAllocator*>(opaque);
        // A linear search is enough because only buffers of at least kHugeFrom bytes are listed.
        // Whatever is not found came from malloc, or is null, which std::free accepts.
        for (auto it = self->mapped_.begin(); it != self->mapped_.end(); ++it)
            if (it->first == ptr) {
                Vantor::Sys::UnmapPages(it->first, it->second);
                self->mapped_.erase(it);
                return;
            }
        std::free(ptr);
    }
    lzma_allocator a_;
    std::vector<std::pair<void*, size_t>> mapped_;
};

// Owns an lzma_stream for one run.
struct Coder {
    CoderAllocator alloc;
    lzma_stream strm = LZMA_STREAM_INIT;
    Coder() { strm.allocator = alloc.get(); }
    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;
    // Runs before the members are destroyed, so the allocator still exists while liblzma releases
    // its buffers through it.
    ~Coder() { lzma_end(&strm); }
};

// Feeds the input through the coder into the output until the coder reports the end.
// `inputEndsStream`: reaching the end of the input finishes the coding (compression);
// otherwise running out of input before the coder's end is a truncated stream.
// `inBase` and `outBase` count the header bytes the request read or wrote itself.
void Pump(Coder& c, InStream& input, OutStream& output, LZMARequest& req, bool inputEndsStream, int64_t& consumed,
          int64_t inBase, int64_t outBase) {
    std::vector<uint8_t> inBuf(kChunk), outBuf(kChunk);
    lzma_stream& s = c.strm;
    lzma_action action = LZMA_RUN;
    s.next_in = nullptr;
    s.avail_in = 0;
    s.next_out = outBuf.data();
    s.avail_out = outBuf.size();
    for (;;) {
        // New input is read only once the coder has used up the old chunk, and not again after the
        // switch to LZMA_FINISH.
        if (s.avail_in == 0 && action == LZMA_RUN) {
            size_t n = input.Read(inBuf.data(), inBuf.size());
            consumed += static_cast<int64_t>(n);
            s.next_in = inBuf.data();
            s.avail_in = n;
            // Only a read of 0 bytes means the end; a short read is just a smaller chunk.
            if (n == 0) action = LZMA_FINISH;
        }
        lzma_ret r = lzma_code(&s, action);
        // Output is held back until the buffer is full or the stream ends, so a small result
        // arrives in a single write.
        if (s.avail_out == 0 || r == LZMA_STREAM_END) {
            output.Write(outBuf.data(), outBuf.size() - s.avail_out);
            s.next_out = outBuf.data();
            s.avail_out = outBuf.size();
        }
        req.SetProgress(inBase + static_cast<int64_t>(s.total_in), outBase + static_cast<int64_t>(s.total_out));
        if (r == LZMA_STREAM_END) return;
        if (r != LZMA_OK) {
            // The coder reports this when it can make no progress. A full output buffer was
            // emptied above, so in uncompression it means that input is missing.
            if (r == LZMA_BUF_ERROR && !inputEndsStream) throw DataErrorException("LZMA data is truncated");
            throw DataErrorException(CoderError(r));
        }
    }
}

}  // namespace

// ---- streams

size_t MemoryInStream::Read(uint8_t* buf, size_t n) {
    size_t k = std::min(n, data_.size() - pos_);
    if (k) std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
}

void MemoryInStream::Seek(int64_t pos) {
    // A position equal to the size is allowed; the next Read then returns 0.
    if (pos < 0 || static_cast<uint64_t>(pos) > data_.size())
        throw Vantor::Sys::ArgumentOutOfRangeException("Seek position out of range : " + std::to_string(pos));
    pos_ = static_cast<size_t>(pos);
}

void MemoryOutStream::Write(const uint8_t* data, size_t n) {
    if (n == 0) return;
    // Grows only past the current end, so overwriting earlier bytes, such as a header, leaves the
    // length alone.
    if (pos_ + n > buf_.size()) buf_.resize(pos_ + n);
    std::memcpy(buf_.data() + pos_, data, n);
    pos_ += n;
}

void MemoryOutStream::Seek(int64_t pos) {
    if (pos < 0) throw Vantor::Sys::ArgumentOutOfRangeException("Seek position out of range : " + std::to_string(pos));
    // Seeking past the end extends the array at once, with zero bytes in the gap.
    if (static_cast<uint64_t>(pos) > buf_.size()) buf_.resize(static_cast<size_t>(pos));
    pos_ = static_cast<size_t>(pos);
}

FileInStream::FileInStream(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        if (errno == ENOENT) throw Vantor::Sys::FileNotFoundException("Could not find file \"" + path + "\"");
        throw Vantor::Sys::IOException("Cannot open \"" + path + "\" : " + ErrnoText());
    }
    struct stat st {};
    // fopen can succeed on a directory, and other special files have no useful length. The handle
    // is closed by hand because the destructor does not run when a constructor throws.
    if (::fstat(::fileno(file_), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(file_);
        file_ = nullptr;
        throw Vantor::Sys::IOException("Not a readable file \"" + path + "\"");
    }
    length_ = static_cast<int64_t>(st.st_size);
}

FileInStream::~FileInStream() { Close(); }

size_t FileInStream::Read(uint8_t* buf, size_t n) {
    if (!file_) throw Vantor::Sys::IOException("Read from a closed file \"" + path_ + "\"");
    size_t k = std::fread(buf, 1, n, file_);
    // A short count is the normal end of the file unless the error flag is set.
    if (k < n && std::ferror(file_)) throw Vantor::Sys::IOException("Cannot read \"" + path_ + "\" : " + ErrnoText());
    pos_ += static_cast<int64_t>(k);
    return k;
}

void FileInStream::Close() noexcept {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

FileOutStream::FileOutStream(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw Vantor::Sys::IOException("Cannot create \"" + path + "\" : " + ErrnoText());
}

FileOutStream::~FileOutStream() {
    // A failure here goes unreported; callers who need to know that the data was written must call
    // Close first.
    if (file_) std::fclose(file_);
}

void FileOutStream::Write(const uint8_t* data, size_t n) {
    if (!file_) throw Vantor::Sys::IOException("Write to a closed file \"" + path_ + "\"");
    if (n && std::fwrite(data, 1, n, file_) != n)
        throw Vantor::Sys::IOException("Cannot write \"" + path_ + "\" : " + ErrnoText());
    pos_ += static_cast<int64_t>(n);
    length_ = std::max(length_, pos_);
}

void FileOutStream::Seek(int64_t pos) {
    if (!file_) throw Vantor::Sys::IOException("Seek in a closed file \"" + path_ + "\"");
    if (pos < 0 || ::fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0)
        throw Vantor::Sys::IOException("Cannot seek in \"" + path_ + "\" to " + std::to_string(pos));
    pos_ = pos;
    length_ = std::max(length_, pos_);
}

void FileOutStream::Flush() {
    if (file_ && std::fflush(file_) != 0) throw Vantor::Sys::IOException("Cannot write \"" + path_ + "\" : " + ErrnoText());
}

void FileOutStream::Close() {
    if (!file_) return;
    std::FILE* f = file_;
    // Cleared before anything can fail, so a repeated Close does nothing and the destructor cannot
    // close the handle twice.
    file_ = nullptr;
    bool ok = std::fflush(f) == 0;
    // The text is taken now because fclose may change errno; the first error is the one reported.
    std::string err = ok ? std::string() : ErrnoText();
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = ErrnoText();
    }
    if (!ok) throw Vantor::Sys::IOException("Cannot write \"" + path_ + "\" : " + err);
}

// ---- request

LZMARequest::~LZMARequest() {
    if (thread.joinable()) {
        // The worker holds a shared_ptr to its request, so the last reference may be dropped on
        // the worker itself. A thread cannot join itself, so it is detached.
        if (thread.get_id() == std::this_thread::get_id()) thread.detach();
        else thread.join();
    }
}

float LZMARequest::Rate() const noexcept {
    int64_t ot = OutTotal();
    // 50 of 200 bytes gives 0.25. Compression leaves outTotal at 0 and a stream of unknown size
    // sets it to -1, so both fall through to the input ratio.
    if (ot > 0) return static_cast<float>(OutSize()) / static_cast<float>(ot);
    int64_t it = InTotal();
    if (it > 0) return static_cast<float>(InSize()) / static_cast<float>(it);
    return 0.0f;
}

// error_ is read only after the acquire load in IsFailed has seen the flag, which makes the
// worker's earlier write visible.
std::string LZMARequest::Error() const { return IsFailed() ? error_ : std::string(); }

void LZMARequest::Wait() {
    // Called on the worker, for instance from the completion callback, this returns at once
    // instead of joining itself.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void LZMARequest::SetProgress(int64_t in, int64_t out) {
    // Relaxed stores are enough for display, but a poller may see the new input count next to the
    // old output count.
    inSize.store(in, std::memory_order_relaxed);
    outSize.store(out, std::memory_order_relaxed);
}

void LZMARequest::Execute(InStream& input, OutStream& output, Callback) {
    inTotal.store(input.Length(), std::memory_order_relaxed);
    outTotal.store(output.Length(), std::memory_order_relaxed);
}

void LZMARequest::MarkFailed(std::string error) noexcept {
    // The first failure wins: when RunGuarded has recorded one, the second call from the worker's
    // handler changes nothing.
    if (failed.load(std::memory_order_relaxed)) return;
    error_ = std::move(error);
    failed.store(true, std::memory_order_release);
}

void LZMARequest::RunGuarded(const std::function<void()>& work) {
    try {
        work();
        // Inside the try, so a throw from EndWork(true) leads to EndWork(false) as well. Overrides
        // must therefore tolerate a second call.
        EndWork(true);
    } catch (...) {
        // Captured before the cleanup, whose own exceptions are swallowed, so the original error
        // is what gets recorded and rethrown.
        auto ex = Exception::FromCurrent();
        try {
            EndWork(false);
        } catch (...) {
        }
        MarkFailed(ex ? ex->Message() : std::string("unknown error"));
        throw;
    }
    isDone.store(true, std::memory_order_release);
}

void LZMARequest::ExecuteAsync(std::shared_ptr<InStream> input, std::shared_ptr<OutStream> output, Callback onComplete) {
    std::shared_ptr<LZMARequest> self = weak_from_this().lock();
    if (!self) throw Vantor::Sys::InvalidOperationException("An asynchronous LZMA request must be held by a shared_ptr");
    if (!input || !output) throw Vantor::Sys::ArgumentNullException(!input ? "input" : "output");
    // Assigning to a joinable std::thread would terminate the program.
    if (thread.joinable()) throw Vantor::Sys::InvalidOperationException("The LZMA request has already been started");
    thread = std::thread([self, input = std::move(input), output = std::move(output), cb = std::move(onComplete)] {
        // Nothing may leave the worker: a failure becomes the request's failed state.
        try {
            // The callback is withheld here and called below instead, so that it also runs after a
            // failure.
            self->Execute(*input, *output, nullptr);
        } catch (...) {
            auto ex = Exception::FromCurrent();
            self->MarkFailed(ex ? ex->Message() : std::string("unknown error"));
            Log::Error("LZMA request failed : " + self->error_, ex);
        }
        if (cb) {
            try {
                cb(*input, *output);
            } catch (...) {
                Log::Error("LZMA request callback error", Exception::FromCurrent());
            }
        }
    });
}

// A 10,000-byte input gives 2,500 and is raised to 4,096; 1 MiB gives 262,144; 100,000,000 bytes
// give 25,000,000 and are capped at 16,777,216.
uint32_t LZMACompressRequest::DictionarySize(int64_t inputLength) noexcept {
    int32_t l = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(inputLength)));
    int32_t quarter = l / 4;
    return static_cast<uint32_t>(std::max<int32_t>(4096, std::min<int32_t>(quarter, 16777216)));
}

void LZMACompressRequest::Execute(InStream& input, OutStream& output, Callback onComplete) {
    RunGuarded([&] {
        const int64_t length = input.Length();
        // Only the bytes from the current position on are compressed, and this count goes into the
        // header, whereas the dictionary is sized from the full length.
        const int64_t size = std::max<int64_t>(0, length - input.Position());
        inTotal.store(length, std::memory_order_relaxed);
        outTotal.store(0, std::memory_order_relaxed);

        lzma_options_lzma opt;
        if (lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT)) throw DataErrorException("LZMA preset is not supported");
        opt.dict_size = DictionarySize(length);
        opt.lc = 3;
        opt.lp = 0;
        opt.pb = 2;
        opt.nice_len = 32;
        opt.mf = LZMA_MF_BT4;
        opt.mode = LZMA_MODE_NORMAL;
        opt.depth = 0;
        opt.ext_flags = 0;  // no end marker: the header carries the exact size
        opt.ext_size_low = 0;
        opt.ext_size_high = 0;
        // The EXT variant is needed because liblzma's plain LZMA1 raw encoder writes an end
        // marker. The LZMA_VLI_UNKNOWN entry terminates the chain.
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

        uint8_t header[kHeaderSize];
        // (2 * 5 + 0) * 9 + 3 = 93, which is 0x5D.
        header[0] = static_cast<uint8_t>((opt.pb * 5 + opt.lp) * 9 + opt.lc);
        PutLE(header + 1, opt.dict_size, 4);
        PutLE(header + 5, static_cast<uint64_t>(size), 8);
        const int64_t p = output.Position();
        output.Write(header, kHeaderSize);

        Coder c;
        lzma_ret r = lzma_raw_encoder(&c.strm, filters);
        if (r != LZMA_OK) throw DataErrorException(CoderError(r));
        int64_t consumed = 0;
        Pump(c, input, output, *this, true, consumed, 0, static_cast<int64_t>(kHeaderSize));
        // The header already promises `size` bytes, so an input that delivers a different number
        // must fail the run.
        if (consumed != size)
            throw Vantor::Sys::IOException("LZMA input ended at " + std::to_string(consumed) + " of " +
                                           std::to_string(size) + " bytes");

        const int64_t end = output.Position();
        output.Seek(p);
        output.Write(header, 5);
        output.Seek(end);
    });
    // Reached only after success, since RunGuarded rethrows. It lies outside the guard, so a
    // throwing callback does not mark the request as failed.
    if (onComplete) onComplete(input, output);
}

void LZMAUncompressRequest::Execute(InStream& input, OutStream& output, Callback onComplete) {
    RunGuarded([&] {
        inTotal.store(input.Length(), std::memory_order_relaxed);
        uint8_t header[kHeaderSize];
        size_t got = 0;
        // Repeats short reads until all 13 bytes are in or the input ends.
        while (got < kHeaderSize) {
            size_t n = input.Read(header + got, kHeaderSize - got);
            if (n == 0) break;
            got += n;
        }
        if (got < kHeaderSize) throw DataErrorException("LZMA header is truncated");
        // Every negative value, not just -1, is treated as an unknown size below.
        const int64_t size = static_cast<int64_t>(GetLE(header + 5, 8));
        outTotal.store(size < 0 ? -1 : size, std::memory_order_relaxed);

        uint32_t d = header[0];
        // The largest valid byte is (4 * 5 + 4) * 9 + 8 = 224. Going the other way, 93 gives lc =
        // 93 % 9 = 3, then 10 gives lp = 10 % 5 = 0 and pb = 10 / 5 = 2.
        if (d >= 9 * 5 * 5) throw DataErrorException("Bad LZMA properties : " + std::to_string(d));
        lzma_options_lzma opt;
        if (lzma_lzma_preset(&opt, LZMA_PRESET_DEFAULT)) throw DataErrorException("LZMA preset is not supported");
        opt.lc = d % 9;
        d /= 9;
        opt.lp = d % 5;
        opt.pb = d / 5;
        if (opt.lc + opt.lp > LZMA_LCLP_MAX)
            throw DataErrorException("LZMA properties are not supported : lc=" + std::to_string(opt.lc) +
                                     " lp=" + std::to_string(opt.lp));
        // Never allocate more window than the data can use: a known size bounds it.
        uint64_t dict = static_cast<uint32_t>(GetLE(header + 1, 4));
        // A header that names 64 MiB for 1,000 bytes of data gives 1,000 here, which is then
        // raised to liblzma's minimum. The limit check comes after this, so a large dictionary
        // field alone does not fail a small stream.
        if (size >= 0) dict = std::min<uint64_t>(dict, static_cast<uint64_t>(size));
        if (dict > MaxDictionarySize) throw DataErrorException("LZMA dictionary too large : " + std::to_string(dict));
        opt.dict_size = static_cast<uint32_t>(std::max<uint64_t>(dict, LZMA_DICT_SIZE_MIN));
        // Accepts an end marker even when the size is known; with an unknown size the marker is
        // the only way the stream can end.
        opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        const uint64_t extSize = size < 0 ? UINT64_MAX : static_cast<uint64_t>(size);
        lzma_set_ext_size(opt, extSize);
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};

        Coder c;
        lzma_ret r = lzma_raw_decoder(&c.strm, filters);
        if (r != LZMA_OK) throw DataErrorException(CoderError(r));
        int64_t consumed = 0;
        // The 13 header bytes were read outside the coder, so they are added to the input
        // progress. Pump reads whole chunks, so the input may end up positioned past the end of
        // the LZMA data.
        Pump(c, input, output, *this, false, consumed, static_cast<int64_t>(kHeaderSize), 0);
    });
    if (onComplete) onComplete(input, output);
}

// ---- file variants

template <class Request>
LZMAFileRequest<Request>::LZMAFileRequest(const std::string& inputFile, const std::string& outputFile)
    : input(std::make_shared<FileInStream>(inputFile)), output(std::make_shared<FileOutStream>(outputFile)) {}

template <class Request>
void LZMAFileRequest<Request>::Start(bool async) {
    // The asynchronous path needs this request to be held by a shared_ptr; the direct one does
    // not.
    if (async) this->ExecuteAsync(input, output);
    else this->Execute(*input, *output);
}

template <class Request>
void LZMAFileRequest<Request>::EndWork(bool ok) {
    input->Close();
    // After a successful run a failed close may throw, because the output is then incomplete and
    // the run must fail. After a failure it is swallowed in favour of the first error. Both Close
    // methods ignore a file that is already closed, so a second call is harmless.
    if (ok) output->Close();
    else try { output->Close(); } catch (...) {}
}

// The member bodies exist only in this file and the header declares these instances extern, so a
// further request type needs its own line here.
template class LZMAFileRequest<LZMACompressRequest>;
template class LZMAFileRequest<LZMAUncompressRequest>;

}  // namespace Vantor::Tools::LZMA
