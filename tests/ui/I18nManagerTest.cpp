/*
 * Checks the text lookup by key and language over CSV tables, from building a manager through
 * formatting to loading an image. Each test parses literal CSV text, builds one or more managers
 * for a language code and compares the strings they return. Problems in a table or key show up as
 * log records, which LogCapture collects and Count tallies. The last two tests reach the manager
 * from a script and give it a resource manager with a fake asset source.
 */
#include <gtest/gtest.h>

#include <array>

#include "lite/CSVData.h"
#include "lite/Log.h"
#include "engine/Assets.h"
#include "res/ResManager.h"
#include "UiScriptEnv.h"
#include "support/LogCapture.h"
#include "ui/I18nManager.h"

using Vantor::Data::CSVData;
using Vantor::Kandu::I18n::I18nManager;

namespace {

// Row 0 names the columns (key, then the language codes); row 1 on are data rows, the
// first of which names the languages.
const char* kFirst =
    "key,en,zh\n"
    "lang,English,Chinese\n"
    "hello,Hello,Nihao\n"
    "count,{0} items,{0} ge\n"
    "lines,one\\ntwo {0},yi\\ner\n"
    "smile,{smile} {0} {1} {x} {,s\n";
// The language columns are swapped against the first table and "hello" is repeated, so one table
// tests both the lookup of columns by name and the handling of duplicates.
const char* kSecond =
    "key,zh,en\n"
    "hello,again,Hello again\n"
    "bye,Zaijian,Bye\n";

CSVData Table(const char* text) { return CSVData(std::string_view(text), 1, 0); }

// Counts records, not occurrences: a message that holds the part twice still adds one.
int Count(VantorTest::LogCapture& log, const std::string& part) {
    int n = 0;
    for (auto& r : log.Records()) n += r.msg.find(part) != std::string::npos;
    return n;
}

}  // namespace

TEST(I18nManagerTest, TablesInOrderFirstTextWinsAndLanguagesComeFromTheFirst) {
    VantorTest::LogCapture log;
    CSVData a = Table(kFirst), b = Table(kSecond);
    // The order matters, because the earlier table wins when a key is in both. The array holds
    // pointers to the two local tables.
    std::array<const CSVData*, 2> tables{&a, &b};
    I18nManager m("en", tables, nullptr);
    EXPECT_EQ(m.Lang(), "en");
    EXPECT_EQ(m.GetString("hello"), "Hello");
    // This key is in the second table alone, where "en" is the third column and not the second.
    EXPECT_EQ(m.GetString("bye"), "Bye");
    EXPECT_EQ(m.GetString("lang"), "English");  // the naming row is an entry too
    // The languages come in column order, code first and then the name from the first data row.
    ASSERT_EQ(m.AllLangs().size(), 2u);
    EXPECT_EQ(m.AllLangs()[0], (std::pair<std::string, std::string>("en", "English")));
    EXPECT_EQ(m.AllLangs()[1], (std::pair<std::string, std::string>("zh", "Chinese")));
    // Counted before the next manager is built, since that one reads the same two tables and meets
    // the duplicate again.
    EXPECT_EQ(Count(log, "Duplicate i18n data \xEF\xBC\x9Ahello"), 1);
    // The column is found by name in each table, whatever its position.
    I18nManager zh("zh", tables, nullptr);
    EXPECT_EQ(zh.GetString("bye"), "Zaijian");
}

TEST(I18nManagerTest, FormattingFillsOnlyNumberedPlaceholders) {
    VantorTest::LogCapture log;
    CSVData a = Table(kFirst);
    I18nManager m("en", a, nullptr);
    const std::vector<std::string> five{"5"}, two{"A", "B"};
    // A null values pointer selects the overload without values, and format selects
    // GetFormatString, which also turns a backslash followed by n into a real line break. Values
    // without a placeholder are ignored, so B is dropped from "A items", and a placeholder without
    // a value stays, as {1} does with one value. The "smile" text ends in an open brace because
    // the comma after it ends the CSV cell.
    struct Case {
        const char* key;
        const std::vector<std::string>* values;
        bool format;
        const char* want;
    } cases[] = {
        {"count", nullptr, false, "{0} items"},
        {"count", &five, false, "5 items"},
        {"count", &two, false, "A items"},
        {"lines", &five, false, "one\\ntwo 5"},
        {"lines", &five, true, "one\ntwo 5"},
        {"lines", nullptr, true, "one\ntwo {0}"},
        {"smile", &two, false, "{smile} A B {x} {"},
        {"smile", &five, false, "{smile} 5 {1} {x} {"},
    };
    for (const auto& c : cases) {
        std::string got = c.format ? (c.values ? m.GetFormatString(c.key, *c.values) : m.GetFormatString(c.key))
                                   : (c.values ? m.GetString(c.key, *c.values) : m.GetString(c.key));
        EXPECT_EQ(got, c.want) << c.key;
    }
    // Leftover placeholders and spare values are normal input and must not be logged.
    EXPECT_EQ(Count(log, "I18n"), 0);
}

