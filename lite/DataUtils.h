// The compact binary record encoding: little-endian numbers without tags or alignment,
// text as a 32-bit byte count and UTF-8, counted lists, counted maps of text keys, and
// versioned records (version 0 = null). One writer style and two reader styles:
//  - writers append to a byte vector and give the bytes written;
//  - cursor readers advance a cursor; on failure they log, set the cursor to -1 and give 0/null;
//  - offset readers take a position, give the value through an out-parameter and return
//    the bytes used, or -1 without a message.
// Every read is bounded by the data; a count is checked against the bytes left before
// anything is reserved for it.
// Also: byte access inside a 32-bit word, the XOR scramblers and the LZMA byte helpers.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lite/Exception.h"
#include "lite/IDataObj.h"
#include "lite/TypeName.h"

namespace Vantor::Utils {

// A text-keyed table that keeps its keys in the order they were first added, so that a
// map read and written again gives the same bytes.
template <class V>
class DataMap {
public:
    using value_type = std::pair<std::string, V>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    iterator begin() noexcept { return items_.begin(); }
    iterator end() noexcept { return items_.end(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }

    bool Contains(std::string_view key) const { return index_.find(key) != index_.end(); }
    const V* Find(std::string_view key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    V* Find(std::string_view key) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &items_[it->second].second;
    }
    const V& At(std::string_view key) const {
        const V* v = Find(key);
        if (!v) throw Vantor::Sys::KeyNotFoundException("The key \"" + std::string(key) + "\" was not present");
        return *v;
    }
    // Sets or replaces; a replaced key keeps its place.
    void Set(std::string key, V value) {
        if (V* v = Find(key)) {
            *v = std::move(value);
            return;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(std::move(key), std::move(value));
    }
    // Adds a new key; false (and no change) when the key is already there.
    bool TryAdd(std::string key, V value) {
        if (Contains(key)) return false;
        index_.emplace(key, items_.size());
        items_.emplace_back(std::move(key), std::move(value));
        return true;
    }
    bool Remove(std::string_view key) {
        auto it = index_.find(key);
        if (it == index_.end()) return false;
        size_t at = it->second;
        index_.erase(it);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
        for (auto& e : index_)
            if (e.second > at) --e.second;
        return true;
    }
    void Clear() noexcept {
        items_.clear();
        index_.clear();
    }
    void Reserve(size_t n) {
        items_.reserve(n);
        index_.reserve(n);
    }
    friend bool operator==(const DataMap& a, const DataMap& b) { return a.items_ == b.items_; }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<value_type> items_;
    std::unordered_map<std::string, size_t, Hash, std::equal_to<>> index_;
};

// How to make an empty record of a type and how to name the type in messages; the
// template readers make one for T, the script host one per script type.
struct RecordType {
    std::function<std::shared_ptr<Vantor::Data::IDataObj>()> Create;
    std::function<std::string()> FullName;
};

class DataUtils {
public:
    using Stream = std::vector<uint8_t>;
    using Bytes = std::span<const uint8_t>;
    using IDataObj = Vantor::Data::IDataObj;
    using ObjPtr = std::shared_ptr<IDataObj>;

    // ---- writers: each gives the bytes written
    static int32_t Write(Stream& s, int32_t v) { return Put(s, v); }
    static int32_t Write(Stream& s, uint8_t v) { return Put(s, v); }
    static int32_t Write(Stream& s, uint32_t v) { return Put(s, v); }
    static int32_t Write(Stream& s, int64_t v) { return Put(s, v); }
    static int32_t Write(Stream& s, double v) { return Put(s, v); }
    static int32_t Write(Stream& s, float v) { return Put(s, v); }
    static int32_t Write(Stream& s, bool v) { return Put(s, static_cast<uint8_t>(v ? 1 : 0)); }
    // Texts: 32-bit byte count and the UTF-8 bytes; a null text is written as the empty text.
    static int32_t Write(Stream& s, std::string_view v);
    static int32_t Write(Stream& s, const std::string& v) { return Write(s, std::string_view(v)); }
    static int32_t Write(Stream& s, const char* v) { return Write(s, v ? std::string_view(v) : std::string_view()); }
    static int32_t Write(Stream& s, const std::optional<std::string>& v) {
        return Write(s, v ? std::string_view(*v) : std::string_view());
    }
    // Records: version, then the body; a null record is the version 0 alone.
    static int32_t Write(Stream& s, const IDataObj* obj);
    static int32_t Write(Stream& s, const IDataObj& obj) { return Write(s, &obj); }
    template <class T>
        requires std::derived_from<T, IDataObj>
    static int32_t Write(Stream& s, const std::shared_ptr<T>& obj) {
        return Write(s, static_cast<const IDataObj*>(obj.get()));
    }

    // Lists: count, then the items. A null list is written as count 0.
    template <class List>
    static int32_t WriteArray(Stream& s, const List& list);
    template <class List>
    static int32_t WriteArray(Stream& s, const List* list) {
        return list ? WriteArray(s, *list) : Write(s, int32_t{0});
    }
    // Maps: count, then per pair the key as text and the value, in the map's order.
    template <class Map>
    static int32_t WriteMap(Stream& s, const Map& map);
    template <class Map>
    static int32_t WriteMap(Stream& s, const Map* map) {
        return map ? WriteMap(s, *map) : Write(s, int32_t{0});
    }

    // ---- cursor readers: advance `pos`; on failure log, set pos to -1 and give 0/false/null
    static int32_t ReadInt32(Bytes data, int32_t& pos);
    static uint8_t ReadByte(Bytes data, int32_t& pos);
    static uint32_t ReadUInt32(Bytes data, int32_t& pos);
    static int64_t ReadInt64(Bytes data, int32_t& pos);
    static float ReadSingle(Bytes data, int32_t& pos);
    static double ReadDouble(Bytes data, int32_t& pos);
    static bool ReadBoolean(Bytes data, int32_t& pos);
    static std::optional<std::string> ReadString(Bytes data, int32_t& pos);
    static ObjPtr ReadObject(Bytes data, int32_t& pos, const RecordType& type);
    template <class T>
    static std::shared_ptr<T> ReadObject(Bytes data, int32_t& pos) {
        return std::static_pointer_cast<T>(ReadObject(data, pos, TypeOf<T>()));
    }

    // Lists never come back null: a bad count gives the empty list, a failed item stops the
    // list after that item (appended with its failure value; the empty text for texts).
    static std::vector<uint8_t> ReadByteArray(Bytes data, int32_t& pos);
    static std::vector<int32_t> ReadInt32Array(Bytes data, int32_t& pos);
    static std::vector<int64_t> ReadInt64Array(Bytes data, int32_t& pos);
    static std::vector<float> ReadSingleArray(Bytes data, int32_t& pos);
    static std::vector<double> ReadDoubleArray(Bytes data, int32_t& pos);
    static std::vector<bool> ReadBooleanArray(Bytes data, int32_t& pos);
    static std::vector<std::string> ReadStringArray(Bytes data, int32_t& pos);
    static std::vector<ObjPtr> ReadObjectArray(Bytes data, int32_t& pos, const RecordType& type);
    template <class T>
    static std::vector<std::shared_ptr<T>> ReadObjectArray(Bytes data, int32_t& pos) {
        return Cast<T>(ReadObjectArray(data, pos, TypeOf<T>()));
    }

    // Maps are null only when their count cannot be read; after a failed pair they hold
    // the pairs before it (the cursor tells). A repeated key replaces the earlier value.
    static std::optional<DataMap<uint8_t>> ReadByteMap(Bytes data, int32_t& pos);
    static std::optional<DataMap<int32_t>> ReadInt32Map(Bytes data, int32_t& pos);
    static std::optional<DataMap<int64_t>> ReadInt64Map(Bytes data, int32_t& pos);
    static std::optional<DataMap<float>> ReadSingleMap(Bytes data, int32_t& pos);
    static std::optional<DataMap<double>> ReadDoubleMap(Bytes data, int32_t& pos);
    static std::optional<DataMap<bool>> ReadBooleanMap(Bytes data, int32_t& pos);
    static std::optional<DataMap<std::string>> ReadStringMap(Bytes data, int32_t& pos);
    static std::optional<DataMap<ObjPtr>> ReadObjectMap(Bytes data, int32_t& pos, const RecordType& type);
    template <class T>
    static std::optional<DataMap<std::shared_ptr<T>>> ReadObjectMap(Bytes data, int32_t& pos) {
        return Cast<T>(ReadObjectMap(data, pos, TypeOf<T>()));
    }

    // ---- offset readers: the bytes used, or -1 with a zero/null value; never a message
    static int32_t Read(Bytes data, int32_t pos, int32_t& value);
    static int32_t Read(Bytes data, int32_t pos, uint8_t& value);
    static int32_t Read(Bytes data, int32_t pos, uint32_t& value);
    static int32_t Read(Bytes data, int32_t pos, int64_t& value);
    static int32_t Read(Bytes data, int32_t pos, double& value);
    static int32_t Read(Bytes data, int32_t pos, float& value);
    static int32_t Read(Bytes data, int32_t pos, bool& value);
    // A count of 0 or less gives the empty text and uses 4 bytes.
    static int32_t Read(Bytes data, int32_t pos, std::optional<std::string>& value);
    // The record is handed out as soon as it is made (also when its reader then fails).
    static int32_t Read(Bytes data, int32_t pos, ObjPtr& dest, const RecordType& type);
    template <class T>
    static int32_t Read(Bytes data, int32_t pos, std::shared_ptr<T>& dest) {
        ObjPtr o;
        int32_t n = Read(data, pos, o, TypeOf<T>());
        dest = std::static_pointer_cast<T>(o);
        return n;
    }

    // Lists and maps: null and -1 when the count cannot be read or is negative; after a
    // failed item -1 with the items read so far. A repeated map key fails the read.
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<int32_t>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<uint8_t>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<int64_t>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<double>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<float>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<bool>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<std::string>>& list);
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<ObjPtr>>& list, const RecordType& type);
    template <class T>
    static int32_t ReadArray(Bytes data, int32_t pos, std::optional<std::vector<std::shared_ptr<T>>>& list) {
        std::optional<std::vector<ObjPtr>> l;
        int32_t n = ReadArray(data, pos, l, TypeOf<T>());
        list = l ? std::optional(Cast<T>(std::move(*l))) : std::nullopt;
        return n;
    }
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<int32_t>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<uint8_t>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<int64_t>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<double>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<float>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<bool>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<std::string>>& map);
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<ObjPtr>>& map, const RecordType& type);
    template <class T>
    static int32_t ReadMap(Bytes data, int32_t pos, std::optional<DataMap<std::shared_ptr<T>>>& map) {
        std::optional<DataMap<ObjPtr>> m;
        int32_t n = ReadMap(data, pos, m, TypeOf<T>());
        map = m ? std::optional(Cast<T>(std::move(*m))) : std::nullopt;
        return n;
    }
    // The record at position 0, or null.
    template <class T>
    static std::shared_ptr<T> ReadData(Bytes data) {
        std::shared_ptr<T> dest;
        Read(data, 0, dest);
        return dest;
    }

    // ---- version checks for ReadFromBytes
    // 4 when the version at pos is the record's; -1 otherwise (logged when it differs).
    static int32_t CheckVersion(Bytes data, int32_t pos, const IDataObj& obj);
    // Cursor style: true when the version read equals `version` (the cursor moves past it).
    static bool CheckVersion(Bytes data, int32_t& pos, int32_t version);

    // ---- bytes inside a 32-bit word (byte 0 is the lowest)
    static constexpr std::array<uint32_t, 4> RemoveByteMask{0xFFFFFF00u, 0xFFFF00FFu, 0xFF00FFFFu, 0x00FFFFFFu};
    static constexpr std::array<uint32_t, 4> KeepByteMask{0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0xFF000000u};
    using Shift = uint32_t (*)(uint32_t);
    static const std::array<Shift, 4> LeftMove;
    static const std::array<Shift, 4> RightMove;
    // num with byte `pos` cleared, XOR value shifted to that byte (value is not cut to 8
    // bits). A pos above 3 logs "Bad pos value : " and gives num unchanged.
    static uint32_t WriteUintByte(uint32_t num, uint32_t pos, uint32_t value);
    // Byte `pos` (0 to 3; anything else throws IndexOutOfRangeException).
    static uint32_t ReadUintByte(uint32_t num, uint32_t pos);

    // ---- scramblers (in place; they give the same bytes back)
    // data[i] ^= key[(n + i) mod k], n the data length; the key must not be empty.
    static std::span<uint8_t> XorEncode(std::span<uint8_t> data, Bytes key);
    static std::span<uint8_t> XorDecode(std::span<uint8_t> data, Bytes key) { return XorEncode(data, key); }
    // For each key (its ASCII bytes reversed): data[i] ^= rk[i mod len(rk)]. Keys must not be empty.
    static std::span<uint8_t> Encode(std::span<uint8_t> bytes, const std::vector<std::string>& keys);
    static std::span<uint8_t> Decode(std::span<uint8_t> bytes, const std::vector<std::string>& keys);
    // Text forms: the text's UTF-8 bytes, scrambled, given back as raw bytes in a string so
    // that Decode(Encode(t)) == t (the bytes are not forced to valid UTF-8).
    static std::string Encode(std::string text, const std::vector<std::string>& keys);
    static std::string Decode(std::string text, const std::vector<std::string>& keys);

    // ---- LZMA byte helpers
    // The prefix (when given), then the whole data as an LZMA-alone stream.
    static std::vector<uint8_t> CompressByLZMA(Bytes data, Bytes prefix = {});
    // With a prefix: data that does not start with it comes back unchanged (the same
    // buffer); otherwise the rest after it is uncompressed. Corrupt streams throw.
    static std::vector<uint8_t> UncompressByLZMA(std::vector<uint8_t> data, Bytes prefix = {});

    // The text of UTF-8 bytes, invalid sequences replaced by U+FFFD.
    static std::string DecodeText(const uint8_t* p, size_t n);

