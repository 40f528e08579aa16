/*
 * Turns numbers, texts, lists, maps and records into a little-endian byte stream and back. A text
 * or list follows a 32-bit count, and a record follows a 32-bit version in which 0 means null. Two
 * families of readers share the same bounds checks. Cursor readers advance `pos` and set it to -1
 * on failure, while offset readers leave `pos` alone and return the bytes used or -1, which the
 * caller adds up. Separate helpers XOR bytes with repeating keys and pack or unpack LZMA data
 * behind an optional prefix.
 */
#include "lite/DataUtils.h"

#include <algorithm>
#include <limits>

#include "lite/LZMARequest.h"
#include "lite/Log.h"
#include "lite/Utf16.h"

namespace Vantor::Utils {

using Vantor::Sys::Log;
using Bytes = DataUtils::Bytes;
using ObjPtr = DataUtils::ObjPtr;

namespace {

// Positions are 32-bit: nothing past this is addressable, whatever the data's size.
inline int64_t Limit(Bytes d) noexcept {
    return std::min<int64_t>(static_cast<int64_t>(d.size()), std::numeric_limits<int32_t>::max());
}
// The sum is taken in 64 bits, so a large count read from damaged data cannot wrap round and pass.
// A cursor that has already failed holds -1 and is refused here, which makes a failure stick
// through later reads.
inline bool Fits(Bytes d, int64_t pos, int64_t width) noexcept {
    return pos >= 0 && width >= 0 && pos + width <= Limit(d);
}

// Goes through memcpy because `p` may have any alignment. The caller checks the bounds first.
template <class T>
inline T LoadLE(const uint8_t* p) noexcept {
    T v;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof(T));
    } else {
        using U = std::conditional_t<sizeof(T) == 8, uint64_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint8_t>>;
        // The value is assembled in an unsigned integer of the same width and its bits are then
        // copied, so float and double take this path too. Bytes 01 02 00 00 give 1 + (2 << 8) =
        // 513.
        U u = 0;
        for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(p[i]) << (8 * i);
        std::memcpy(&v, &u, sizeof(T));
    }
    return v;
}

template <class T>
inline void LoadBlock(T* out, const uint8_t* p, size_t n) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        // An empty list may have a null data pointer, which memcpy must not receive even for zero
        // bytes.
        if (n) std::memcpy(out, p, n * sizeof(T));
    } else {
        for (size_t i = 0; i < n; ++i) out[i] = LoadLE<T>(p + i * sizeof(T));
    }
}

// The position is logged before it is overwritten, so the first message of a chain tells where
// reading broke; later ones show -1.
void FailCursor(const char* text, int32_t& pos) {
    Log::Error(text + std::to_string(pos));
    pos = -1;
}

// A failed read returns zero, which is also a valid value, so only `pos` tells the two apart.
template <class T>
T CursorFixed(Bytes d, int32_t& pos, const char* err) {
    if (Fits(d, pos, sizeof(T))) {
        T v = LoadLE<T>(d.data() + pos);
        pos += static_cast<int32_t>(sizeof(T));
        return v;
    }
    FailCursor(err, pos);
    return T{};
}

// Returns the width read, or -1 with `v` zeroed. `v` is assigned on both paths, so callers may
// pass an uninitialised variable.
template <class T>
int32_t OffsetFixed(Bytes d, int32_t pos, T& v) {
    if (Fits(d, pos, sizeof(T))) {
        v = LoadLE<T>(d.data() + pos);
        return static_cast<int32_t>(sizeof(T));
    }
    v = T{};
    return -1;
}

// Any nonzero byte counts as true; a failed read gives false and -1.
int32_t OffsetBool(Bytes d, int32_t pos, bool& v) {
    uint8_t b;
    int32_t n = OffsetFixed(d, pos, b);
    v = n > 0 && b != 0;
    return n;
}

// The items of a fixed-width list that fit after `pos`, as a count.
inline int64_t Fitting(Bytes d, int64_t pos, int64_t width) noexcept { return std::max<int64_t>(0, (Limit(d) - pos) / width); }

void LogArrayError(int64_t index) { Log::Error("Read array error : " + std::to_string(index)); }

