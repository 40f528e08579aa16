// Finds a set of keywords in a text in one left-to-right pass, the longest keyword first
// at each position and never overlapping, and replaces them (to mask words, say).
// Positions and lengths count UTF-16 units; characters compare exactly.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor::Algo::String {

struct KeywordsTableResult {
    int32_t Pos = 0;     // UTF-16 index of the match in the text
    int32_t Length = 0;  // the keyword's length in UTF-16 units
    std::string Keyword;

    KeywordsTableResult() = default;
    KeywordsTableResult(int32_t pos, std::string keyword);
    std::string ToString() const;  // Pos ":" Keyword
};

class KeywordsTable {
public:
    KeywordsTable() = default;
    // Empty words are skipped.
    explicit KeywordsTable(const std::vector<std::string>& words);
    template <class It>
    KeywordsTable(It first, It last) {
        for (; first != last; ++first) Insert(*first);
        SortAll();
    }

    void AddKeyword(std::string_view word);
    // The matches in text order; empty when the text is empty or nothing matches.
    std::vector<KeywordsTableResult> Find(std::string_view text) const;
    // The text with every match replaced by pattern; the text itself without matches.
    std::string Replace(std::string_view text, std::string_view pattern) const;

private:
    struct Match {
        size_t byte;  // where it starts in the text
        const std::string* word;
    };
    void Insert(std::string_view word);
    void SortAll();
    void SortList(std::vector<std::string>& list);
    template <class F>
    void Scan(std::string_view text, F&& onMatch) const;

    // Keywords by their first byte (a keyword's first character decides its first
    // byte), each list longest first.
    std::array<std::vector<std::string>, 256> keywordsTable;
};

}  // namespace Vantor::Algo::String
