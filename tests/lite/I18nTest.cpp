/*
 * Checks the i18n text parser, the per-language store built on it, the short language names, and
 * the composite formatter that fills placeholders in texts. Most tests run tables of inputs and
 * expected results. Errors show up in two ways: parse repeats and failed lookups are logged and
 * compared with the captured list, while bad language values and bad formats raise exceptions
 * whose kind is compared. The engine's data is static, so the engine tests share one fixture that
 * empties it around each test.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ErrorKind.h"
#include "lite/CompositeFormat.h"
#include "lite/Exception.h"
#include "lite/I18n.h"
#include "support/LogCapture.h"

using namespace Vantor::I18n;
using Vantor::Text::FormatArg;
using Keys = std::vector<std::string>;

using VantorTest::Kind;

namespace {

// Clearing on both sides keeps texts from leaking in from, or out to, other tests. The log capture
// is a member, so each test gets its own and compares only its own errors.
class I18nTest : public ::testing::Test {
protected:
    void SetUp() override { I18nEngine::ClearAll(); }
    void TearDown() override { I18nEngine::ClearAll(); }
    VantorTest::LogCapture log;
};

}  // namespace

TEST_F(I18nTest, ParsesEntriesAndBlocks) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::string, std::string>> values;
    };
    // A single-line entry keeps the blanks around `=`, but a block title is trimmed. A block
    // closed by ### or by another entry loses its last line break, while one that runs to the end
    // of the text keeps its trailing breaks; \r\n becomes \n.
    const Case cases[] = {
        {"single line, blanks kept around =", "#key = value", {{"key ", " value"}}},
        {"value with =, empty key", "#a=b=c\n#=empty", {{"a", "b=c"}, {"", "empty"}}},
        {"block closed by ###", "#title\n\nline 1\n\nline 3\n###", {{"title", "line 1\n\nline 3"}}},
        {"block closed by the next entry", "#title\nline 1\n\nline 3\n#next=1", {{"title", "line 1\n\nline 3"}, {"next", "1"}}},
        {"block at the end", "# spaced key \n  indented\r\nsecond\n\n", {{"spaced key", "indented\nsecond\n\n"}}},
        {"comments and ### outside blocks", "comment\n###\n  \n#k=v\ntext outside", {{"k", "v"}}},
        {"a block ended by a block", "#one\na\n#two\nb", {{"one", "a"}, {"two", "b"}}},
        {"full-width spaces trimmed", "\u3000#k=v\u3000", {{"k", "v"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new parser per case matters: the key `k` occurs in two cases, and a shared parser
        // would log a repeat and break the empty-log check below.
        I18nParser p;
        p.Parse(c.text);
        EXPECT_EQ(p.Values.Entries(), c.values);
    }
    EXPECT_TRUE(log.Errors().empty());

    // The last definition wins, even across Parse calls on one parser. Three definitions of `k`
    // give two errors, one for each repeat.
    I18nParser p;
    p.Parse("#k=first\n#k=second");
    p.Parse("#k\nthird");
    EXPECT_EQ(*p.Values.Find("k"), "third");
    EXPECT_EQ(log.Errors(), (Keys{"Reperted i18n key : k", "Reperted i18n key : k"}));
}

TEST_F(I18nTest, EngineStoresAndLooksUp) {
    // The prefix goes in front of each key, so `ui.hello` and `hello` are separate entries.
    // Replacing `ui.hello` later keeps its first place in the key order.
    I18nEngine::ParseData(LanguageType::English, "#hello=Hello\n#bye=Bye\n#empty=", "ui.");
    I18nEngine::ParseData(LanguageType::English, "#hello=Hi again\n#plain=Plain");
    I18nEngine::ParseData(LanguageType::English, "#hello=Hello 2", "ui.");  // replaced without a message
    EXPECT_EQ(I18nEngine::GetText(LanguageType::English, "ui.hello"), "Hello 2");
    EXPECT_EQ(I18nEngine::GetText(LanguageType::English, "hello"), "Hi again");
    EXPECT_EQ(I18nEngine::GetKeys(LanguageType::English), (Keys{"ui.hello", "ui.bye", "ui.empty", "hello", "plain"}));
    EXPECT_TRUE(log.Errors().empty());

    // An absent key and an empty value are treated alike: the key itself comes back and an error
    // is logged. A language with no data gives nullopt instead, and the two Korean calls together
    // log just one error.
    EXPECT_EQ(I18nEngine::GetText(LanguageType::English, "missing"), "missing");
    EXPECT_EQ(I18nEngine::GetText(LanguageType::English, "ui.empty"), "ui.empty");
    EXPECT_EQ(I18nEngine::GetText(LanguageType::Korean, "hello"), std::nullopt);
    EXPECT_EQ(I18nEngine::GetKeys(LanguageType::Korean), std::nullopt);
    EXPECT_EQ(log.Errors(), (Keys{"Cannot find i18n text : English missing", "Cannot find i18n text : English ui.empty",
                                  "Cannot find lang : Korean"}));

    // {1,3} pads 7 to three characters, N1 rounds 1234.56 to 1,234.6, and doubled braces come out
    // single. Passing one argument for three placeholders raises.
    I18nEngine::ParseData(LanguageType::French, "#n={0} of {1,3}|{2:N1}|{{x}}");
    EXPECT_EQ(I18nEngine::GetText(LanguageType::French, "n", "one", 7, 1234.56), "one of   7|1,234.6|{x}");
    EXPECT_EQ(I18nEngine::GetText(LanguageType::German, "n", 1), std::nullopt);
    EXPECT_EQ(Kind([] { I18nEngine::GetText(LanguageType::French, "n", "only one"); }), "FormatException");

    // Clearing one language drops its data to null and leaves the others in place.
    I18nEngine::Clear(LanguageType::English);
    EXPECT_EQ(I18nEngine::Data(LanguageType::English), nullptr);
    EXPECT_NE(I18nEngine::Data(LanguageType::French), nullptr);

    // Values outside the twelve slots.
    for (auto bad : {LanguageType::MaxValue, static_cast<LanguageType>(-1)}) {
        // The two values lie just past each end of the range, and all four calls must raise for
        // both.
        EXPECT_EQ(Kind([&] { I18nEngine::ParseData(bad, "#a=b"); }), "IndexOutOfRangeException");
        EXPECT_EQ(Kind([&] { I18nEngine::GetText(bad, "a"); }), "IndexOutOfRangeException");
        EXPECT_EQ(Kind([&] { I18nEngine::GetKeys(bad); }), "IndexOutOfRangeException");
        EXPECT_EQ(Kind([&] { I18nEngine::Clear(bad); }), "IndexOutOfRangeException");
    }
}

TEST_F(I18nTest, ShortNames) {
    const char* names[] = {"un", "cn", "en", "tw", "jp", "kr", "sp", "fr", "gm", "gr", "rs", "il"};
    // The array index is the enum's numeric value, so reordering the languages breaks this check.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(I18nEngine::LangToSimpleName(static_cast<LanguageType>(i)), names[i]);
    // Unlike the store calls above, name lookups don't raise on an out-of-range value: the short
    // name is empty and the full name is the number as text.
    EXPECT_EQ(I18nEngine::LangToSimpleName(LanguageType::MaxValue), "");
    EXPECT_EQ(I18nEngine::SimpleNameToLang("cn"), LanguageType::Chinese);
    EXPECT_EQ(I18nEngine::SimpleNameToLang("tw"), LanguageType::ChineseTraditional);
    EXPECT_EQ(I18nEngine::SimpleNameToLang("kr"), LanguageType::Korean);
    EXPECT_EQ(I18nEngine::SimpleNameToLang("sp"), LanguageType::Unknown);  // only five map back
    // The lookup is case-sensitive.
    EXPECT_EQ(I18nEngine::SimpleNameToLang("EN"), LanguageType::Unknown);
    EXPECT_EQ(I18nEngine::SimpleNameToLangMap().size(), 5u);
    EXPECT_EQ(I18nEngine::LanguageName(LanguageType::ChineseTraditional), "ChineseTraditional");
    EXPECT_EQ(I18nEngine::LanguageName(static_cast<LanguageType>(40)), "40");
}

TEST(CompositeFormatTest, FormatsLikeThePlatform) {
    using Vantor::Text::Format;
    struct Case {
        const char* format;
        std::vector<FormatArg> args;
        const char* expected;
    };
    // Some results are easy to get wrong: 2.5 under F0 gives 2, not 3; -1 under X gives eight F
    // digits, as a 32-bit value; -0.001 under N2 loses its minus sign; 1e15 switches to exponent
    // form while 123456789012345 stays plain; and the float 1.92 prints its own short digits, not
    // those of the wider double.
    const std::vector<Case> cases = {
        {"{0} and {1}", {"a", "b"}, "a and b"},
        {"{1}{0}{1}", {1, 2}, "212"},
        {"[{0,5}] [{0,-5}]", {"ab"}, "[   ab] [ab   ]"},
        {"{{{0}}}", {3}, "{3}"},
        {"{0:D5} {1:X} {1:x4} {2:X}", {42, 255, -1}, "00042 FF 00ff FFFFFFFF"},
        {"{0:N} {0:N0} {0:F3} {1:F0}", {1234567.891, 2.5}, "1,234,567.89 1,234,568 1234567.891 2"},
        {"{0} {1} {2} {3} {4}", {0.1, 1e15, 123456789012345.0, 0.00001, 1.0 / 3}, "0.1 1E+15 123456789012345 1E-05 0.3333333333333333"},
        {"{0} {1}", {1.92f, 1e7f}, "1.92 1E+07"},
        {"{0:E2} {0:G3} {1:P1}", {12345.678, 0.256}, "1.23E+004 1.23E+04 25.6 %"},
        {"{0:0.00} {0:#.#} {1:000} {2:#,##0.0}", {3.14159, 7, 1234567.0}, "3.14 3.1 007 1,234,567.0"},
        {"{0} {1}", {true, std::string("x")}, "True x"},
        {"{0:N2}", {-0.001}, "0.00"},
        {"{0}", {uint64_t(18446744073709551615ull)}, "18446744073709551615"},
        {"{0:Z}", {"strings ignore formats"}, "strings ignore formats"},
        {"{0,4}|", {"中文"}, "  中文|"},  // widths count characters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Format(c.format, c.args), c.expected);
    }
    // With one argument supplied, {1} is well formed but points past the end, so it fails like the
    // broken braces.
    for (const char* bad : {"{", "}", "{0", "{x}", "{1}", "{0,}", "{0:{}}", "a}b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Kind([&] { Format(bad, {"one"}); }), "FormatException");
    }
    // An unknown specifier raises for a number, though the string case in the table ignores its
    // own.
    EXPECT_EQ(Kind([] { Format("{0:Q}", {5}); }), "FormatException");
    // Long precisions are written out in full, up to a limit.
    EXPECT_EQ(Format("{0:E43}", {1.5}), "1.5000000000000000000000000000000000000000000E+000");
    // 1e300 has 301 digits before the point, then the point itself and 300 decimals, 602
    // characters in all.
    EXPECT_EQ(Format("{0:F300}", {1e300}).size(), 301u + 1u + 300u);
    EXPECT_EQ(Kind([] { Format("{0:F1000}", {1.0}); }), "FormatException");
}