// Cursor list of a plain number type: one block copy of the items that fit; when the
// count asks for more, the next item fails as a single read would.
template <class T>
std::vector<T> CursorFixedList(Bytes d, int32_t& pos, const char* itemErr) {
    std::vector<T> list;
    int32_t count = DataUtils::ReadInt32(d, pos);
    // A negative count yields an empty list just as zero does, and the cursor stays valid after
    // the count. Only an unreadable count leaves `pos` at -1.
    if (count <= 0 || pos < 0) return list;
    // Clamping to what the data can hold keeps a damaged count from forcing a huge allocation.
    const int64_t n = std::min<int64_t>(count, Fitting(d, pos, sizeof(T)));
    // The extra slot is for the placeholder pushed below when the data runs short.
    list.reserve(static_cast<size_t>(n) + (n < count ? 1 : 0));
    list.resize(static_cast<size_t>(n));
    LoadBlock(list.data(), d.data() + pos, static_cast<size_t>(n));
    pos += static_cast<int32_t>(n * static_cast<int64_t>(sizeof(T)));
    // A short list ends with one zero item in place of the first that did not fit. With a count of
    // 5 and 10 bytes left for int32, two items are copied, a zero is added as the third, index 2
    // is logged and `pos` becomes -1.
    if (n < count) {
        FailCursor(itemErr, pos);
        list.push_back(T{});
        LogArrayError(n);
    }
    return list;
}

// Cursor list read item by item; `minWidth` bounds what is reserved for the count.
template <class T, class F>
std::vector<T> CursorList(Bytes d, int32_t& pos, int64_t minWidth, F readItem) {
    std::vector<T> list;
    int32_t count = DataUtils::ReadInt32(d, pos);
    if (count <= 0 || pos < 0) return list;
    // With a minimum width of 4 and 40 bytes left, at most 11 slots are reserved whatever the
    // count says. The one beyond the 10 that could fit is for a failing item.
    list.reserve(static_cast<size_t>(std::min<int64_t>(count, Fitting(d, pos, minWidth) + 1)));
    for (int32_t i = 0; i < count; ++i) {
        list.push_back(readItem(d, pos));
        // The failure is seen after the push, so the failed item's default value stays as the last
        // element. A null record with a valid cursor is an ordinary item and does not stop the
        // loop.
        if (pos < 0) {
            LogArrayError(i);
            break;
        }
    }
    return list;
}

// Gives nullopt only when the count itself cannot be read. A later failure returns the entries
// completed so far, so the caller must also check `pos` to know whether the map is whole.
template <class V, class F>
std::optional<DataMap<V>> CursorMap(Bytes d, int32_t& pos, F readValue) {
    int32_t count = DataUtils::ReadInt32(d, pos);
    if (pos < 0) {
        Log::Error("Read map size error");
        return std::nullopt;
    }
    DataMap<V> map;
    // An entry takes at least 5 bytes: 4 for the key's length and 1 for the smallest value.
    if (count > 0) map.Reserve(static_cast<size_t>(std::min<int64_t>(count, Fitting(d, pos, 5))));
    for (int32_t i = 0; i < count; ++i) {
        std::optional<std::string> key = DataUtils::ReadString(d, pos);
        // Past this check the key holds a value, because ReadString returns nullopt only together
        // with a cursor of -1. That makes the dereference below valid.
        if (pos < 0) break;
        V value = readValue(d, pos);
        if (pos < 0) break;
        map.Set(std::move(*key), std::move(value));
    }
    return map;
}

// Offset list: null and -1 for a bad count, else the list is handed out at once.
template <class T>
int32_t OffsetFixedList(Bytes d, int32_t pos, std::optional<std::vector<T>>& list) {
    int32_t count;
    // Here a negative count is an error, unlike in the cursor lists, where it reads as an empty
    // list.
    if (OffsetFixed(d, pos, count) < 0 || count < 0) {
        list.reset();
        return -1;
    }
    list.emplace();
    const int64_t start = static_cast<int64_t>(pos) + 4;
    const int64_t n = std::min<int64_t>(count, Fitting(d, start, sizeof(T)));
    list->resize(static_cast<size_t>(n));
    LoadBlock(list->data(), d.data() + start, static_cast<size_t>(n));
    // The items that did fit stay in the list, so a list that is set does not prove success; the
    // return value does.
    if (n < count) return -1;
    return static_cast<int32_t>(4 + n * static_cast<int64_t>(sizeof(T)));
}

