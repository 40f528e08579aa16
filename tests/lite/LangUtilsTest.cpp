/*
 * Exercises text helpers for identifiers, unicode escapes, number notations, integer lists, hex
 * output and access to properties by name, and a scope guard that runs one action at its start and
 * one at its end. Most checks are tables of input and expected text. Bad input is answered in two
 * ways, which the tests keep apart: some helpers throw, others return an empty or zero value and
 * leave a line in the captured log.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "lite/DeferAction.h"
#include "lite/LangUtils.h"
#include "support/LogCapture.h"

using vantor::utils::LangUtils;

TEST(LangUtilsTest, Identifiers) {
    struct Case { const char* in; const char* changed; const char* var; };
    const Case cases[] = {
        {"", "", ""},
        {"1a-b.c", "_1a_b_c", "_1a_b_c"},
        {"a:b?c d", "a_b_c d", "a_b_c_d"},
        {"\xD9\xA3x", "_\xD9\xA3x", "_x"},           // ARABIC-INDIC DIGIT THREE is a number; one UTF-16 unit
        {"\xC2\xBD" "a", "_\xC2\xBD" "a", "_a"},       // VULGAR FRACTION ONE HALF is a number too
        {"\xF0\x9F\x98\x80z", "\xF0\x9F\x98\x80z", "__z"},  // beyond the BMP: two units, no number
        {"abc_9", "abc_9", "abc_9"},
    };
    for (const auto& c : cases) {
        // The first form puts an underscore before a leading number and keeps blanks; the second
        // replaces blanks and non-ASCII units as well. An Arabic digit in front thus becomes the
        // single underscore of "_x", while the emoji's two units become two.
        EXPECT_EQ(LangUtils::ChangeWithVariableOrder(c.in), c.changed) << c.in;
        EXPECT_EQ(LangUtils::toVarFormat(c.in), c.var) << c.in;
        EXPECT_TRUE(LangUtils::checkWithVariableOrder(c.changed)) << c.in;
    }
    EXPECT_FALSE(LangUtils::checkWithVariableOrder("1a"));
}

TEST(LangUtilsTest, UnicodeEscapes) {
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"", ""},
        {"\\u4e2d\\u6587!", "\xE4\xB8\xAD\xE6\x96\x87!"},
        {"\\u 41 B", "AB"},                              // blanks around the digits
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},           // a surrogate pair joins
        {"a\\u12", "a\\u12"},                             // too short: copied
        {"\\u12G4x", "\\u12G4x"},
        {"end\\", "end\\"},
        {"\\\\u0041", "\\A"},
    };
    for (const auto& c : cases) EXPECT_EQ(LangUtils::unicodeToChs(c.in), c.out) << c.in;
}

TEST(LangUtilsTest, Radix64AndLetters) {
    EXPECT_EQ(LangUtils::To64Num(0), "0");
    EXPECT_EQ(LangUtils::To64Num(63), "~");
    EXPECT_EQ(LangUtils::To64Num(64), "10");
    EXPECT_EQ(LangUtils::To64Num(5, 3), "005");
    // 4133 is 1 * 64 * 64 + 0 * 64 + 37, hence "10a". The second argument is a least width filled
    // with zeros; it does not shorten a longer number.
    EXPECT_EQ(LangUtils::To64Num(4096 + 37, 2), "10a");  // 36 is "_", 37 "a"
    EXPECT_THROW(LangUtils::To64Num(-1), Vantor::Sys::IndexOutOfRangeException);

    // The letters count from 1 with no zero, like spreadsheet columns: AA is 26 + 1 = 27, ZZ is 26
    // * 26 + 26 = 702, and AAA follows at 703.
    const std::map<int32_t, std::string> letters{{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, t] : letters) {
        EXPECT_EQ(LangUtils::NumToLetter(n), t);
        EXPECT_EQ(LangUtils::LetterToNum(t), n);
    }
    // Round trip for texts of one to six capitals, sampled.
    uint32_t x = 12345;
    // Six letters reach at most 321,272,406, which fits in 32 bits. Seven can go beyond, as
    // ZZZZZZZ below does with 8,353,082,582.
    for (int i = 0; i < 2000; ++i) {
        x = x * 1103515245u + 12345u;
        std::string t(1 + (x >> 8) % 6, 'A');
        for (auto& ch : t) { x = x * 1103515245u + 12345u; ch = static_cast<char>('A' + (x >> 16) % 26); }
        ASSERT_EQ(LangUtils::NumToLetter(LangUtils::LetterToNum(t)), t);
    }
    EXPECT_EQ(LangUtils::LetterToNum("zz"), 702);

    VantorTest::LogCapture log;
    // The bad number is logged at debug level, the bad texts as errors.
    EXPECT_EQ(LangUtils::NumToLetter(0), "");
    EXPECT_EQ(LangUtils::LetterToNum(""), 0);
    EXPECT_EQ(LangUtils::LetterToNum("A1"), 0);
    EXPECT_EQ(LangUtils::LetterToNum("ZZZZZZZ"), 0);  // beyond 32 bits
    EXPECT_EQ(log.Messages(Vantor::Sys::LogType::Debug), (std::vector<std::string>{"Bad number to letter : 0"}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Bad letter to number : ", "Bad letter to number : A1",
                                                      "Bad letter to number : ZZZZZZZ"}));
}

TEST(LangUtilsTest, IntegerListsAndHex) {
    EXPECT_EQ(LangUtils::IntsToString(std::vector<int32_t>{1, -2, 30}), "1,-2,30");
    EXPECT_EQ(LangUtils::IntsToString(std::vector<int32_t>{}), "");
    EXPECT_EQ(LangUtils::StringToInts(" 1, +2 ,-3"), (std::vector<int32_t>{1, 2, -3}));
    EXPECT_EQ(LangUtils::StringToInts(std::nullopt), std::nullopt);
    // An empty text is an error although an empty list is written as "", so that one case does not
    // survive a round trip. Blanks may surround a number but not split it.
    for (const char* bad : {"", "1,,2", "1,", "a", "1 2"})
        EXPECT_THROW(LangUtils::StringToInts(bad), Vantor::Sys::FormatException) << bad;
    EXPECT_THROW(LangUtils::StringToInts("2147483648"), Vantor::Sys::OverflowException);
    EXPECT_EQ(LangUtils::StringToInts("-2147483648"), (std::vector<int32_t>{INT32_MIN}));

    EXPECT_EQ(LangUtils::ToHexStr(std::vector<uint8_t>{0x00, 0xAB, 0x1F}), "00AB1F");
    // Integers are written byte by byte with the lowest first, not as the usual hex number: -2 is
    // 0xFFFFFFFE and gives FEFFFFFF.
    EXPECT_EQ(LangUtils::ToHexStr(1), "01000000");
    EXPECT_EQ(LangUtils::ToHexStr(-2), "FEFFFFFF");
    EXPECT_EQ(LangUtils::ToHexStr(0xA1B2C3D4u), "D4C3B2A1");
}

TEST(LangUtilsTest, HexDump) {
    EXPECT_EQ(LangUtils::DumpData(std::vector<uint8_t>{}), "");
    EXPECT_EQ(LangUtils::DumpData(std::vector<uint8_t>{1, 2, 3}), "[0]   01 02 03 ");
    // A line holds 32 bytes, so 33 force a second line with one byte, labelled with its decimal
    // offset 32.
    std::vector<uint8_t> d(33);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i);
    const std::string line1 =
        "[0]   00 01 02 03  04 05 06 07   08 09 0A 0B  0C 0D 0E 0F   10 11 12 13  14 15 16 17   18 19 1A 1B  1C 1D 1E 1F ";
    // The second argument stands only between lines, the third in front of each. Within a line
    // there is an extra blank after four bytes and two after eight.
    EXPECT_EQ(LangUtils::DumpData(d, "|\n", "> "), "> " + line1 + "|\n> [32]   20 ");
}

namespace {
// Knows one property and returns false for other names, which is how the helpers learn that a name
// is missing. The value must hold an int32_t, otherwise any_cast throws.
struct Props : vantor::utils::IPropertyObject {
    int32_t level = 3;
    std::string GetTypeFullName() const override { return "Game.Props"; }
    bool TryGetProperty(std::string_view name, std::any& v) const override {
        if (name != "level") return false;
        v = level;
        return true;
    }
    bool TrySetProperty(std::string_view name, const std::any& v) override {
        if (name != "level") return false;
        level = std::any_cast<int32_t>(v);
        return true;
    }
};
}  // namespace

TEST(LangUtilsTest, PropertiesByName) {
    VantorTest::LogCapture log;
    Props p;
    EXPECT_EQ(std::any_cast<int32_t>(LangUtils::getProperty(&p, "level")), 3);
    LangUtils::setProperty(&p, "level", std::any(int32_t{9}));
    EXPECT_EQ(p.level, 9);
    // Both failures return an empty value, but an unknown name is logged as information with the
    // type's name and a null object as an error.
    EXPECT_FALSE(LangUtils::getProperty(&p, "speed").has_value());
    EXPECT_FALSE(LangUtils::getProperty(nullptr, "level").has_value());
    EXPECT_EQ(log.Messages(Vantor::Sys::LogType::Info), (std::vector<std::string>{"Cannot find property : speed with Game.Props"}));
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Object is null"}));
}

TEST(DeferActionTest, BeginAndEnd) {
    std::vector<std::string> steps;
    {
        Vantor::Sys::DeferAction scope([&] { steps.push_back("begin"); }, [&] { steps.push_back("end"); });
        steps.push_back("body");
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "body", "end"}));
    steps.clear();
    {
        // A null first action is skipped.
        Vantor::Sys::DeferAction scope(nullptr, [&] { steps.push_back("end"); });
        scope.Dispose();
        scope.Dispose();  // each call runs it again; the scope's end adds nothing more
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"end", "end"}));
}
