/*
 * Compresses and uncompresses byte buffers and files through LZMA requests and checks the results
 * against Python's lzma module and the xz tool. Generated data goes through a memory stream into a
 * request, which either runs to its end on the calling thread or is started on a worker and
 * awaited with Wait. Both ways end in a done or a failed state, but only the direct run throws its
 * error to the caller. Tests that need an external tool are skipped when it is missing.
 */
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lite/LZMARequest.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"

using namespace Vantor::Tools::LZMA;
using Bytes = std::vector<uint8_t>;
using VantorTest::HasTool;
using VantorTest::RunCommand;
using VantorTest::TempDir;

namespace {

// Text-like bytes: compressible but not trivially so.
Bytes Sample(size_t n, uint32_t seed = 1) {
    // The same n and seed always give the same bytes, so sizes and failures repeat from run to
    // run. The inner loop cuts the last word where needed, so the result has exactly n bytes.
    static const char* words[] = {"merge ", "board ", "grid ", "item ", "drop ", "table ", "\n", "42 ", "cell "};
    Bytes out;
    out.reserve(n);
    uint32_t x = seed;
    while (out.size() < n) {
        x = x * 1664525u + 1013904223u;
        // The word is picked from the top byte, because the low bits of such a multiply-and-add
        // generator repeat after very few steps.
        const char* w = words[(x >> 24) % 9];
        for (const char* c = w; *c && out.size() < n; ++c) out.push_back(static_cast<uint8_t>(*c));
        // Once in 16 rounds an arbitrary byte is mixed in, which keeps the data from being words
        // alone.
        if ((x & 0xF) == 0 && out.size() < n) out.push_back(static_cast<uint8_t>(x >> 8));
    }
    return out;
}

// Execute returns only when the work is over, so the result can be taken right away. The IsDone
// check fails the test without leaving the function.
Bytes Compress(const Bytes& data) {
    MemoryInStream in(data);
    MemoryOutStream out;
    LZMACompressRequest req;
    req.Execute(in, out);
    EXPECT_TRUE(req.IsDone());
    return out.TakeBytes();
}

Bytes Uncompress(const Bytes& data) {
    MemoryInStream in(data);
    MemoryOutStream out;
    LZMAUncompressRequest req;
    req.Execute(in, out);
    EXPECT_TRUE(req.IsDone());
    return out.TakeBytes();
}

// Joins n bytes with the lowest first, the order of the numbers in the .lzma header: the
// dictionary is LE(b, 1, 4) and the size LE(b, 5, 8). The caller must make sure that at + n bytes
// exist.
uint64_t LE(const Bytes& b, size_t at, int n) {
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    return v;
}

// Counts the entries of /proc/self/fd, so it includes "." and ".." and the descriptor opened for
// the listing itself. That surplus is the same on each call, so only differences between two
// counts mean anything.
int OpenFdCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d)) ++n;
        ::closedir(d);
    }
    return n;
}

}  // namespace