// Reads items back to back, with `used` counting the bytes from `pos`, the count's 4 included.
// When an item fails, the result is -1 and the list keeps the items before it; unlike in
// CursorList, the failed one is not added.
template <class T, class F>
int32_t OffsetList(Bytes d, int32_t pos, std::optional<std::vector<T>>& list, int64_t minWidth, F readItem) {
    int32_t count;
    if (OffsetFixed(d, pos, count) < 0 || count < 0) {
        list.reset();
        return -1;
    }
    list.emplace();
    int64_t used = 4;
    list->reserve(static_cast<size_t>(std::min<int64_t>(count, Fitting(d, pos + used, minWidth))));
    for (int32_t i = 0; i < count; ++i) {
        T item{};
        // The narrowing cast loses nothing: each successful read ended inside the data, and Limit
        // keeps that end within 32 bits.
        int32_t n = readItem(d, static_cast<int32_t>(pos + used), item);
        if (n < 0) return -1;
        list->push_back(std::move(item));
        used += n;
    }
    return static_cast<int32_t>(used);
}

// Each entry is a key text followed by its value. On failure the entries added so far remain in
// `map`, and -1 is returned.
template <class V, class F>
int32_t OffsetMap(Bytes d, int32_t pos, std::optional<DataMap<V>>& map, F readValue) {
    int32_t count;
    if (OffsetFixed(d, pos, count) < 0 || count < 0) {
        map.reset();
        return -1;
    }
    map.emplace();
    int64_t used = 4;
    map->Reserve(static_cast<size_t>(std::min<int64_t>(count, Fitting(d, pos + used, 5))));
    for (int32_t i = 0; i < count; ++i) {
        std::optional<std::string> key;
        int32_t n = DataUtils::Read(d, static_cast<int32_t>(pos + used), key);
        if (n < 0) return -1;
        used += n;
        V value{};
        n = readValue(d, static_cast<int32_t>(pos + used), value);
        if (n < 0) return -1;
        used += n;
        // A key that TryAdd refuses fails the whole read, whereas CursorMap stores its entries
        // through Set and goes on.
        if (!map->TryAdd(std::move(*key), std::move(value))) return -1;
    }
    return static_cast<int32_t>(used);
}

// A record's own reader must use at least its version and stay inside the data.
inline bool RecordFits(Bytes d, int64_t pos, int32_t used) noexcept { return used >= 4 && pos + used <= Limit(d); }

// Offset record at `pos`: version 0 is null (4 bytes); otherwise a new record reads itself.
int32_t OffsetRecord(Bytes d, int32_t pos, ObjPtr& dest, const RecordType& type) {
    int32_t version;
    if (OffsetFixed(d, pos, version) < 0) {
        dest.reset();
        return -1;
    }
    if (version == 0) {
        dest.reset();
        return 4;
    }
    dest = type.Create ? type.Create() : nullptr;
    // Without an object there is no way to know the record's length, so nothing after it could be
    // located.
    if (!dest) return -1;
    // The record's reader gets the position of the version, not the one after it, and its result
    // must include those 4 bytes. The version is not compared here; that is left to the record's
    // reader. A failed record stays in `dest`, possibly half filled.
    int32_t used = dest->ReadFromBytes(d, pos);
    return RecordFits(d, pos, used) ? used : -1;
}

// Works on four 64-bit words at a time, then on the remaining bytes singly: 70 bytes take two
// rounds of 32 and 6 single steps. XOR acts on each bit alone, so the machine's byte order does
// not matter. The two ranges must not overlap.
void XorBlock(uint8_t* __restrict d, const uint8_t* __restrict e, size_t len) noexcept {
    size_t i = 0;
    for (; i + 32 <= len; i += 32) {
        uint64_t a[4], b[4];
        std::memcpy(a, d + i, 32);
        std::memcpy(b, e + i, 32);
        a[0] ^= b[0];
        a[1] ^= b[1];
        a[2] ^= b[2];
        a[3] ^= b[3];
        std::memcpy(d + i, a, 32);
    }
    for (; i < len; ++i) d[i] ^= e[i];
}

