/*
 * Tests text hashing, number recognition, number parsing with a fallback value, and conversion
 * between UTF-8 and UTF-16. The hash is defined over UTF-16 units, so its test recomputes it with
 * the unit walk from the conversion code. Recognising and parsing follow different rules: " 12"
 * matches none of the patterns, yet ToInt accepts " 42 ". The last test holds the quick validity
 * check, the repair function and the step-by-step decoder to the same answer for each text of its
 * table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "lite/StringUtils.h"
#include "lite/Utf16.h"

using Vantor::Utils::StringUtils;

TEST(StringUtilsTest, IntHashOverUtf16Units) {
    EXPECT_EQ(StringUtils::IntHash(""), 0);
    // By hand: 97 * 131 + 98 = 12805, then 12805 * 131 + 99 = 1677554.
    EXPECT_EQ(StringUtils::IntHash("abc"), 1677554);
    // Reference: the same rule over UTF-16 units, computed unit by unit.
    auto reference = [](std::string_view s) {
        // Unsigned, so overflow wraps modulo 2^32; in a signed type it would be undefined. The
        // cast at the end turns values from 2^31 up into negative results.
        uint32_t h = 0;
        Vantor::Text::ForEachUtf16Unit(s, [&](char16_t u) { h = h * 131 + u; });
        return static_cast<int32_t>(h);
    };
    for (std::string s : {"a", "ab", "abcd", "abcde", "player_save_data_1", "\xe4\xb8\xad\xe6\x96\x87key", "x\xf0\x9f\x98\x80y",
                          "bad\xff\xfe", "0123456789abcdef0123456789"}) {
        EXPECT_EQ(StringUtils::IntHash(s), reference(s)) << s;
    }
    EXPECT_EQ(StringUtils::IntHash("abcdefg"), -1751095228);  // wrapped past 2^31
    EXPECT_EQ(StringUtils::IntHash("ucid"), 264739441);
    // A supplementary character counts as two units.
    EXPECT_EQ(StringUtils::IntHash("\xf0\x9f\x98\x80"), static_cast<int32_t>(0xD83Du * 131u + 0xDE00u));
}

TEST(StringUtilsTest, NumberPatterns) {
    struct Case { const char* text; bool num, integer, unum, uint; };
    // The unsigned patterns refuse a sign, and the integer ones need at least one digit, while
    // IsNum and IsUnsignedNum accept even the empty text. One line break at the end is tolerated,
    // a second is not.
    const Case cases[] = {
        {"", true, false, true, false},
        {".", true, false, true, false},
        {"+", true, false, false, false},
        {"-", true, false, false, false},
        {"12", true, true, true, true},
        {"12\n", true, true, true, true},
        {"12\n\n", false, false, false, false},
        {" 12", false, false, false, false},
        {"1 2", false, false, false, false},
        {"-3.5", true, false, false, false},
        {"3.5", true, false, true, false},
        {"+7", true, true, false, false},
        {"1.2.3", false, false, false, false},
        {"\xd9\xa3", false, false, false, false},  // Arabic-Indic digit is not [0-9]
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringUtils::IsNum(c.text), c.num) << c.text;
        EXPECT_EQ(StringUtils::IsInt(c.text), c.integer) << c.text;
        EXPECT_EQ(StringUtils::IsUnsignedNum(c.text), c.unum) << c.text;
        EXPECT_EQ(StringUtils::IsUnsignedInt(c.text), c.uint) << c.text;
    }
}

TEST(StringUtilsTest, ParsesWithDefault) {
    EXPECT_EQ(StringUtils::ToInt("12a", 7), 7);
    EXPECT_EQ(StringUtils::ToInt(" 42 ", 7), 42);
    EXPECT_EQ(StringUtils::ToInt("2147483648", 7), 7);
    EXPECT_EQ(StringUtils::ToInt("-2147483648", 7), INT32_MIN);
    EXPECT_EQ(StringUtils::ToInt("+5"), 5);
    EXPECT_EQ(StringUtils::ToInt("++5", 1), 1);
    EXPECT_EQ(StringUtils::ToInt("+-5", 1), 1);
    // TryToInt reports a failure as nullopt, which a caller can tell from any parsed number; with
    // ToInt the default might also be a real value.
    EXPECT_EQ(StringUtils::TryToInt(" -7 "), -7);
    EXPECT_EQ(StringUtils::TryToInt("x"), std::nullopt);
    EXPECT_EQ(StringUtils::ToInt("", 3), 3);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat(" 1.5 "), 1.5f);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat("1,234.5"), 1234.5f);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat("-2e3"), -2000.0f);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat(".5"), 0.5f);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat("abc", 9.0f), 9.0f);
    EXPECT_FLOAT_EQ(StringUtils::ToFloat("1e", 9.0f), 9.0f);
    // The double default asks for a double result; 0.1 rounded to float on the way would fail this
    // comparison.
    EXPECT_DOUBLE_EQ(StringUtils::ToFloat("0.1", 0.0), 0.1);
    EXPECT_TRUE(std::isinf(StringUtils::ToFloat("-Infinity", 0.0)));
    EXPECT_FLOAT_EQ(StringUtils::ToFloat("1,5", 0.0f), 15.0f);  // the comma groups digits, invariant
}

TEST(Utf16Test, RoundTripsAndReplacesInvalidInput) {
    using namespace Vantor::Text;
    std::string s = "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80";
    // Ten bytes hold four characters: three take one unit each and the last takes two, 3 + 2 = 5.
    EXPECT_EQ(Utf16Length(s), 5u);
    EXPECT_EQ(FromUtf16(ToUtf16(s)), s);
    // The literal is split because a hex escape swallows every hex digit that follows, and b is
    // one.
    EXPECT_EQ(ToValidUtf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
    EXPECT_EQ(ToValidUtf8("\xe4\xb8"), "\xef\xbf\xbd");           // truncated sequence: one replacement
    EXPECT_EQ(ToValidUtf8("\xed\xa0\x80"), "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");  // encoded surrogate
    EXPECT_EQ(FromUtf16(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

// The fast validity test agrees with what decoding leaves unchanged, also at the edges of
// its eight-byte ASCII steps.
TEST(Utf16Test, ValidityMatchesDecoding) {
    using namespace Vantor::Text;
    const std::string run = "abcdefgh";  // one whole ASCII step
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii text", true},
        {"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80", true},
        {"\xef\xbf\xbd", true},          // U+FFFD itself
        {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
        {"\xed\x9f\xbf", true},          // U+D7FF, below the surrogates
        {"\xc0\x80", false},             // overlong
        {"\xe0\x80\x80", false},         // overlong
        {"\xed\xa0\x80", false},         // surrogate
        {"\xf4\x90\x80\x80", false},     // above U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\x80", false},                 // lone continuation
        {"\xe4\xb8", false},             // cut at the end
        {run + "\xff", false},
        {run + run + "\xc3\xa9", true},
        {run + "\xc3", false},
        {"\xc3\xa9" + run + "\xe4", false},
    };
    for (const auto& [s, valid] : cases) {
        EXPECT_EQ(IsValidUtf8(s), valid) << ::testing::PrintToString(s);
        // Decoding code point by code point gives the same text exactly when it is valid.
        std::string decoded;
        // DecodeUtf8 moves i past what it decoded, so the loop has no step of its own. Bad bytes
        // come out as U+FFFD and make the result differ, while a U+FFFD already in the text stays
        // as it is.
        for (size_t i = 0; i < s.size();) AppendUtf8(decoded, DecodeUtf8(s, i));
        EXPECT_EQ(decoded == s, valid) << ::testing::PrintToString(s);
        EXPECT_EQ(ToValidUtf8(s), decoded);
    }
}