private:
    template <class T>
    static int32_t Put(Stream& s, T v) {
        const size_t at = s.size();
        s.resize(at + sizeof(T));
        StoreLE(s.data() + at, v);
        return static_cast<int32_t>(sizeof(T));
    }
    template <class T>
    static void StoreLE(uint8_t* p, T v) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(p, &v, sizeof(T));
        } else {
            using U = std::conditional_t<sizeof(T) == 8, uint64_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint8_t>>;
            U u;
            std::memcpy(&u, &v, sizeof(T));
            for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
        }
    }
    // Appends n items of a plain number type as one block.
    static int32_t WriteBlock(Stream& s, const void* items, size_t n, size_t width);
    static int32_t CheckedCount(size_t n);

    template <class T>
    static const RecordType& TypeOf() {
        static const RecordType type{[] { return std::static_pointer_cast<IDataObj>(std::make_shared<T>()); },
                                     [] { return Vantor::Sys::TypeFullName(typeid(T)); }};
        return type;
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> Cast(std::vector<ObjPtr> in) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(in.size());
        for (auto& o : in) out.push_back(std::static_pointer_cast<T>(std::move(o)));
        return out;
    }
    template <class T>
    static DataMap<std::shared_ptr<T>> Cast(DataMap<ObjPtr> in) {
        DataMap<std::shared_ptr<T>> out;
        out.Reserve(in.size());
        for (auto& [k, v] : in) out.Set(k, std::static_pointer_cast<T>(std::move(v)));
        return out;
    }
    template <class T>
    static std::optional<DataMap<std::shared_ptr<T>>> Cast(std::optional<DataMap<ObjPtr>> in) {
        if (!in) return std::nullopt;
        return Cast<T>(std::move(*in));
    }
};