// data[i] ^= key[(start + i) mod k]: the key is laid out once, rotated and repeated to a
// block of whole key lengths, so the loop over the data has no division.
void XorRepeating(uint8_t* d, size_t n, const uint8_t* key, size_t k, size_t start) {
    // Leaves before the division by `k`; for data that is not empty, `k` must not be zero, which
    // the callers ensure.
    if (n == 0) return;
    constexpr size_t kBlock = 1024;
    // Rounds 1024 up to whole keys: a 10-byte key gives 10 * 103 = 1030 bytes. Every pass over the
    // data then begins at the same key byte.
    const size_t len = k >= kBlock ? k : k * ((kBlock + k - 1) / k);
    // Short data needs no full block. With a 10-byte key and 25 data bytes the block has 25 bytes;
    // it is not a whole number of keys, but a single pass covers the data, so no second pass can
    // start out of step.
    std::vector<uint8_t> block(std::min(len, std::max(n, k)));
    for (size_t t = 0, j = start % k; t < block.size(); ++t) {
        block[t] = key[j];
        if (++j == k) j = 0;
    }
    const size_t step = block.size();
    for (size_t i = 0; i < n; i += step) XorBlock(d + i, block.data(), std::min(step, n - i));
}

// A key text as its ASCII bytes (anything else becomes '?'), reversed.
std::vector<uint8_t> ReversedAscii(std::string_view key) {
    std::vector<uint8_t> out;
    out.reserve(key.size());
    size_t i = 0;
    while (i < key.size()) {
        char32_t cp = Vantor::Text::DecodeUtf8(key, i);
        // One byte is produced per character, not per UTF-8 byte, so a key with a two-byte letter
        // comes out shorter than its text: "aé" becomes "?a".
        out.push_back(cp < 0x80 ? static_cast<uint8_t>(cp) : static_cast<uint8_t>('?'));
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Applies the keys one after another in place, each starting at its first reversed byte. XOR
// undoes itself and does not depend on order, so running the same keys again in either direction
// restores the bytes. An empty key list changes nothing.
void ScrambleWithKeys(std::span<uint8_t> bytes, const std::vector<std::string>& keys, bool reverseOrder) {
    // All keys are checked before any byte changes, so a throw leaves the data as it was.
    for (const auto& k : keys)
        if (k.empty()) throw Vantor::Sys::ArgumentException("The scramble key must not be empty");
    const size_t n = keys.size();
    for (size_t x = 0; x < n; ++x) {
        const std::string& k = keys[reverseOrder ? n - 1 - x : x];
        std::vector<uint8_t> rk = ReversedAscii(k);
        XorRepeating(bytes.data(), bytes.size(), rk.data(), rk.size(), 0);
    }
}

}  // namespace

// ---- writers

int32_t DataUtils::CheckedCount(size_t n) {
    // Counts are stored as signed 32-bit numbers; a larger one would read back as negative or too
    // small.
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw Vantor::Sys::ArgumentOutOfRangeException("Too many items for the encoding : " + std::to_string(n));
    return static_cast<int32_t>(n);
}

// Writes the count and then the items as one block, returning the bytes added. The count is
// checked before the stream grows, so a refused list leaves it untouched.
int32_t DataUtils::WriteBlock(Stream& s, const void* items, size_t n, size_t width) {
    const int32_t count = CheckedCount(n);
    const size_t bytes = n * width;
    const size_t at = s.size();
    s.resize(at + 4 + bytes);
    StoreLE(s.data() + at, count);
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes) std::memcpy(s.data() + at + 4, items, bytes);
    } else {
        const auto* src = static_cast<const uint8_t*>(items);
        // Each item's bytes are reversed on a big-endian machine, giving the same stream as the
        // copy above.
        for (size_t i = 0; i < n; ++i)
            for (size_t b = 0; b < width; ++b) s[at + 4 + i * width + b] = src[i * width + (width - 1 - b)];
    }
    return static_cast<int32_t>(4 + bytes);
}

// The stored count is in bytes, not characters: "abc" becomes 3, 0, 0, 0 and three letters, and
// the result is 7.
int32_t DataUtils::Write(Stream& s, std::string_view v) {
    const int32_t count = CheckedCount(v.size());
    const size_t at = s.size();
    s.resize(at + 4 + v.size());
    StoreLE(s.data() + at, count);
    if (!v.empty()) std::memcpy(s.data() + at + 4, v.data(), v.size());
    return 4 + count;
}

int32_t DataUtils::Write(Stream& s, const IDataObj* obj) {
    // Null is written as version 0, so a record type whose own version is 0 would read back as
    // null.
    if (!obj) return Put(s, int32_t{0});
    Put(s, obj->GetVersion());
    // WriteToBytes reports only the bytes after the version, hence the added 4. ReadFromBytes
    // differs: its count includes the version.
    return 4 + obj->WriteToBytes(s);
}

