// Typed properties over a text store: text forms, parses, zero values and write-on-change.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <locale>

#include "StoreTestSupport.h"
#include "lite/PropsSaveData.h"
#include "lite/TextFilesSource.h"
#include "support/LogCapture.h"

using Vantor::Persist::Decimal;
using Vantor::Persist::PropsSaveData;
using Vantor::Persist::Source::ATextSource;
using Vantor::Persist::Source::TextFilesSource;

namespace {

// A store in memory that counts its writes.
class MemorySource : public ATextSource {
public:
    // Calls of Create, those made through Update included. A call with a null text counts too,
    // since the counter is raised before the text is looked at.
    int creates = 0;
    void Create(std::string_view name, std::optional<std::string> text) override {
        ++creates;
        if (text) cache_.insert_or_assign(std::string(name), *text);
    }
    // Touches only a name already held, and does so through Create, so such an update adds one to
    // creates. A null text for a held name is counted but leaves the old text in place.
    void Update(std::string_view name, std::optional<std::string> text) override {
        if (cache_.count(name)) Create(name, std::move(text));
    }
    void Delete(std::string_view name) override {
        if (auto it = cache_.find(name); it != cache_.end()) cache_.erase(it);
    }
    // Plants a text without raising creates, so a test can prepare stored input that no setter
    // would write, such as "abc" for an int.
    void Put(const std::string& name, const std::string& text) { cache_[name] = text; }
};

// Number punctuation with a decimal comma and dots between groups of three digits. A stream using
// it prints 1234.5 as 1.234,5, so any formatting that follows the global locale would show in the
// stored text.
struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

}  // namespace

TEST(PropsSaveDataTest, StoredTextsReadAsTypedValues) {
    auto src = std::make_shared<MemorySource>();
    PropsSaveData props(src);
    // The order must match typeNames below, which is indexed by these values to build the expected
    // error.
    enum Kind { Int, Long, Byte, Bool, Char, Float, Double };
    struct Case {
        const char* text;
        Kind kind;
        // One double carries the expected result of every kind. The largest long has no exact
        // double: this value and the converted result of GetLong both round to 2^63, so they
        // compare equal. A Char is compared as its UTF-16 unit, 0x4E2D for instance.
        double expect;  // the value read (0 after a failed conversion)
        bool fails;
    };
    const Case cases[] = {
        {" 42 ", Int, 42, false},
        {"+7", Int, 7, false},
        {"-2147483648", Int, -2147483648.0, false},
        {"2147483648", Int, 0, true},
        {"abc", Int, 0, true},
        {"4 2", Int, 0, true},
        {"9223372036854775807", Long, 9223372036854775807.0, false},
        {"-9223372036854775809", Long, 0, true},
        {"255", Byte, 255, false},
        {"-0", Byte, 0, false},
        {"256", Byte, 0, true},
        {"-1", Byte, 0, true},
        {" true ", Bool, 1, false},
        {"FALSE", Bool, 0, false},
        {"yes", Bool, 0, true},
        {"\xE4\xB8\xAD", Char, 0x4E2D, false},
        {"ab", Char, 0, true},
        {"\xF0\x9F\x98\x80", Char, 0, true},  // two UTF-16 units
        {"1.5", Float, 1.5, false},
        {" -2.5e3 ", Float, -2500, false},
        {"1e40", Float, INFINITY, false},
        {"1,5", Float, 0, true},  // never the decimal comma of some locale
        {"0x10", Double, 0, true},
        {"-Infinity", Double, -INFINITY, false},
        {".5", Double, 0.5, false},
        {"5.", Double, 5, false},
        {"e5", Double, 0, true},
    };
    static const char* const typeNames[] = {"Int32", "Int64", "Byte", "Boolean", "Char", "Single", "Double"};
    for (const auto& c : cases) {
        // A new capture for each case, so the errors checked below come from this text alone.
        VantorTest::LogCapture log;
        src->Put("p", c.text);
        double got = 0;
        switch (c.kind) {
            case Int: got = props.GetInt("p"); break;
            case Long: got = static_cast<double>(props.GetLong("p")); break;
            case Byte: got = props.GetByte("p"); break;
            case Bool: got = props.GetBool("p"); break;
            case Char: got = props.GetChar("p"); break;
            case Float: got = props.GetFloat("p"); break;
            case Double: got = props.GetDouble("p"); break;
        }
        EXPECT_EQ(got, c.expect) << c.text;
        if (c.fails) {
            // Exactly one error is expected, naming property, text and target type: for "256" read
            // as a byte it is Cannot convert property p from "256" to Byte.
            EXPECT_EQ(log.Errors(), std::vector<std::string>{std::string("Cannot convert property p from \"") + c.text +
                                                             "\" to " + typeNames[c.kind]});
        } else {
            EXPECT_TRUE(log.Errors().empty()) << c.text;
        }
    }
    // Missing and empty values are zero, silently.
    VantorTest::LogCapture log;
    src->Put("empty", "");
    EXPECT_EQ(props.GetInt("missing"), 0);
    EXPECT_EQ(props.GetInt("empty"), 0);
    EXPECT_FALSE(props.GetBool("missing"));
    EXPECT_EQ(props.GetChar("missing"), u'\0');
    EXPECT_FALSE(props.GetString("missing"));
    // Only GetString tells the two apart: a missing name gives null, a stored empty text gives an
    // empty text. The number getters return 0 for both.
    EXPECT_EQ(props.GetString("empty"), std::optional<std::string>(""));
    src->Put("nan", "NaN");
    // NaN is unequal even to itself, so the EXPECT_EQ of the table could not check it.
    EXPECT_TRUE(std::isnan(props.GetDouble("nan")));
    EXPECT_TRUE(log.Errors().empty());
}

