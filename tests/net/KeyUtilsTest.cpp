/*
 * Checks the encoding, JSON and settings helpers without a server, calling them directly and
 * comparing results and captured error lines. Text goes through a key-dependent scramble and
 * Base64, and comes back when key and offset match. Bad input yields an empty optional plus a
 * logged error instead of an exception. Settings are read as an overlay on built-in defaults,
 * which also supply the key used here.
 */
#include <gtest/gtest.h>

#include "net/JsonUtils.h"
#include "net/KeyUtils.h"
#include "lite/Settings.h"
#include "support/LogCapture.h"

using namespace Vantor::Kandu::Utils;
using Vantor::Kandu::Net::Settings;

TEST(KeyUtilsTest, ScramblesAndUnscramblesFromAnyOffset) {
    const auto key = Settings::Defaults().Keys[5];
    const std::string texts[] = {"a", "hello world", "Zoë 😀 ✓", std::string(1000, 'q')};
    for (const auto& text : texts) {
        // The offsets cover the start, the last byte of the key and values past its end, which
        // wrap: 64 acts as 0, 95 as 31 and 1000 as 40.
        for (int64_t start : {0, 18, 50, 63, 64, 95, 1000}) {
            auto enc = KeyUtils::EncodeBase64(text, key, start);
            ASSERT_TRUE(enc);
            EXPECT_EQ(KeyUtils::DecodeBase64(*enc, key, start), text);
            // Multiples of 64 are left out because they select the same key bytes as offset 0, so
            // decoding with 0 would rightly give the text back.
            if (start % 64 != 0) {
                EXPECT_NE(KeyUtils::DecodeBase64(*enc, key, 0), text);
            }
        }
    }
    // Offset 63 of a 64-byte key: the second byte takes key[0].
    std::vector<uint8_t> bytes{0, 0, 0};
    // Scrambling zero bytes in place leaves the key bytes themselves, which shows directly which
    // ones were used.
    KeyUtils::Scramble(bytes, key, 63);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{key[63], key[0], key[1]}));
}

TEST(KeyUtilsTest, NullEmptyAndBadInput) {
    VantorTest::LogCapture log;
    EXPECT_EQ(KeyUtils::EncodeBase64(std::nullopt), std::nullopt);
    EXPECT_EQ(KeyUtils::EncodeBase64(""), "");
    EXPECT_EQ(KeyUtils::DecodeBase64(""), "");
    EXPECT_EQ(KeyUtils::EncodeBase64("hello"), "aGVsbG8=");
    EXPECT_EQ(KeyUtils::DecodeBase64("aGVs\r\nbG8="), "hello");
    EXPECT_TRUE(log.Errors().empty());
    // In turn: characters outside the alphabet, missing padding, padding in the middle, and too
    // much padding. The error line quotes the input as given.
    for (const char* bad : {"<html>", "aGVsbG8", "aGV=bG8=", "a==="}) {
        log.Clear();
        EXPECT_EQ(KeyUtils::DecodeBase64(bad), std::nullopt) << bad;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{std::string("DecodeBase64() Error: ") + bad});
    }
    // Bytes that are not UTF-8 read as U+FFFD.
    EXPECT_EQ(KeyUtils::DecodeBase64("/w=="), "\xEF\xBF\xBD");
}

// A value has two forms, JSON and display text. They differ for null (empty text), booleans
// (capitalised) and arrays, whose text is a .NET type name rather than the elements.
TEST(JsonUtilsTest, ValuesToNodesAndTexts) {
    struct Case {
        JsonValue value;
        std::string json, text;
    } cases[] = {
        {JsonValue(), "null", ""},
        {JsonValue(int32_t(-3)), "-3", "-3"},
        {JsonValue(int64_t(1) << 40), "1099511627776", "1099511627776"},
        {JsonValue(0.5f), "0.5", "0.5"},
        {JsonValue(2.25), "2.25", "2.25"},
        {JsonValue(uint8_t(200)), "200", "200"},
        {JsonValue(true), "true", "True"},
        {JsonValue("t\"x"), R"("t\"x")", "t\"x"},
        {JsonValue(std::vector<int32_t>{1, 2}), "[1,2]", "System.Int32[]"},
        {JsonValue(std::vector<std::string>{"a"}), R"(["a"])", "System.String[]"},
        {JsonValue(JsonValue::Other{"Pos(x:1,y:2)"}), "\"Pos(x:1,y:2)\"", "Pos(x:1,y:2)"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(JsonUtils::ToNode(c.value).dump(), c.json);
        EXPECT_EQ(c.value.ToString(), c.text);
    }
}

TEST(SettingsTest, AFileOverlaysTheDefaultsAndErrorsNeverShowValues) {
    VantorTest::LogCapture log;
    const auto defaults = Settings::Defaults();
    EXPECT_EQ(defaults.ServerKey.size(), 32u);
    ASSERT_EQ(defaults.Keys.size(), 32u);
    for (auto& k : defaults.Keys) EXPECT_EQ(k.size(), 64u);
    EXPECT_EQ(defaults.SysDataKey.size(), 64u);
    EXPECT_EQ(defaults.UIPackageName, "Game");

    // Members absent from the text keep their defaults, as Keys does below, and the unknown member
    // "Other" is ignored.
    auto s = Settings::FromJsonText(R"({"ServerKey":"abc","TimeScale":0.5,"UIPackageName":"Winter","Other":1})", "test");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ServerKey, "abc");
    EXPECT_EQ(s->TimeScale, 0.5);
    EXPECT_EQ(s->UIPackageName, "Winter");
    EXPECT_EQ(s->Keys, defaults.Keys);

    auto round = Settings::FromJsonText(Settings::ToJsonText(defaults), "test");
    ASSERT_TRUE(round);
    EXPECT_EQ(round->Keys, defaults.Keys);
    EXPECT_EQ(round->SysDataKey, defaults.SysDataKey);
    EXPECT_EQ(Settings::FromJsonText(Settings::ToJsonText(*s), "test")->UIPackageName, "Winter");

    // One bad member rejects the whole text, rather than falling back to the default for it. The
    // first two inputs carry the word "secret" inside a key value, so the search below shows
    // whether the error line leaks it.
    for (const char* bad : {R"({"Keys":["00ff","secretzz"]})", R"({"SysDataKey":"secret1"})", R"({"TimeScale":0})",
                            R"({"Keys":[]})", R"({"UIPackageName":""})", R"({"UIPackageName":7})", "[1]"}) {
        log.Clear();
        EXPECT_EQ(Settings::FromJsonText(bad, "test"), std::nullopt) << bad;
        // This must stop the test on failure, since the next line indexes the first error.
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0].find("secret"), std::string::npos);
    }
}