TEST(LZMARequestTest, HeaderLayoutAndDictionarySizes) {
    Bytes empty = Compress({});
    ASSERT_EQ(empty.size(), 18u);  // the 13-byte header and the coder's 5 closing bytes
    EXPECT_EQ(empty[0], 0x5D);
    EXPECT_EQ(LE(empty, 1, 4), 4096u);
    EXPECT_EQ(LE(empty, 5, 8), 0u);
    EXPECT_TRUE(Uncompress(empty).empty());

    struct Case { int64_t length; uint32_t dict; };
    // The expected values are a quarter of the length, held between 4096 and 16,777,216: 1,000,000
    // gives 250,000, 16,383 would give 4095 and is raised, and 100,000,000 would give 25,000,000
    // and is capped.
    const Case cases[] = {{0, 4096}, {16383, 4096}, {1'000'000, 250'000}, {100'000'000, 16'777'216},
                          {3'000'000'000LL, 4096} /* taken as a negative 32-bit number */};
    for (const auto& c : cases) EXPECT_EQ(LZMACompressRequest::DictionarySize(c.length), c.dict) << c.length;

    Bytes data = Sample(1'000'000);
    Bytes packed = Compress(data);
    EXPECT_EQ(LE(packed, 1, 4), 250'000u);
    EXPECT_EQ(LE(packed, 5, 8), 1'000'000u);
    EXPECT_LT(packed.size(), data.size() / 3);
    EXPECT_EQ(Uncompress(packed), data);
}

TEST(LZMARequestTest, WritesAfterWhatTheOutputAlreadyHolds) {
    Bytes data = Sample(3000);
    MemoryOutStream out;
    const uint8_t head[4] = {9, 8, 7, 6};
    // Four bytes precede the stream, so its header starts at offset 4 and its size field at 4 + 5
    // = 9. Positions taken from the start of the output instead of the start of the stream would
    // overwrite these bytes.
    out.Write(head, 4);
    MemoryInStream in(data);
    LZMACompressRequest req;
    req.Execute(in, out);
    const Bytes& b = out.Bytes();
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 4), (Bytes{9, 8, 7, 6}));
    EXPECT_EQ(b[4], 0x5D);
    EXPECT_EQ(LE(b, 9, 8), 3000u);
    EXPECT_EQ(Uncompress(Bytes(b.begin() + 4, b.end())), data);
}

TEST(LZMARequestTest, RateAndCallback) {
    Bytes data = Sample(200'000);
    Bytes packed = Compress(data);
    LZMAUncompressRequest req;
    EXPECT_EQ(req.Rate(), 0.0f);
    MemoryInStream in(packed);
    MemoryOutStream out;
    bool called = false;
    // The callback receives the very streams passed in and already sees the final state. Capturing
    // locals by reference works because Execute calls it before returning.
    req.Execute(in, out, [&](InStream& i, OutStream& o) {
        called = true;
        EXPECT_EQ(&i, &in);
        EXPECT_EQ(&o, &out);
        EXPECT_TRUE(req.IsDone());
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(req.OutTotal(), 200'000);
    EXPECT_EQ(req.Rate(), 1.0f);  // an uncompression follows the output
    EXPECT_FALSE(req.IsFailed());
}

TEST(LZMARequestTest, OurStreamsReadByPythonAndXz) {
    if (!HasTool("python3")) GTEST_SKIP() << "python3 is missing";
    TempDir dir;
    // A quarter of a million is no power of two, which Python's decoder accepts and xz does not;
    // the xz part below therefore uses 16,384 bytes, whose dictionary is exactly 4096.
    Bytes data = Sample(1'000'000, 7);  // a 250,000-byte dictionary
    VantorTest::WriteFileBytes(dir.File("ours.lzma"), Compress(data));
    auto r = RunCommand("python3 -c \"import lzma,sys; sys.stdout.buffer.write(lzma.decompress(open(sys.argv[1],'rb').read(), "
                        "format=lzma.FORMAT_ALONE))\" " + dir.File("ours.lzma"));
    ASSERT_EQ(r.exitCode, 0);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing a megabyte of bytes.
    EXPECT_TRUE(r.out == std::string(data.begin(), data.end()));

    // By now the Python checks have already run; a missing xz only ends the rest, though the test
    // is then reported as skipped.
    if (!HasTool("xz")) GTEST_SKIP() << "xz is missing";
    Bytes small = Sample(16384, 3);  // xz reads .lzma files whose dictionary is a power of two
    VantorTest::WriteFileBytes(dir.File("small.lzma"), Compress(small));
    r = RunCommand("xz --format=lzma -dc " + dir.File("small.lzma"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out == std::string(small.begin(), small.end()));
}

TEST(LZMARequestTest, ReadsStreamsOfUnknownSizeFromPythonAndXz) {
    if (!HasTool("python3") || !HasTool("xz")) GTEST_SKIP() << "python3 or xz is missing";
    TempDir dir;
    Bytes data = Sample(300'000, 11);
    VantorTest::WriteFileBytes(dir.File("plain"), data);
    ASSERT_EQ(RunCommand("xz --format=lzma -6 -kc " + dir.File("plain") + " > " + dir.File("xz.lzma")).exitCode, 0);
    Bytes fromXz = VantorTest::ReadFileBytes(dir.File("xz.lzma"));
    ASSERT_GT(fromXz.size(), 13u);
    EXPECT_EQ(LE(fromXz, 5, 8), UINT64_MAX);  // size unknown, end marker
    EXPECT_EQ(Uncompress(fromXz), data);

    ASSERT_EQ(RunCommand("python3 -c \"import lzma,sys; d=open(sys.argv[1],'rb').read(); "
                         "open(sys.argv[2],'wb').write(lzma.compress(d, format=lzma.FORMAT_ALONE, "
                         "filters=[{'id': lzma.FILTER_LZMA1, 'preset': 1, 'lc': 1, 'lp': 2, 'pb': 0}]))\" " +
                         dir.File("plain") + " " + dir.File("py.lzma"))
                  .exitCode,
              0);
    Bytes fromPy = VantorTest::ReadFileBytes(dir.File("py.lzma"));
    // The first header byte packs three settings as (pb * 5 + lp) * 9 + lc, here 19. Our own
    // streams carry 0x5D, which is (2 * 5 + 0) * 9 + 3, so this input shows that the decoder takes
    // the settings from the header.
    EXPECT_EQ(fromPy[0], (0 * 5 + 2) * 9 + 1);
    LZMAUncompressRequest req;
    MemoryInStream in(fromPy);
    MemoryOutStream out;
    req.Execute(in, out);
    EXPECT_EQ(out.Bytes(), data);
    // With no size in the header the total stays -1 even after the end, so callers cannot use it
    // as the length of the output.
    EXPECT_EQ(req.OutTotal(), -1);
    EXPECT_EQ(req.Rate(), 1.0f);  // unknown size: the share of the input consumed
}

// Megabytes of data go through windows and match-finder tables on huge pages: streams of
// both kinds (size in the header, size unknown with an end marker) still read back whole.
TEST(LZMARequestTest, LargeDataRoundTripsWithXzAndPython) {
    if (!HasTool("python3") || !HasTool("xz")) GTEST_SKIP() << "python3 or xz is missing";
    TempDir dir;
    Bytes data(size_t{3} << 20);  // half-compressible: 16 symbols, runs now and then
    uint32_t x = 5;
    for (size_t i = 0; i < data.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        // The top four bits decide in 3 of 16 cases to repeat the byte 64 places back; otherwise
        // the next four bits pick a letter from a to p. The test on i keeps the index from going
        // below zero.
        data[i] = (x >> 28) < 3 && i >= 64 ? data[i - 64] : static_cast<uint8_t>('a' + (x >> 24) % 16);
    }
    VantorTest::WriteFileBytes(dir.File("plain"), data);
    ASSERT_EQ(RunCommand("xz --format=lzma --lzma1=preset=1,dict=8MiB -kc " + dir.File("plain") + " > " +
                         dir.File("xz.lzma"))
                  .exitCode,
              0);
    Bytes fromXz = VantorTest::ReadFileBytes(dir.File("xz.lzma"));
    ASSERT_GT(fromXz.size(), size_t{1} << 20);
    EXPECT_EQ(LE(fromXz, 1, 4), 8u << 20);
    EXPECT_TRUE(Uncompress(fromXz) == data);

    Bytes text(size_t{4} << 20);  // long repeats: quick to compress
    // After the first 4096 bytes each one is copied from 4096 places back, shifted forward by 0 to
    // 6 depending on the 64 KiB block. The source always lies before i, so it is already filled,
    // and the changing shift breaks the repeats at block borders.
    for (size_t i = 0; i < text.size(); ++i) text[i] = i < 4096 ? data[i] : text[i - 4096 + (i / 65536) % 7];
    VantorTest::WriteFileBytes(dir.File("plain"), text);
    Bytes ours = Compress(text);
    EXPECT_EQ(LE(ours, 5, 8), text.size());
    EXPECT_TRUE(Uncompress(ours) == text);
    VantorTest::WriteFileBytes(dir.File("ours.lzma"), ours);
    auto r = RunCommand("python3 -c \"import lzma,sys,hashlib; print(hashlib.md5(lzma.decompress(open(sys.argv[1],'rb')"
                        ".read(), format=lzma.FORMAT_ALONE)).hexdigest())\" " + dir.File("ours.lzma") +
                        " && python3 -c \"import hashlib,sys; print(hashlib.md5(open(sys.argv[1],'rb').read()).hexdigest())\" " +
                        dir.File("plain"));
    ASSERT_EQ(r.exitCode, 0);
    // Each md5 line has 32 digits and a newline, 33 characters, so two make 66. The length has to
    // be right before the output is split at 33.
    ASSERT_EQ(r.out.size(), 66u) << r.out;
    EXPECT_EQ(r.out.substr(0, 33), r.out.substr(33)) << "python reads back other bytes";
}

TEST(LZMARequestTest, BadStreamsFailWithoutCrashing) {
    Bytes data = Sample(50'000);
    Bytes packed = Compress(data);
    Bytes huge = packed;
    // This must still succeed: the header declares only 50,000 bytes of output, so the decoder
    // never needs a window of the size named here.
    huge[1] = huge[2] = huge[3] = huge[4] = 0xFF;  // a 4 GiB dictionary for a known small size
    EXPECT_EQ(Uncompress(huge), data);

    Bytes unknownHuge = packed;
    // Fills both the dictionary and the size field; a size of all ones means unknown, so nothing
    // bounds the window any more.
    std::fill(unknownHuge.begin() + 1, unknownHuge.begin() + 13, uint8_t{0xFF});
    Bytes hugeKnown = huge;  // a 4 GiB dictionary that a huge declared size would let through
    std::fill(hugeKnown.begin() + 5, hugeKnown.begin() + 12, uint8_t{0xFF});
    // The size becomes 0x1FFFFFFFFFFFFFFF, which is neither negative as a signed number nor the
    // mark for unknown, so it counts as a real length.
    hugeKnown[12] = 0x1F;
    Bytes badProps = packed;
    // Valid bytes run from 0 to 224, as there are 9 * 5 * 5 combinations; 225 is the first one
    // outside.
    badProps[0] = 225;
    Bytes lclp = packed;
    lclp[0] = (2 * 5 + 4) * 9 + 3;  // lc 3 + lp 4: not supported
    Bytes corrupt = packed;
    // Starting at 20 leaves the 13-byte header intact, so the failure has to come from the coded
    // data.
    for (size_t i = 20; i < corrupt.size(); i += 97) corrupt[i] ^= 0x5A;
    struct Case { const char* what; Bytes bytes; };
    const Case cases[] = {{"header cut", Bytes(packed.begin(), packed.begin() + 10)},
                          {"data cut", Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packed.size() / 2))},
                          {"unknown size, 4 GiB dictionary", unknownHuge},
                          {"huge size, 4 GiB dictionary", hugeKnown},
                          {"properties", badProps},
                          {"lc + lp", lclp},
                          {"corrupt", corrupt}};
    // A direct run reports an error twice, as an exception and in the request's own state, so code
    // that looks only at the request finds it as well.
    for (const auto& c : cases) {
        LZMAUncompressRequest req;
        MemoryInStream in(c.bytes);
        MemoryOutStream out;
        EXPECT_THROW(req.Execute(in, out), Vantor::Sys::Exception) << c.what;
        EXPECT_TRUE(req.IsFailed()) << c.what;
        EXPECT_FALSE(req.IsDone()) << c.what;
        EXPECT_FALSE(req.Error().empty()) << c.what;
    }
}

TEST(LZMARequestTest, WorkerFailureEndsInTheFailedStateAndCallsBack) {
    VantorTest::LogCapture log;
    Bytes packed = Compress(Sample(100'000));
    packed.resize(packed.size() / 2);
    auto req = std::make_shared<LZMAUncompressRequest>();
    std::atomic<bool> called{false};
    std::atomic<bool> failedAtCall{false};
    // The callback runs after a failure too, and the failed state is set before it. It holds a
    // plain pointer, which stays valid because req lives until Wait has returned; the flags are
    // atomic because the worker writes them.
    req->ExecuteAsync(std::make_shared<MemoryInStream>(std::move(packed)), std::make_shared<MemoryOutStream>(),
                      [&, r = req.get()](InStream&, OutStream&) {
                          failedAtCall = r->IsFailed();
                          called = true;
                      });
    req->Wait();
    // No exception comes out of Wait: a worker's failure is found only through the state, the
    // error text and the log line.
    EXPECT_TRUE(called);
    EXPECT_TRUE(failedAtCall);
    EXPECT_TRUE(req->IsEnded());
    EXPECT_FALSE(req->IsDone());
    EXPECT_EQ(req->Error(), "LZMA data is truncated");
    EXPECT_TRUE(log.Contains("LZMA request failed : LZMA data is truncated"));

    // A request not held by a shared_ptr cannot run on a worker.
    LZMACompressRequest local;
    // A request on the stack has no shared owner that could keep it alive while a worker uses it,
    // so the call is refused before any work begins.
    EXPECT_THROW(local.ExecuteAsync(std::make_shared<MemoryInStream>(Bytes{}), std::make_shared<MemoryOutStream>()),
                 Vantor::Sys::InvalidOperationException);
}

TEST(LZMARequestTest, WorkerRunReportsProgressAndDone) {
    Bytes data = Sample(2'000'000, 5);
    auto req = std::make_shared<LZMACompressRequest>();
    auto out = std::make_shared<MemoryOutStream>();
    req->ExecuteAsync(std::make_shared<MemoryInStream>(data), out);
    float last = 0.0f;
    // Polls while the worker runs, so Rate is read in the middle of the work and must not fall
    // from one reading to the next.
    while (!req->IsEnded()) {
        float r = req->Rate();
        EXPECT_GE(r, last);
        last = r;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    req->Wait();
    EXPECT_TRUE(req->IsDone());
    EXPECT_EQ(req->Rate(), 1.0f);
    EXPECT_EQ(Uncompress(out->Bytes()), data);
}

TEST(LZMARequestTest, FileVariantsCloseTheirFilesOnEveryPath) {
    VantorTest::LogCapture log;
    TempDir dir;
    Bytes data = Sample(400'000, 9);
    VantorTest::WriteFileBytes(dir.File("in"), data);
    // Taken after the capture, the folder and the input file are set up, so later counts differ
    // only by descriptors that a request left open.
    const int baseline = OpenFdCount();

    {
        LZMAFileCompressRequest c(dir.File("in"), dir.File("in.lzma"));
        // False runs the request on this thread, true on a worker that has to be awaited.
        c.Start(false);
        EXPECT_TRUE(c.IsDone());
    }
    EXPECT_EQ(OpenFdCount(), baseline);
    {
        auto u = std::make_shared<LZMAFileUncompressRequest>(dir.File("in.lzma"), dir.File("out"));
        u->Start(true);
        u->Wait();
        EXPECT_TRUE(u->IsDone());
        EXPECT_EQ(OpenFdCount(), baseline);  // closed by the worker, before the request goes
    }
    EXPECT_EQ(VantorTest::ReadFileBytes(dir.File("out")), data);

    // A truncated file, on a worker and here.
    Bytes packed = VantorTest::ReadFileBytes(dir.File("in.lzma"));
    // Only the tail is missing, so the files open normally and the error comes up late, in the
    // middle of decoding.
    packed.resize(packed.size() - 100);
    VantorTest::WriteFileBytes(dir.File("cut.lzma"), packed);
    {
        auto u = std::make_shared<LZMAFileUncompressRequest>(dir.File("cut.lzma"), dir.File("cut.out"));
        u->Start(true);
        u->Wait();
        EXPECT_TRUE(u->IsFailed());
        EXPECT_EQ(OpenFdCount(), baseline);
        LZMAFileUncompressRequest s(dir.File("cut.lzma"), dir.File("cut.out2"));
        EXPECT_THROW(s.Start(false), DataErrorException);
        // The request s is still in scope, so its files were closed by the failing run and not by
        // its destructor.
        EXPECT_EQ(OpenFdCount(), baseline);
    }
    // The missing source is noticed in the constructor, before Start, and the descriptor count
    // must be unchanged after that as well.
    EXPECT_THROW(LZMAFileCompressRequest(dir.File("missing"), dir.File("x")), Vantor::Sys::FileNotFoundException);
    EXPECT_EQ(OpenFdCount(), baseline);
}