// ---- cursor readers

int32_t DataUtils::ReadInt32(Bytes d, int32_t& pos) { return CursorFixed<int32_t>(d, pos, "Read int error : "); }
uint8_t DataUtils::ReadByte(Bytes d, int32_t& pos) { return CursorFixed<uint8_t>(d, pos, "Read byte error : "); }
uint32_t DataUtils::ReadUInt32(Bytes d, int32_t& pos) { return CursorFixed<uint32_t>(d, pos, "Read uint error : "); }
int64_t DataUtils::ReadInt64(Bytes d, int32_t& pos) { return CursorFixed<int64_t>(d, pos, "Read long error : "); }
float DataUtils::ReadSingle(Bytes d, int32_t& pos) { return CursorFixed<float>(d, pos, "Read float error : "); }
double DataUtils::ReadDouble(Bytes d, int32_t& pos) { return CursorFixed<double>(d, pos, "Read double error : "); }
bool DataUtils::ReadBoolean(Bytes d, int32_t& pos) { return CursorFixed<uint8_t>(d, pos, "Read bool error : ") != 0; }

std::optional<std::string> DataUtils::ReadString(Bytes d, int32_t& pos) {
    int32_t count = ReadInt32(d, pos);
    // A negative length is an error here, while the offset reader takes it as an empty text.
    if (count < 0 || pos < 0 || !Fits(d, pos, count)) {
        FailCursor("Read string error : ", pos);
        return std::nullopt;
    }
    if (count == 0) return std::string();
    std::string s = DecodeText(d.data() + pos, static_cast<size_t>(count));
    // The cursor moves by the stored byte count; the decoded text may have another length when
    // invalid bytes were replaced.
    pos += count;
    return s;
}

// Null means either a stored null or a failure; only the latter leaves `pos` at -1. Unlike
// OffsetRecord, this compares the stored version with the new object's before letting it read.
ObjPtr DataUtils::ReadObject(Bytes d, int32_t& pos, const RecordType& type) {
    int32_t version = ReadInt32(d, pos);
    if (pos < 0) {
        Log::Error("Read version error : " + std::to_string(pos));
        return nullptr;
    }
    if (version == 0) return nullptr;
    auto name = [&type] { return type.FullName ? type.FullName() : std::string(); };
    ObjPtr obj = type.Create ? type.Create() : nullptr;
    if (!obj) {
        Log::Error("ReadFromBytes error : " + name());
        pos = -1;
        return nullptr;
    }
    if (version != obj->GetVersion()) {
        Log::Error("Bad Version : " + std::to_string(version) + " != " + std::to_string(obj->GetVersion()) +
                   " Type:" + name());
        pos = -1;
        return nullptr;
    }
    // Steps back to the version, where the record's reader expects to start. For a record at 20
    // the cursor stands at 24 and `p` is 20; if 12 bytes are used, the cursor ends at 32.
    const int32_t p = pos - 4;
    const int32_t used = obj->ReadFromBytes(d, p);
    if (!RecordFits(d, p, used)) {
        Log::Error("ReadFromBytes error : " + name());
        pos = -1;
        return nullptr;
    }
    pos = p + used;
    return obj;
}

std::vector<uint8_t> DataUtils::ReadByteArray(Bytes d, int32_t& pos) {
    return CursorFixedList<uint8_t>(d, pos, "Read byte error : ");
}
std::vector<int32_t> DataUtils::ReadInt32Array(Bytes d, int32_t& pos) {
    return CursorFixedList<int32_t>(d, pos, "Read int error : ");
}
std::vector<int64_t> DataUtils::ReadInt64Array(Bytes d, int32_t& pos) {
    return CursorFixedList<int64_t>(d, pos, "Read long error : ");
}
std::vector<float> DataUtils::ReadSingleArray(Bytes d, int32_t& pos) {
    return CursorFixedList<float>(d, pos, "Read float error : ");
}
std::vector<double> DataUtils::ReadDoubleArray(Bytes d, int32_t& pos) {
    return CursorFixedList<double>(d, pos, "Read double error : ");
}
// Read as bytes first, because vector<bool> packs its items and cannot be filled by a block copy.
// A list cut short ends with a false placeholder.
std::vector<bool> DataUtils::ReadBooleanArray(Bytes d, int32_t& pos) {
    std::vector<uint8_t> raw = CursorFixedList<uint8_t>(d, pos, "Read bool error : ");
    std::vector<bool> out(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) out[i] = raw[i] != 0;
    return out;
}
std::vector<std::string> DataUtils::ReadStringArray(Bytes d, int32_t& pos) {
    // The 4 is the smallest size of a text, its length alone. A failed text becomes an empty one,
    // and CursorList then stops on the cursor's -1.
    return CursorList<std::string>(d, pos, 4, [](Bytes b, int32_t& p) { return ReadString(b, p).value_or(std::string()); });
}
std::vector<ObjPtr> DataUtils::ReadObjectArray(Bytes d, int32_t& pos, const RecordType& type) {
    return CursorList<ObjPtr>(d, pos, 4, [&type](Bytes b, int32_t& p) { return ReadObject(b, p, type); });
}