TEST(PropsSaveDataTest, ValuesAreStoredInTheirInvariantForm) {
    auto src = std::make_shared<MemorySource>();
    PropsSaveData props(src);
    props.SetBool("b", true);
    props.SetInt("i", -5);
    props.SetLong("l", std::numeric_limits<int64_t>::min());
    props.SetByte("y", 200);
    props.SetChar("c", u'\u4E2D');
    // Has to be formatted as a float: 0.1f widened to double first would need 0.10000000149011612
    // to read back, not the 0.1 expected below.
    props.SetFloat("f", 0.1f);
    props.SetDouble("d", 0.1);
    props.SetDouble("big", 1e300);
    props.SetFloat("inf", -INFINITY);
    props.SetDecimal("m", Decimal::Parse("-1.50"));
    const std::pair<const char*, const char*> expect[] = {
        {"b", "True"}, {"i", "-5"},  {"l", "-9223372036854775808"}, {"y", "200"},        {"c", "\xE4\xB8\xAD"},
        {"f", "0.1"},  {"d", "0.1"}, {"big", "1e+300"},             {"inf", "-Infinity"}, {"m", "-1.50"},
    };
    for (const auto& [name, text] : expect) EXPECT_EQ(src->Get(name), std::optional<std::string>(text)) << name;
    // Every float and double reads back bit for bit.
    for (float v : {0.1f, -3.4028235e38f, 1.17549435e-38f, 1e-45f, 16777217.0f, -0.0f}) {
        props.SetFloat("v", v);
        // Bits are compared because -0.0f == 0.0f would hide a lost sign. 1e-45f is the smallest
        // subnormal, and 16777217 (2^24 + 1) has no float of its own, so the literal is already
        // 16777216 when it is stored.
        EXPECT_EQ(std::bit_cast<uint32_t>(props.GetFloat("v")), std::bit_cast<uint32_t>(v)) << v;
    }
    for (double v : {0.1, 1.0 / 3, 5e-324, 1.7976931348623157e308, 123456789.125, -0.0}) {
        props.SetDouble("v", v);
        EXPECT_EQ(std::bit_cast<uint64_t>(props.GetDouble("v")), std::bit_cast<uint64_t>(v)) << v;
    }
}

TEST(PropsSaveDataTest, TheProcessLocaleDoesNotChangeTheTexts) {
    auto src = std::make_shared<MemorySource>();
    PropsSaveData props(src);
    // The locale takes over the facet and frees it with its last copy, so there is no delete here.
    // Streams pick up the global locale when they are created, hence the change comes before the
    // setters run.
    std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    props.SetDouble("d", 1234.5);
    props.SetFloat("f", 1.5f);
    // Read while the comma locale is still in force, so parsing is covered as well as formatting.
    // The checks wait until the old locale is back, which keeps their own messages out of its
    // reach.
    const double d = props.GetDouble("d");
    std::locale::global(saved);
    EXPECT_EQ(src->Get("d"), std::optional<std::string>("1234.5"));
    EXPECT_EQ(src->Get("f"), std::optional<std::string>("1.5"));
    EXPECT_EQ(d, 1234.5);
}

