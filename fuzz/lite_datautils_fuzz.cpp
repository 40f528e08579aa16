// The binary record readers, both styles, over arbitrary bytes: never a crash, never a
// read outside the data, and what an offset reader accepts it writes back the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "lite/DataUtils.h"
#include "lite/Log.h"

namespace {

using Vantor::Utils::DataMap;
using Vantor::Utils::DataUtils;

// Runs the binary readers twice over each input. The first pass sends one cursor through a chain
// of cursor-style reads; the second restarts the offset-style reads at up to 16 start positions,
// where each call reports the bytes it used or -1. Rec is the sample object that the object, array
// and map readers fill, so its own reads run inside theirs. Broken bounds or a changed round trip
// end in Trap.
struct Rec : Vantor::Data::IDataObj {
    int32_t a = 0;
    std::string s;
    std::vector<double> d;
    std::string GetTypeName() const override { return "Rec"; }
    int32_t GetVersion() const override { return 2; }
    int32_t WriteToBytes(std::vector<uint8_t>& out) const override {
        return DataUtils::Write(out, a) + DataUtils::Write(out, s) + DataUtils::WriteArray(out, d);
    }
    int32_t ReadFromBytes(std::span<const uint8_t> data, int32_t pos) override {
        int32_t p = pos;
        if (!DataUtils::CheckVersion(data, p, 2)) return -1;
        a = DataUtils::ReadInt32(data, p);
        s = DataUtils::ReadString(data, p).value_or("");
        d = DataUtils::ReadDoubleArray(data, p);
        // The result is a byte count, not a position: a start of 10 and a cursor left at 30 give
        // 20. A cursor left negative by the reads gives -1.
        return p < 0 ? -1 : p - pos;
    }
};

void Trap(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // libFuzzer calls the initializer once, before the first input, so the appender is in place
    // for every run.
    Vantor::Sys::Log::SetAppender(std::make_shared<Vantor::Sys::EmptyLogger>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    std::span<const uint8_t> data(bytes, size);
    const int32_t n = static_cast<int32_t>(size);

    // Cursor style: one pass of every reader from the start, the cursor always -1 or in range.
    int32_t p = 0;
    // p may equal n, which means all the data was consumed. The cursor is not reset between reads,
    // so after a failure the later readers are called with -1 and must cope with it.
    auto check = [&] { Trap(p == -1 || (p >= 0 && p <= n)); };
    DataUtils::ReadInt32(data, p), check();
    DataUtils::ReadString(data, p), check();
    DataUtils::ReadInt32Array(data, p), check();
    DataUtils::ReadStringArray(data, p), check();
    DataUtils::ReadBooleanArray(data, p), check();
    DataUtils::ReadDoubleMap(data, p), check();
    DataUtils::ReadStringMap(data, p), check();
    DataUtils::ReadObject<Rec>(data, p), check();
    DataUtils::ReadObjectArray<Rec>(data, p), check();
    DataUtils::ReadObjectMap<Rec>(data, p), check();
    DataUtils::ReadInt64(data, p), check();

    // Offset style at every start position of the first bytes.
    for (int32_t at = 0; at < n && at < 16; ++at) {
        std::optional<std::vector<int32_t>> ints;
        int32_t used = DataUtils::ReadArray(data, at, ints);
        Trap(used == -1 || (used >= 4 && at + used <= n));
        if (used > 0) {
            std::vector<uint8_t> again;
            DataUtils::WriteArray(again, *ints);
            // The size is compared first, so std::equal covers exactly the used bytes, which the
            // check above has already kept within the input.
            Trap(again.size() == static_cast<size_t>(used) &&
                 std::equal(again.begin(), again.end(), bytes + at));
        }
        std::optional<DataMap<std::string>> texts;
        used = DataUtils::ReadMap(data, at, texts);
        Trap(used == -1 || at + used <= n);
        std::optional<std::vector<std::shared_ptr<Rec>>> recs;
        used = DataUtils::ReadArray(data, at, recs);
        Trap(used == -1 || at + used <= n);
        std::optional<DataMap<bool>> flags;
        DataUtils::ReadMap(data, at, flags);
        std::shared_ptr<Rec> rec;
        used = DataUtils::Read(data, at, rec);
        Trap(used == -1 || at + used <= n);
    }
    return 0;
}