// The map readers differ only in how a value is read; keys, limits and failures are handled in
// CursorMap.
std::optional<DataMap<uint8_t>> DataUtils::ReadByteMap(Bytes d, int32_t& pos) {
    return CursorMap<uint8_t>(d, pos, [](Bytes b, int32_t& p) { return ReadByte(b, p); });
}
std::optional<DataMap<int32_t>> DataUtils::ReadInt32Map(Bytes d, int32_t& pos) {
    return CursorMap<int32_t>(d, pos, [](Bytes b, int32_t& p) { return ReadInt32(b, p); });
}
std::optional<DataMap<int64_t>> DataUtils::ReadInt64Map(Bytes d, int32_t& pos) {
    return CursorMap<int64_t>(d, pos, [](Bytes b, int32_t& p) { return ReadInt64(b, p); });
}
std::optional<DataMap<float>> DataUtils::ReadSingleMap(Bytes d, int32_t& pos) {
    return CursorMap<float>(d, pos, [](Bytes b, int32_t& p) { return ReadSingle(b, p); });
}
std::optional<DataMap<double>> DataUtils::ReadDoubleMap(Bytes d, int32_t& pos) {
    return CursorMap<double>(d, pos, [](Bytes b, int32_t& p) { return ReadDouble(b, p); });
}
std::optional<DataMap<bool>> DataUtils::ReadBooleanMap(Bytes d, int32_t& pos) {
    return CursorMap<bool>(d, pos, [](Bytes b, int32_t& p) { return ReadBoolean(b, p); });
}
std::optional<DataMap<std::string>> DataUtils::ReadStringMap(Bytes d, int32_t& pos) {
    return CursorMap<std::string>(d, pos, [](Bytes b, int32_t& p) { return ReadString(b, p).value_or(std::string()); });
}
// A stored null record is kept as a null value under its key, since the cursor stays valid.
std::optional<DataMap<ObjPtr>> DataUtils::ReadObjectMap(Bytes d, int32_t& pos, const RecordType& type) {
    return CursorMap<ObjPtr>(d, pos, [&type](Bytes b, int32_t& p) { return ReadObject(b, p, type); });
}

// ---- offset readers

int32_t DataUtils::Read(Bytes d, int32_t pos, int32_t& v) { return OffsetFixed(d, pos, v); }
int32_t DataUtils::Read(Bytes d, int32_t pos, uint8_t& v) { return OffsetFixed(d, pos, v); }
int32_t DataUtils::Read(Bytes d, int32_t pos, uint32_t& v) { return OffsetFixed(d, pos, v); }
int32_t DataUtils::Read(Bytes d, int32_t pos, int64_t& v) { return OffsetFixed(d, pos, v); }
int32_t DataUtils::Read(Bytes d, int32_t pos, double& v) { return OffsetFixed(d, pos, v); }
int32_t DataUtils::Read(Bytes d, int32_t pos, float& v) { return OffsetFixed(d, pos, v); }
int32_t DataUtils::Read(Bytes d, int32_t pos, bool& v) { return OffsetBool(d, pos, v); }

// On failure `v` is empty; on success it holds a text, possibly of zero length. Callers that
// dereference it after a result of 0 or more rely on this.
int32_t DataUtils::Read(Bytes d, int32_t pos, std::optional<std::string>& v) {
    int32_t count;
    if (OffsetFixed(d, pos, count) < 0) {
        v.reset();
        return -1;
    }
    // A negative length also counts as an empty text, and only the 4 length bytes are used.
    if (count <= 0) {
        v.emplace();
        return 4;
    }
    const int64_t start = static_cast<int64_t>(pos) + 4;
    if (!Fits(d, start, count)) {
        v.reset();
        return -1;
    }
    v = DecodeText(d.data() + start, static_cast<size_t>(count));
    return 4 + count;
}