template <class List>
int32_t DataUtils::WriteArray(Stream& s, const List& list) {
    using E = std::remove_cvref_t<std::ranges::range_value_t<List>>;
    const size_t n = static_cast<size_t>(std::ranges::size(list));
    constexpr bool plain = std::is_same_v<E, int32_t> || std::is_same_v<E, uint8_t> || std::is_same_v<E, uint32_t> ||
                           std::is_same_v<E, int64_t> || std::is_same_v<E, float> || std::is_same_v<E, double>;
    if constexpr (std::ranges::contiguous_range<List> && plain) {
        return WriteBlock(s, std::ranges::data(list), n, sizeof(E));
    } else {
        int64_t total = Write(s, CheckedCount(n));
        for (auto&& e : list) {
            if constexpr (std::is_arithmetic_v<E>) total += Write(s, static_cast<E>(e));
            else total += Write(s, e);
        }
        return static_cast<int32_t>(total);
    }
}

template <class Map>
int32_t DataUtils::WriteMap(Stream& s, const Map& map) {
    int64_t total = Write(s, CheckedCount(static_cast<size_t>(std::ranges::size(map))));
    for (const auto& [k, v] : map) {
        total += Write(s, std::string_view(k));
        total += Write(s, v);
    }
    return static_cast<int32_t>(total);
}

}  // namespace Vantor::Utils