TEST(I18nManagerTest, MissingKeysAndBadTablesAreLoggedNeverIndexed) {
    VantorTest::LogCapture log;
    CSVData a = Table(kFirst);
    I18nManager m("en", a, nullptr);
    // No key and an empty key are treated alike: an empty string comes back and the same message
    // is logged, hence the count of 2.
    EXPECT_EQ(m.GetString(std::nullopt), "");
    EXPECT_EQ(m.GetString(""), "");
    EXPECT_EQ(Count(log, "I18n key is null"), 2);
    EXPECT_EQ(m.GetFormatString("nope"), "");
    EXPECT_EQ(Count(log, "I18n data don't hava the key\xEF\xBC\x81\xEF\xBC\x81\xEF\xBC\x81 Key is nope"), 1);

    // A language no table has, short rows and a table too short to name its languages.
    I18nManager none("fr", a, nullptr);
    // Without a column for the language no entry is loaded, and the missing column is logged once
    // rather than per row.
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(Count(log, "Cannot find CVS column : fr"), 1);
    // The naming row lacks its "zh" cell, "k1" has no text at all, "k2" has one text and the last
    // row has an empty key.
    CSVData ragged(std::string_view("key,en,zh\nlang,English\nk1\nk2,two\n,empty\n"), 1, 0);
    I18nManager r("zh", ragged, nullptr);
    // No row reaches the third column, so "zh" ends up with no entries instead of empty ones.
    EXPECT_EQ(r.Count(), 0u);
    ASSERT_EQ(r.AllLangs().size(), 1u);  // "zh" has no display name in the naming row
    I18nManager en("en", ragged, nullptr);
    EXPECT_EQ(en.GetString("k2"), "two");
    EXPECT_EQ(en.GetString("lang"), "English");
    // With the header alone there is no naming row to read languages from.
    CSVData headerOnly(std::string_view("key,en\n"), 1, 0);
    I18nManager h("en", headerOnly, nullptr);
    EXPECT_TRUE(h.AllLangs().empty());
    // This manager has neither the key nor a resource manager, and the answer is a null image.
    EXPECT_EQ(h.GetImage("anything"), nullptr);
}

TEST(I18nManagerTest, ScriptsLookUpTexts) {
    std::vector<Vantor::Kandu::IL::ScriptValue> args{std::string(kFirst)};
    auto got = VantorTest::UiScripts().ExecuteStaticMethod("Zelk.Tarvo.UiTest.I18nScripts", "Lookups", &args);
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    // The script joins its results with bars. "5 items" and "{0} items" are the same entry with
    // and without a value, and the last field is empty.
    EXPECT_EQ(std::get<std::string>(got), "en|English|Chinese|Hello|5 items|{0} items|one\ntwo a|");
}

namespace {
// An asset source holding one texture under one name.
struct OneTexture : Vantor::Kandu::Res::IAssetSource {
    std::shared_ptr<Engine::Object> Load(std::string_view name, const Engine::AssetType&) override {
        // Recorded before the name is checked, so failed requests count too.
        asked.emplace_back(name);
        if (name != "flags/zh") return nullptr;
        auto t = std::make_shared<Engine::Texture2D>(4, 2);
        t->setName("flags/zh");
        return t;
    }
    // The callback runs before this returns, and its request is recorded through Load.
    void AsyncLoad(std::string_view name, const Engine::AssetType& type, LoadCallback cb) override { cb(Load(name, type)); }
    void Dispose() override {}
    std::vector<std::string> asked;
};
}  // namespace

// The key's text names the image; it is loaded through the resource manager and wrapped for the UI.
TEST(I18nManagerTest, ImagesAreLoadedByTheNameTheKeyGives) {
    auto src = std::make_shared<OneTexture>();
    auto res = std::make_shared<Vantor::Kandu::Res::ResManager>(src);
    // The "flag" row gives each language its own asset name, and the "none" row leaves both cells
    // empty.
    CSVData csv(std::string_view("key,en,zh\nlang,English,Chinese\nflag,flags/en,flags/zh\nnone,,\n"), 1, 0);
    I18nManager zh("zh", csv, res);
    auto img = zh.GetImage("flag");
    ASSERT_NE(img, nullptr);
    ASSERT_NE(img->nativeTexture(), nullptr);
    EXPECT_EQ(img->nativeTexture()->width(), 4);
    I18nManager en("en", csv, res);
    EXPECT_EQ(en.GetImage("flag"), nullptr);  // no such texture
    EXPECT_EQ(en.GetImage("none"), nullptr);  // an empty name loads nothing
    // One request for each of the two flags. The empty name never reached the source.
    EXPECT_EQ(src->asked.size(), 2u);
}