int32_t DataUtils::Read(Bytes d, int32_t pos, ObjPtr& dest, const RecordType& type) {
    return OffsetRecord(d, pos, dest, type);
}

int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<int32_t>>& l) { return OffsetFixedList(d, pos, l); }
int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<uint8_t>>& l) { return OffsetFixedList(d, pos, l); }
int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<int64_t>>& l) { return OffsetFixedList(d, pos, l); }
int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<double>>& l) { return OffsetFixedList(d, pos, l); }
int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<float>>& l) { return OffsetFixedList(d, pos, l); }

int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<bool>>& l) {
    std::optional<std::vector<uint8_t>> raw;
    int32_t n = OffsetFixedList(d, pos, raw);
    // `raw` is unset only for a bad count. When the data runs short it holds the items that fit,
    // which are converted and returned together with -1.
    if (!raw) {
        l.reset();
        return n;
    }
    l.emplace(raw->size());
    for (size_t i = 0; i < raw->size(); ++i) (*l)[i] = (*raw)[i] != 0;
    return n;
}

int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<std::string>>& l) {
    return OffsetList<std::string>(d, pos, l, 4, [](Bytes b, int32_t p, std::string& out) {
        std::optional<std::string> s;
        int32_t n = Read(b, p, s);
        // A failed text leaves `out` empty; the negative `n` makes OffsetList drop the item and
        // stop.
        if (s) out = std::move(*s);
        return n;
    });
}

int32_t DataUtils::ReadArray(Bytes d, int32_t pos, std::optional<std::vector<ObjPtr>>& l, const RecordType& type) {
    return OffsetList<ObjPtr>(d, pos, l, 4, [&type](Bytes b, int32_t p, ObjPtr& out) { return OffsetRecord(b, p, out, type); });
}

int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<int32_t>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, int32_t& v) { return OffsetFixed(b, p, v); });
}
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<uint8_t>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, uint8_t& v) { return OffsetFixed(b, p, v); });
}
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<int64_t>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, int64_t& v) { return OffsetFixed(b, p, v); });
}
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<double>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, double& v) { return OffsetFixed(b, p, v); });
}
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<float>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, float& v) { return OffsetFixed(b, p, v); });
}
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<bool>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, bool& v) { return OffsetBool(b, p, v); });
}
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<std::string>>& m) {
    return OffsetMap(d, pos, m, [](Bytes b, int32_t p, std::string& v) {
        std::optional<std::string> s;
        int32_t n = Read(b, p, s);
        if (s) v = std::move(*s);
        return n;
    });
}
// Values may be null records, which take 4 bytes and are stored under their key like others.
int32_t DataUtils::ReadMap(Bytes d, int32_t pos, std::optional<DataMap<ObjPtr>>& m, const RecordType& type) {
    return OffsetMap(d, pos, m, [&type](Bytes b, int32_t p, ObjPtr& v) { return OffsetRecord(b, p, v, type); });
}

// ---- version checks

int32_t DataUtils::CheckVersion(Bytes d, int32_t pos, const IDataObj& obj) {
    int32_t v;
    if (OffsetFixed(d, pos, v) < 0) return -1;
    if (v == obj.GetVersion()) return 4;
    Log::Error("Different Type : " + obj.GetTypeName() + ", Real : " + std::to_string(v) +
               ", Wish : " + std::to_string(obj.GetVersion()));
    return -1;
}

// On a mismatch the cursor is not set to -1 but stays just after the version, so callers must look
// at the result and not only at `pos`.
bool DataUtils::CheckVersion(Bytes d, int32_t& pos, int32_t version) {
    int32_t v = ReadInt32(d, pos);
    if (pos < 0) {
        Log::Error("Read version error");
        return false;
    }
    if (v != version) {
        Log::Error("Diffent Type, Real : " + std::to_string(v) + " Wish : " + std::to_string(version));
        return false;
    }
    return true;
}

// ---- bytes inside a word

const std::array<DataUtils::Shift, 4> DataUtils::LeftMove{
    [](uint32_t v) { return v; }, [](uint32_t v) { return v << 8; }, [](uint32_t v) { return v << 16; },
    [](uint32_t v) { return v << 24; }};