TEST(PropsSaveDataTest, DecimalsKeepTheirDigits) {
    struct Case {
        const char* text;
        const char* stored;  // null: fails to read
    };
    const Case cases[] = {
        {"1.50", "1.50"},
        {" -0.001 ", "-0.001"},
        {"-0", "0"},
        {"79228162514264337593543950335", "79228162514264337593543950335"},
        {"7.9228162514264337593543950335", "7.9228162514264337593543950335"},
        {"79228162514264337593543950336", nullptr},  // beyond 96 bits
        {"0.00000000000000000000000000001", nullptr},  // 29 fraction digits
        {"1e5", nullptr},
        {".", nullptr},
    };
    // Each text is planted raw, read and printed again. Trailing zeros survive, outer blanks go
    // and "-0" loses its sign. The largest integer accepted is 2^96 - 1 =
    // 79228162514264337593543950335.
    for (const auto& c : cases) {
        auto src = std::make_shared<MemorySource>();
        PropsSaveData props(src);
        src->Put("m", c.text);
        VantorTest::LogCapture log;
        Decimal d = props.GetDecimal("m");
        if (c.stored) {
            EXPECT_EQ(d.ToString(), c.stored) << c.text;
            EXPECT_TRUE(log.Errors().empty());
        } else {
            EXPECT_EQ(d, Decimal{}) << c.text;
            EXPECT_EQ(log.Errors().size(), 1u) << c.text;
        }
    }
    EXPECT_EQ(Decimal::Parse("2.25").ToDouble(), 2.25);
    // The lowest int64 has no positive counterpart in its own type, so its magnitude, 2^63, cannot
    // come from a plain int64 negation.
    EXPECT_EQ(Decimal::FromInt64(std::numeric_limits<int64_t>::min()).ToString(), "-9223372036854775808");
}

TEST(PropsSaveDataTest, OnlyChangedValuesAreWritten) {
    auto src = std::make_shared<MemorySource>();
    PropsSaveData props(src);
    props.SetString("s", "same");
    props.SetString("s", "same");
    EXPECT_EQ(src->creates, 1);
    props.SetInt("n", 3);
    props.SetInt("n", 3);
    props.SetInt("n", 4);
    // One write for the string, then one each for 3 and 4; the repeated 3 is skipped, so 1 + 2 =
    // 3.
    EXPECT_EQ(src->creates, 3);
    props.SetString("absent", std::nullopt);  // null equals absent: nothing to write
    EXPECT_EQ(src->creates, 3);
    EXPECT_TRUE(props.Has("n"));
    props.Delete("n");
    EXPECT_FALSE(props.Has("n"));
}

TEST(PropsSaveDataTest, WorksOverAStoreOnDisk) {
    StoreTest::TempDir dir;
    {
        PropsSaveData props(std::make_shared<TextFilesSource>(dir.str(), StoreTest::TestKey()));
        EXPECT_EQ(props.GetInt("runs"), 0);
        props.SetInt("runs", 1);
        EXPECT_EQ(props.GetInt("runs"), 1);  // at once, before the file is written
        props.SetString("ucid", "0123456789abcdef0123456789abcdef");
        VantorTest::LogCapture log;
        // Null differs from the text held, so unlike a null for an absent name it does reach the
        // store. The old text stays, and the reopened store finds it.
        props.SetString("ucid", std::nullopt);  // refused by the store
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Save data is null :\u3000ucid"});
        // Saving goes on in the background, so the second store must not open the folder before
        // the queue is done. A timeout ends the test here.
        ASSERT_TRUE(StoreTest::WaitSaves());
    }
    PropsSaveData again(std::make_shared<TextFilesSource>(dir.str(), StoreTest::TestKey()));
    EXPECT_EQ(again.GetInt("runs"), 1);
    EXPECT_EQ(again.GetString("ucid"), std::optional<std::string>("0123456789abcdef0123456789abcdef"));
}
