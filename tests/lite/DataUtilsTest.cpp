/*
 * Checks a little-endian binary format for numbers, texts, lists, maps and versioned records,
 * along with the byte tools around it: XOR scrambling, LZMA packing and a growing byte buffer. Two
 * reader styles face the same bytes. Cursor readers move a position passed by reference and set it
 * to -1 on failure; offset readers take the position by value and return the bytes used or -1. One
 * golden byte sequence ties the writers and both styles together, and the later tests cut, inflate
 * or mismatch the data to pin down where the two styles differ.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lite/ByteBuffer.h"
#include "lite/DataUtils.h"
#include "support/LogCapture.h"

using Vantor::Data::ByteBuffer;
using Vantor::Data::IDataObj;
using Vantor::Utils::DataMap;
using Vantor::Utils::DataUtils;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes two digits per byte, so "c8" gives 200; an odd digit at the end is dropped.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// A record of version V: an integer and a text.
template <int V>
struct Rec : IDataObj {
    int32_t value = 0;
    std::string text;
    Rec() = default;
    Rec(int32_t v, std::string t) : value(v), text(std::move(t)) {}
    // The name is the same for each V, so a version mismatch can be tested between records that
    // are otherwise alike.
    std::string GetTypeName() const override { return "Rec"; }
    int32_t GetVersion() const override { return V; }
    // Writes the body alone. The version in front of it is added when the whole record goes
    // through DataUtils::Write, as the 07 00 00 00 before the 42 in kGolden shows.
    int32_t WriteToBytes(std::vector<uint8_t>& s) const override {
        return DataUtils::Write(s, value) + DataUtils::Write(s, text);
    }
    // Expects pos to stand on the version, not on the body. The result counts from pos with the
    // version included: for 42 and "r" it is 4 + 4 + 4 + 1 = 13.
    int32_t ReadFromBytes(std::span<const uint8_t> data, int32_t pos) override {
        int32_t p = pos;
        if (!DataUtils::CheckVersion(data, p, V)) return -1;
        value = DataUtils::ReadInt32(data, p);
        auto t = DataUtils::ReadString(data, p);
        // One check after the last read is enough, because a failed cursor stays at -1 through
        // later reads. It must come before *t, since a failed ReadString gives no text to
        // dereference.
        if (p < 0) return -1;
        text = *t;
        return p - pos;
    }
};
using Rec7 = Rec<7>;

// Golden bytes from Python: struct.pack('<i',1) + pack('<B',200) + pack('<I',0xDEADBEEF) +
// pack('<q',-2) + pack('<d',1.0) + pack('<f',1.5) + pack('<?',True) + text('héllo') +
// pack('<i',0) + pack('<i3i',3,1,-1,2**31-1) + pack('<id',1,1.0) + {"a":1,"b":2} +
// ["x","yz"] + record(7: 42,"r") + pack('<i',0), with text(s) = pack('<i',len(utf8)) + utf8.
constexpr std::string_view kGolden =
    "01000000c8efbeaddefeffffffffffffff000000000000f03f0000c03f010600000068c3a96c6c6f000000000300000001000000ffff"
    "ffffffffff7f01000000000000000000f03f0200000001000000610100000001000000620200000002000000010000007802000000797a"
    "070000002a000000010000007200000000";

// The C++ type of each argument picks the width written, so 1.0 takes eight bytes and 1.5f four.
// The order must follow kGolden and both golden readers; changing one means changing all of them.
Bytes WriteGolden() {
    Bytes s;
    int32_t n = 0;
    n += DataUtils::Write(s, int32_t{1});
    n += DataUtils::Write(s, uint8_t{200});
    n += DataUtils::Write(s, uint32_t{0xDEADBEEF});
    n += DataUtils::Write(s, int64_t{-2});
    n += DataUtils::Write(s, 1.0);
    n += DataUtils::Write(s, 1.5f);
    n += DataUtils::Write(s, true);
    n += DataUtils::Write(s, "h\xC3\xA9llo");
    // The cast selects the text overload. A null text is written as a zero length, the same four
    // bytes as an empty one.
    n += DataUtils::Write(s, static_cast<const char*>(nullptr));
    n += DataUtils::WriteArray(s, std::vector<int32_t>{1, -1, 2147483647});
    n += DataUtils::WriteArray(s, std::vector<double>{1.0});
    DataMap<int32_t> m;
    m.Set("a", 1);
    m.Set("b", 2);
    n += DataUtils::WriteMap(s, m);
    n += DataUtils::WriteArray(s, std::vector<std::string>{"x", "yz"});
    n += DataUtils::Write(s, std::make_shared<Rec7>(42, "r"));
    n += DataUtils::Write(s, static_cast<const IDataObj*>(nullptr));
    // Each writer returns the bytes it appended, so the sum must equal the buffer's size, 126
    // here.
    EXPECT_EQ(n, static_cast<int32_t>(s.size()));
    return s;
}

// The values the golden layout holds, as either reader style gives them.
void ExpectGoldenValues(const auto& i, const auto& b, const auto& u, const auto& l, const auto& db, const auto& f,
                        const auto& t, const auto& s1, const auto& s2, const auto& ia, const auto& da, const auto& m,
                        const auto& sa, const auto& r, const auto& rn) {
    // The parameters are generic because the cursor style gives plain lists where the offset style
    // gives optionals. Comparing with a plain value works for both, and an empty optional counts
    // as unequal.
    EXPECT_EQ(i, 1);
    EXPECT_EQ(b, 200);
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(db, 1.0);
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(t);
    EXPECT_EQ(s1, "h\xC3\xA9llo");
    EXPECT_EQ(s2, "");  // a null text reads back as the empty text
    EXPECT_EQ(ia, (std::vector<int32_t>{1, -1, 2147483647}));
    EXPECT_EQ(da, (std::vector<double>{1.0}));
    // Tests that a map is there before reaching into it, so a missing map fails the expectation
    // instead of being dereferenced.
    EXPECT_TRUE(m && m->size() == 2 && m->At("a") == 1 && m->At("b") == 2);
    EXPECT_EQ(sa, (std::vector<std::string>{"x", "yz"}));
    EXPECT_TRUE(r && r->value == 42 && r->text == "r");
    EXPECT_EQ(rn, nullptr);
}

// Reads the golden layout with the cursor readers; gives the final cursor.
int32_t ReadGoldenCursor(std::span<const uint8_t> d, bool check) {
    int32_t p = 0;
    auto i = DataUtils::ReadInt32(d, p);
    auto b = DataUtils::ReadByte(d, p);
    auto u = DataUtils::ReadUInt32(d, p);
    auto l = DataUtils::ReadInt64(d, p);
    auto db = DataUtils::ReadDouble(d, p);
    auto f = DataUtils::ReadSingle(d, p);
    auto t = DataUtils::ReadBoolean(d, p);
    auto s1 = DataUtils::ReadString(d, p);
    auto s2 = DataUtils::ReadString(d, p);
    auto ia = DataUtils::ReadInt32Array(d, p);
    auto da = DataUtils::ReadDoubleArray(d, p);
    auto m = DataUtils::ReadInt32Map(d, p);
    auto sa = DataUtils::ReadStringArray(d, p);
    auto r = DataUtils::ReadObject<Rec7>(d, p);
    auto rn = DataUtils::ReadObject<Rec7>(d, p);
    // Truncated input is read with check off: only the final position matters then, not the
    // values.
    if (check) ExpectGoldenValues(i, b, u, l, db, f, t, s1, s2, ia, da, m, sa, r, rn);
    return p;
}

// The same with the offset readers; gives the bytes used or -1.
int32_t ReadGoldenOffset(std::span<const uint8_t> d, bool check) {
    int32_t p = 0;
    int32_t i;
    uint8_t b;
    uint32_t u;
    int64_t l;
    double db;
    float f;
    bool t;
    std::optional<std::string> s1, s2;
    std::optional<std::vector<int32_t>> ia;
    std::optional<std::vector<double>> da;
    std::optional<DataMap<int32_t>> m;
    std::optional<std::vector<std::string>> sa;
    std::shared_ptr<Rec7> r, rn;
    // Adds up the sizes returned by the offset readers. Once one fails, p stays at -1 whatever the
    // later calls return, which matches the sticking cursor of the other style.
    auto step = [&](int32_t n) {
        if (p < 0 || n < 0) p = -1;
        else p += n;
    };
    step(DataUtils::Read(d, p, i));
    step(DataUtils::Read(d, p, b));
    step(DataUtils::Read(d, p, u));
    step(DataUtils::Read(d, p, l));
    step(DataUtils::Read(d, p, db));
    step(DataUtils::Read(d, p, f));
    step(DataUtils::Read(d, p, t));
    step(DataUtils::Read(d, p, s1));
    step(DataUtils::Read(d, p, s2));
    step(DataUtils::ReadArray(d, p, ia));
    step(DataUtils::ReadArray(d, p, da));
    step(DataUtils::ReadMap(d, p, m));
    step(DataUtils::ReadArray(d, p, sa));
    step(DataUtils::Read(d, p, r));
    step(DataUtils::Read(d, p, rn));
    if (check) ExpectGoldenValues(i, b, u, l, db, f, t, s1, s2, ia, da, m, sa, r, rn);
    return p;
}

}  // namespace

TEST(DataUtilsTest, GoldenBytesFromPythonStructInBothReaderStyles) {
    VantorTest::LogCapture log;
    Bytes golden = FromHex(kGolden);
    // Comparing the written bytes first separates a writer fault from a reader fault. Both readers
    // must then use up all 126 bytes.
    EXPECT_EQ(WriteGolden(), golden);
    EXPECT_EQ(ReadGoldenCursor(golden, true), static_cast<int32_t>(golden.size()));
    EXPECT_EQ(ReadGoldenOffset(golden, true), static_cast<int32_t>(golden.size()));
    EXPECT_TRUE(log.Errors().empty());
}

TEST(DataUtilsTest, EveryTruncationFailsCleanly) {
    VantorTest::LogCapture log;
    Bytes golden = FromHex(kGolden);
    // The layout ends with the four zero bytes of a null record, which a reader needs in full, so
    // even a cut of one byte must give -1. Length 0 covers empty input.
    for (size_t len = 0; len < golden.size(); ++len) {
        // A vector of its own, so a read past the cut can't find the remaining golden bytes there.
        Bytes cut(golden.begin(), golden.begin() + static_cast<std::ptrdiff_t>(len));
        EXPECT_EQ(ReadGoldenCursor(cut, false), -1) << len;
        EXPECT_EQ(ReadGoldenOffset(cut, false), -1) << len;
    }
}

TEST(DataUtilsTest, CursorFailuresLogAndStick) {
    VantorTest::LogCapture log;
    Bytes d = {1, 2, 3, 4, 5, 6};
    // Only two bytes are left from position 4, and an int needs four. The second read starts from
    // -1, so it fails and logs again.
    int32_t p = 4;
    EXPECT_EQ(DataUtils::ReadInt32(d, p), 0);
    EXPECT_EQ(p, -1);
    EXPECT_EQ(DataUtils::ReadInt32(d, p), 0);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Read int error : 4", "Read int error : -1"}));

    // The third item of a list cut off: three items, the last 0, and the index in the message.
    log.Clear();
    Bytes list;
    DataUtils::WriteArray(list, std::vector<int32_t>{5, 6, 7});
    // The 16 bytes become 14. The third number starts at 4 + 2 * 4 = 12 and keeps two of its four
    // bytes, hence position 12 and index 2 in the log.
    list.resize(list.size() - 2);
    p = 0;
    EXPECT_EQ(DataUtils::ReadInt32Array(list, p), (std::vector<int32_t>{5, 6, 0}));
    EXPECT_EQ(p, -1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Read int error : 12", "Read array error : 2"}));

    log.Clear();
    Bytes texts;
    DataUtils::WriteArray(texts, std::vector<std::string>{"ab", "cd", "ef"});
    // The third text starts at 16. Its length is still whole, so the error names 20, where its
    // characters begin; one of the two is gone.
    texts.pop_back();
    p = 0;
    EXPECT_EQ(DataUtils::ReadStringArray(texts, p), (std::vector<std::string>{"ab", "cd", ""}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Read string error : 20", "Read array error : 2"}));
}

TEST(DataUtilsTest, CountsAreCheckedBeforeAnythingIsReserved) {
    VantorTest::LogCapture log;
    Bytes d = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0};  // 2^31 - 1 items claimed, one present
    int32_t p = 0;
    auto ints = DataUtils::ReadInt32Array(d, p);
    // Room for the claimed count would take about 8 GiB, so the capacity shows that the bytes left
    // set the limit. The one number present is read, the next fails, adds a 0 and ends the list.
    EXPECT_EQ(ints, (std::vector<int32_t>{1, 0}));
    EXPECT_LE(ints.capacity(), 2u);
    EXPECT_EQ(p, -1);
    // Each read starts again from 0, since the failure before it left the cursor at -1.
    p = 0;
    auto texts = DataUtils::ReadStringArray(d, p);
    EXPECT_LE(texts.capacity(), 4u);
    EXPECT_EQ(p, -1);
    p = 0;
    EXPECT_LE(DataUtils::ReadObjectArray<Rec7>(d, p).capacity(), 4u);
    p = 0;
    auto map = DataUtils::ReadStringMap(d, p);
    ASSERT_TRUE(map);
    EXPECT_TRUE(map->empty());

    std::optional<std::vector<int64_t>> longs;
    // The four bytes after the count can't hold even one int64. The list is still set, but empty,
    // unlike the result for a negative count in the next test.
    EXPECT_EQ(DataUtils::ReadArray(d, 0, longs), -1);
    ASSERT_TRUE(longs);
    EXPECT_TRUE(longs->empty());
    std::optional<std::vector<std::string>> ts;
    EXPECT_EQ(DataUtils::ReadArray(d, 0, ts), -1);
    std::optional<DataMap<double>> dm;
    EXPECT_EQ(DataUtils::ReadMap(d, 0, dm), -1);
}

TEST(DataUtilsTest, NegativeCountsAndRepeatedKeys) {
    VantorTest::LogCapture log;
    // A count of -1 is where the two styles part. The cursor readers give an empty list or map and
    // move on by 4, but fail on such a text length. The offset readers fail on the list and the
    // map, and accept the text.
    Bytes neg = {0xFF, 0xFF, 0xFF, 0xFF};
    int32_t p = 0;
    EXPECT_TRUE(DataUtils::ReadInt32Array(neg, p).empty());
    EXPECT_EQ(p, 4);
    p = 0;
    auto m = DataUtils::ReadInt32Map(neg, p);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->empty());
    p = 0;
    EXPECT_EQ(DataUtils::ReadString(neg, p), std::nullopt);
    EXPECT_EQ(p, -1);
    std::optional<std::vector<int32_t>> l;
    EXPECT_EQ(DataUtils::ReadArray(neg, 0, l), -1);
    EXPECT_FALSE(l);
    std::optional<std::string> s;
    EXPECT_EQ(DataUtils::Read(neg, 0, s), 4);  // the offset text reader takes it as empty
    EXPECT_EQ(s, "");

    Bytes rep;
    // A list of pairs instead of a map, so that the same key can be written twice.
    std::vector<std::pair<std::string, int32_t>> pairs{{"k", 1}, {"k", 2}};
    DataUtils::WriteMap(rep, pairs);
    p = 0;
    // For the repeated key the cursor reader lets the later value win. The offset reader below
    // fails on the second pair and keeps the first one, so its map still holds 1.
    m = DataUtils::ReadInt32Map(rep, p);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 1u);
    EXPECT_EQ(m->At("k"), 2);
    std::optional<DataMap<int32_t>> om;
    EXPECT_EQ(DataUtils::ReadMap(rep, 0, om), -1);
    ASSERT_TRUE(om);
    EXPECT_EQ(om->At("k"), 1);
    auto map = DataUtils::ReadMap(neg, 0, om);
    EXPECT_EQ(map, -1);
    // The failed read emptied the optional, which held a map before the call.
    EXPECT_FALSE(om);
}

TEST(DataUtilsTest, RecordsVersionsAndNulls) {
    VantorTest::LogCapture log;
    std::vector<std::shared_ptr<Rec7>> recs{std::make_shared<Rec7>(1, "a"), nullptr, std::make_shared<Rec7>(2, "bc")};
    Bytes s;
    DataUtils::WriteArray(s, recs);
    // Starts after the list's count, because the items of a list are laid out like single records.
    // A null item is four zero bytes, so the cursor moves on by 4 for it.
    int32_t p = 4;
    auto a = DataUtils::ReadObject<Rec7>(s, p);
    auto n = DataUtils::ReadObject<Rec7>(s, p);
    EXPECT_EQ(n, nullptr);
    auto b = DataUtils::ReadObject<Rec7>(s, p);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->text, "a");
    EXPECT_EQ(b->text, "bc");
    EXPECT_EQ(p, static_cast<int32_t>(s.size()));
    p = 0;
    auto all = DataUtils::ReadObjectArray<Rec7>(s, p);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], nullptr);
    EXPECT_EQ(all[2]->value, 2);
    std::optional<std::vector<std::shared_ptr<Rec7>>> off;
    EXPECT_EQ(DataUtils::ReadArray(s, 0, off), static_cast<int32_t>(s.size()));
    ASSERT_TRUE(off);
    EXPECT_EQ((*off)[0]->text, "a");
    // ReadData reads from the start of the span it gets, so the count has to be cut off first.
    EXPECT_EQ(DataUtils::ReadData<Rec7>(std::span<const uint8_t>(s).subspan(4))->text, "a");
    EXPECT_TRUE(log.Errors().empty());

    // A version 3 record read as version 4.
    Bytes v3;
    DataUtils::Write(v3, Rec<3>(1, "x"));
    p = 0;
    EXPECT_EQ(DataUtils::ReadObject<Rec<4>>(v3, p), nullptr);
    EXPECT_EQ(p, -1);
    // A single message shows that the mismatch is caught before the record's own ReadFromBytes
    // runs, whose version check words its error differently.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0].rfind("Bad Version : 3 != 4 Type:", 0), 0u);
    EXPECT_NE(log.Errors()[0].find("Rec<4>"), std::string::npos);

    // The record's own version checks.
    log.Clear();
    Rec<4> r4;
    // This overload takes an offset and a record and returns -1 on a mismatch; the one below takes
    // a cursor and a number and returns false.
    EXPECT_EQ(DataUtils::CheckVersion(v3, 0, r4), -1);
    p = 0;
    EXPECT_FALSE(DataUtils::CheckVersion(v3, p, 4));
    // A mismatch still moves the cursor past the version, so false doesn't imply -1. That is why
    // ReadFromBytes above returns -1 itself.
    EXPECT_EQ(p, 4);
    p = 100;
    // Past the end only the failed read is logged, with no mismatch message on top of it.
    EXPECT_FALSE(DataUtils::CheckVersion(v3, p, 4));
    EXPECT_EQ(DataUtils::CheckVersion(Bytes{}, 0, r4), -1);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Different Type : Rec, Real : 3, Wish : 4",
                                                      "Diffent Type, Real : 3 Wish : 4", "Read int error : 100",
                                                      "Read version error"}));
}

TEST(DataUtilsTest, WriterEdgeCases) {
    Bytes s;
    // An absent text is written like an empty one, as a zero length.
    EXPECT_EQ(DataUtils::Write(s, std::optional<std::string>()), 4);
    EXPECT_EQ(s, (Bytes{0, 0, 0, 0}));
    s.clear();
    EXPECT_EQ(DataUtils::WriteArray(s, static_cast<const std::vector<int32_t>*>(nullptr)), 4);
    EXPECT_EQ(DataUtils::WriteMap(s, static_cast<const std::map<std::string, bool>*>(nullptr)), 4);
    // Four bytes of count and one for each of the three values. The read then starts at 8, after
    // the two zero counts written for the null list and the null map.
    EXPECT_EQ(DataUtils::WriteArray(s, std::vector<bool>{true, false, true}), 7);
    int32_t p = 8;
    EXPECT_EQ(DataUtils::ReadBooleanArray(s, p), (std::vector<bool>{true, false, true}));
    s.clear();
    DataUtils::Write(s, 1.0);
    EXPECT_EQ(s, FromHex("000000000000f03f"));
    // Bytes that are not UTF-8 read as U+FFFD.
    Bytes bad = {2, 0, 0, 0, 'a', 0xFF};
    p = 0;
    // The length 2 counts bytes in the data; the result is longer, because U+FFFD takes three
    // bytes in UTF-8.
    EXPECT_EQ(DataUtils::ReadString(bad, p), "a\xEF\xBF\xBD");
}

TEST(DataUtilsTest, BytesInsideAWord) {
    VantorTest::LogCapture log;
    // Position 0 is the lowest byte, 44 here, and position 3 the highest.
    EXPECT_EQ(DataUtils::WriteUintByte(0x11223344u, 0, 0xAA), 0x112233AAu);
    EXPECT_EQ(DataUtils::WriteUintByte(0x11223344u, 3, 0xAA), 0xAA223344u);
    // The byte 33 is cleared to give 0x11220044, then 0x1FF shifted by 8, 0x1FF00, is merged in.
    // Its extra bit lands in the next byte and turns 22 into 23.
    EXPECT_EQ(DataUtils::WriteUintByte(0x11223344u, 1, 0x1FF), 0x1123FF44u);  // not cut to 8 bits
    // A bad position leaves the word unchanged and logs an error, whereas ReadUintByte throws for
    // it.
    EXPECT_EQ(DataUtils::WriteUintByte(0x11223344u, 4, 0xAA), 0x11223344u);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Bad pos value : 4"}));
    EXPECT_EQ(DataUtils::ReadUintByte(0x11223344u, 2), 0x22u);
    EXPECT_THROW(DataUtils::ReadUintByte(1, 4), Vantor::Sys::IndexOutOfRangeException);
}

TEST(DataUtilsTest, XorScramblers) {
    Bytes key(64);
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i + 1);
    Bytes three = {0, 0, 0};
    // Zeros come out as the key bytes themselves, which shows where in the key the scrambling
    // starts: at the data's length, 3.
    DataUtils::XorEncode(three, key);
    EXPECT_EQ(three, (Bytes{4, 5, 6}));  // key bytes 3, 4 and 5

    // Against the rule itself, over lengths around the internal block size.
    for (size_t k : {1u, 3u, 64u, 1000u, 1025u, 5000u}) {
        Bytes kk(k);
        for (size_t i = 0; i < k; ++i) kk[i] = static_cast<uint8_t>(i * 7 + 3);
        for (size_t n : {0u, 1u, 63u, 1024u, 4099u, 70001u}) {
            Bytes data(n), want(n);
            for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 13);
            // The key starts at the data's length modulo the key's length and wraps around. With
            // 1024 bytes and a key of 1000, the first byte meets key byte 24.
            for (size_t i = 0; i < n; ++i) want[i] = data[i] ^ kk[(n + i) % k];
            Bytes got = data;
            auto span = DataUtils::XorEncode(got, kk);
            // The work happens in place, and the returned span views the caller's own buffer.
            EXPECT_EQ(span.data(), got.data());
            ASSERT_EQ(got, want) << k << " " << n;
            // The same XOR undoes itself, since the length that sets the key's start hasn't
            // changed.
            DataUtils::XorDecode(got, kk);
            ASSERT_EQ(got, data);
        }
    }
    // An empty key is refused; the rule takes a remainder by the key's length.
    EXPECT_THROW(DataUtils::XorEncode(three, Bytes{}), Vantor::Sys::ArgumentException);

    // Several text keys, each as its ASCII bytes reversed, from position 0.
    std::vector<std::string> keys{"abc", "xy", "\xC3\xA9z"};
    Bytes data(100), want(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    // The last key has two characters but three UTF-8 bytes. The accented letter isn't ASCII and
    // becomes a question mark, so the key counts as two bytes, reversed.
    const std::vector<std::string> rks{"cba", "yx", "z?"};
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t v = data[i];
        // Each key repeats by its own length, so keys of 3, 2 and 2 bytes give a combined pattern
        // of 6.
        for (const auto& rk : rks) v ^= static_cast<uint8_t>(rk[i % rk.size()]);
        want[i] = v;
    }
    Bytes got = data;
    DataUtils::Encode(got, keys);
    EXPECT_EQ(got, want);
    DataUtils::Decode(got, keys);
    EXPECT_EQ(got, data);
    const std::string text = "h\xC3\xA9llo w\xC3\xB6rld \xE2\x82\xAC";
    EXPECT_EQ(DataUtils::Decode(DataUtils::Encode(text, keys), keys), text);
    // One empty key among several is enough to raise the exception.
    EXPECT_THROW(DataUtils::Encode(got, {"a", ""}), Vantor::Sys::ArgumentException);
}

TEST(DataUtilsTest, LzmaByteHelpers) {
    Bytes data(5000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>("abcabd"[i % 6]);
    const Bytes prefix = {'L', 'Z'};
    Bytes packed = DataUtils::CompressByLZMA(data, prefix);
    // Must stop the test on a short result, as the lines below index into it. The prefix takes the
    // first two bytes and the packed stream starts right after it.
    ASSERT_GT(packed.size(), 15u);
    EXPECT_EQ(packed[0], 'L');
    EXPECT_EQ(packed[2], 0x5D);
    EXPECT_EQ(DataUtils::UncompressByLZMA(packed, prefix), data);
    EXPECT_EQ(DataUtils::UncompressByLZMA(DataUtils::CompressByLZMA(data)), data);

    // Data that does not start with the prefix comes back as it is, the same buffer.
    Bytes other = {'X', 'Z', 1, 2, 3};
    const uint8_t* buf = other.data();
    // The buffer is moved in, so getting the same address back proves that nothing was copied.
    Bytes back = DataUtils::UncompressByLZMA(std::move(other), prefix);
    EXPECT_EQ(back.data(), buf);
    // Data shorter than the prefix counts as not having it and is returned unchanged. With the
    // prefix present but the stream cut short, the call below throws.
    EXPECT_EQ(DataUtils::UncompressByLZMA(Bytes{'L'}, prefix), Bytes{'L'});
    EXPECT_THROW(DataUtils::UncompressByLZMA(Bytes{'L', 'Z', 0x5D}, prefix), Vantor::Sys::Exception);
}

TEST(ByteBufferTest, GrowShrinkAndBadArguments) {
    VantorTest::LogCapture log;
    ByteBuffer b;
    EXPECT_EQ(b.Capacity(), 1024);
    Bytes data(1025);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    b.Write(data);
    EXPECT_EQ(b.Size(), 1025);
    // One byte above 1024 doubles the capacity.
    EXPECT_EQ(b.Capacity(), 2048);
    b.Remove(1);
    EXPECT_EQ(b.Capacity(), 2048);  // 2048 is not above twice the 1024 bytes left
    EXPECT_EQ(b.Buffer()[0], 1);
    // Bytes leave from the front. With 1022 left, 2048 is above twice that, 2044, so the capacity
    // halves and the first byte is now 3.
    b.Remove(2);
    EXPECT_EQ(b.Capacity(), 1024);
    EXPECT_EQ(b.Size(), 1022);
    EXPECT_EQ(b.Buffer()[0], 3);
    // The last byte was number 1024 in the data, stored as 0 because only the low 8 bits are kept.
    EXPECT_EQ(b.Buffer()[1021], static_cast<uint8_t>(1024));
    // Asking for more than is held removes nothing and logs an error.
    b.Remove(2000);
    EXPECT_EQ(b.Size(), 1022);
    // Appends three bytes of the data starting at index 5, so 5 stands right after the 1022 bytes
    // kept.
    b.Write(data, 5, 3);
    EXPECT_EQ(b.Size(), 1025);
    EXPECT_EQ(b.Buffer()[1022], 5);
    b.Write(std::span<const uint8_t>(data.data(), 0), 0, 0);  // an empty array is rejected
    b.Write(data, 1024, 2);             // beyond the data
    // This span has a null pointer and gets its own message; the empty one above points at real
    // data and fails the range check instead.
    b.Write(std::span<const uint8_t>(), 0, 0);
    EXPECT_EQ(b.Size(), 1025);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Bad remove size : 2000/1022", "Bad pos or length, data:0 pos:0 length:0",
                                                      "Bad pos or length, data:1025 pos:1024 length:2", "Data is null"}));
    Bytes big(5000, 7);
    b.Write(big);
    // 1025 + 5000 = 6025 bytes, and doubling from 2048 reaches 8192 as the first size that holds
    // them.
    EXPECT_EQ(b.Capacity(), 8192);
    // Clear also gives up the grown capacity and returns to the starting 1024.
    b.Clear();
    EXPECT_EQ(b.Size(), 0);
    EXPECT_EQ(b.Capacity(), 1024);
}