// The index is the byte's position counted from the lowest: entry 2 shifts by 16 bits, turning
// 0x00AB0000 into 0xAB.
const std::array<DataUtils::Shift, 4> DataUtils::RightMove{
    [](uint32_t v) { return v; }, [](uint32_t v) { return v >> 8; }, [](uint32_t v) { return v >> 16; },
    [](uint32_t v) { return v >> 24; }};

// Position 1 moves a value of 0xAB to 0xAB00 before it is merged into the masked word. `value`
// must be at most 255, since higher bits are not cut off and would alter the bytes above. A bad
// position is logged and returns `num` unchanged.
uint32_t DataUtils::WriteUintByte(uint32_t num, uint32_t pos, uint32_t value) {
    if (pos > 3) {
        Log::Error("Bad pos value : " + std::to_string(pos));
        return num;
    }
    return (num & RemoveByteMask[pos]) ^ LeftMove[pos](value);
}

// A position above 3 throws here, unlike in WriteUintByte, which logs and carries on.
uint32_t DataUtils::ReadUintByte(uint32_t num, uint32_t pos) {
    if (pos > 3) throw Vantor::Sys::IndexOutOfRangeException("Byte position out of range : " + std::to_string(pos));
    return RightMove[pos](num & KeepByteMask[pos]);
}

// ---- scramblers

std::span<uint8_t> DataUtils::XorEncode(std::span<uint8_t> data, Bytes key) {
    if (key.empty()) throw Vantor::Sys::ArgumentException("The scramble key must not be empty");
    // The key's starting byte depends on the data's length: 7 bytes with a 3-byte key start at 7 %
    // 3 = 1 and use key bytes 1, 2, 0, 1, 2, 0, 1. The length does not change, so a second call
    // with the same key restores the data.
    XorRepeating(data.data(), data.size(), key.data(), key.size(), data.size() % key.size());
    return data;
}

std::span<uint8_t> DataUtils::Encode(std::span<uint8_t> bytes, const std::vector<std::string>& keys) {
    ScrambleWithKeys(bytes, keys, false);
    return bytes;
}

std::span<uint8_t> DataUtils::Decode(std::span<uint8_t> bytes, const std::vector<std::string>& keys) {
    ScrambleWithKeys(bytes, keys, true);
    return bytes;
}

// The result is raw bytes in a string: a text byte equal to its key byte becomes zero, so it must
// be handled by size and not as a C string.
std::string DataUtils::Encode(std::string text, const std::vector<std::string>& keys) {
    ScrambleWithKeys(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()), keys, false);
    return text;
}

std::string DataUtils::Decode(std::string text, const std::vector<std::string>& keys) {
    ScrambleWithKeys(std::span(reinterpret_cast<uint8_t*>(text.data()), text.size()), keys, true);
    return text;
}

// ---- LZMA helpers

std::vector<uint8_t> DataUtils::CompressByLZMA(Bytes data, Bytes prefix) {
    using namespace Vantor::Tools::LZMA;
    MemoryOutStream out;
    // The prefix goes out uncompressed ahead of the LZMA data, so UncompressByLZMA can recognise
    // it without decoding.
    if (!prefix.empty()) out.Write(prefix.data(), prefix.size());
    MemoryInStream in(data);
    LZMACompressRequest req;
    req.Execute(in, out);
    return out.TakeBytes();
}

std::vector<uint8_t> DataUtils::UncompressByLZMA(std::vector<uint8_t> data, Bytes prefix) {
    using namespace Vantor::Tools::LZMA;
    size_t skip = 0;
    if (!prefix.empty()) {
        // Data that does not begin with the prefix is taken as not compressed and returned
        // unchanged. With an empty prefix there is no such test, and the input is always decoded.
        if (data.size() < prefix.size() || std::memcmp(data.data(), prefix.data(), prefix.size()) != 0) return data;
        skip = prefix.size();
    }
    // The stream views `data` without its prefix, so `data` must stay alive and unchanged until
    // Execute returns.
    MemoryInStream in(std::span<const uint8_t>(data).subspan(skip));
    MemoryOutStream out;
    LZMAUncompressRequest req;
    req.Execute(in, out);
    return out.TakeBytes();
}

// Every text read by either family passes through here, so stored bytes that are not valid UTF-8
// do not reach callers as they are.
std::string DataUtils::DecodeText(const uint8_t* p, size_t n) {
    return Vantor::Text::ToValidUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

}  // namespace Vantor::Utils
