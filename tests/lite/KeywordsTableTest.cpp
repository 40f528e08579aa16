/*
 * Runs keyword searches and replacements over short texts and compares the hits with their
 * positions. Tables are built from a list, from a pair of iterators or word by word through
 * AddKeyword, and a search then takes the longest word at each place and goes on behind it.
 * Positions and lengths count UTF-16 units although the texts are UTF-8.
 */
#include <gtest/gtest.h>

#include <set>

#include "lite/KeywordsTable.h"

using Vantor::Algo::String::KeywordsTable;
using Vantor::Algo::String::KeywordsTableResult;

namespace {

// Each hit prints as position, colon and word, so one list comparison checks places, words and
// order together.
std::vector<std::string> Found(const KeywordsTable& t, const std::string& text) {
    std::vector<std::string> out;
    for (const auto& r : t.Find(text)) out.push_back(r.ToString());
    return out;
}

}  // namespace

TEST(KeywordsTableTest, LongestFirstWithoutOverlaps) {
    struct Case {
        std::vector<std::string> words;
        std::string text;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {{"ab", "abc"}, "xabcab", {"1:abc", "4:ab"}},
        {{"a", "aa"}, "aaa", {"0:aa", "2:a"}},
        {{"abcd"}, "xabc", {}},  // longer than the rest of the text
        {{"Ab"}, "ab AB Ab", {"6:Ab"}},  // letter case counts
        {{"", "b"}, "abc", {"1:b"}},     // empty words are skipped
        {{"坏蛋", "坏"}, "你是坏蛋吗坏", {"2:坏蛋", "5:坏"}},
        {{"😀x"}, "a😀x😀x", {"1:😀x", "4:😀x"}},  // positions in UTF-16 units
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // In "a😀x😀x" the emoji takes two units, so the first hit covers 1 to 3 and the next starts
        // at 4.
        EXPECT_EQ(Found(KeywordsTable(c.words), c.text), c.found);
    }
    EXPECT_TRUE(KeywordsTable(std::vector<std::string>{"a"}).Find("").empty());

    KeywordsTable t(std::vector<std::string>{"hi"});
    t.AddKeyword("his");
    t.AddKeyword("");
    // The added "his" beats "hi" at the same position.
    auto r = t.Find("this");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].Pos, 1);
    EXPECT_EQ(r[0].Length, 3);
    EXPECT_EQ(r[0].Keyword, "his");
    EXPECT_EQ(KeywordsTableResult(4, "😀").Length, 2);

    // From any collection of words, a word given twice listed twice.
    std::set<std::string> words = {"x", "yy"};
    KeywordsTable fromSet(words.begin(), words.end());
    EXPECT_EQ(Found(fromSet, "xyy"), (std::vector<std::string>{"0:x", "1:yy"}));
}

TEST(KeywordsTableTest, Replaces) {
    KeywordsTable t(std::vector<std::string>{"bad", "worse"});
    EXPECT_EQ(t.Replace("bad, worse, good", "***"), "***, ***, good");
    EXPECT_EQ(t.Replace("all good", "***"), "all good");
    EXPECT_EQ(t.Replace("", "***"), "");
    EXPECT_EQ(t.Replace("badbad", ""), "");
}
