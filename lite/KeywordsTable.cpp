/*
 * Matches keywords through 256 buckets chosen by first byte, so a text position is compared only
 * with words that can start there. Inserting leaves a bucket unordered, and sorting must follow
 * before a search, because Scan takes the first word that fits and relies on longest first. Find
 * and Replace both run on Scan and differ in their match handler: one turns byte offsets into
 * UTF-16 positions, the other copies the text between matches.
 */
#include "lite/KeywordsTable.h"

#include <algorithm>
#include <cstring>

#include "lite/Utf16.h"

namespace Vantor::Algo::String {

KeywordsTableResult::KeywordsTableResult(int32_t pos, std::string keyword)
    : Pos(pos), Length(static_cast<int32_t>(Text::Utf16Length(keyword))), Keyword(std::move(keyword)) {}

std::string KeywordsTableResult::ToString() const { return std::to_string(Pos) + ":" + Keyword; }

KeywordsTable::KeywordsTable(const std::vector<std::string>& words) {
    for (const auto& w : words) Insert(w);
    SortAll();
}

void KeywordsTable::Insert(std::string_view word) {
    if (word.empty()) return;
    keywordsTable[static_cast<unsigned char>(word.front())].emplace_back(word);
}

void KeywordsTable::SortList(std::vector<std::string>& list) {
    // Of two keywords that match at one place, one is a prefix of the other, so longer
    // in bytes is longer in characters.
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void KeywordsTable::SortAll() {
    for (auto& list : keywordsTable) SortList(list);
}

void KeywordsTable::AddKeyword(std::string_view word) {
    if (word.empty()) return;
    Insert(word);
    // Only the bucket that received the word can be out of order.
    SortList(keywordsTable[static_cast<unsigned char>(word.front())]);
}

template <class F>
void KeywordsTable::Scan(std::string_view text, F&& onMatch) const {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const auto& list = keywordsTable[static_cast<unsigned char>(p[i])];
        const std::string* hit = nullptr;
        for (const auto& w : list) {
            // The length test comes first so that memcmp cannot read past the end of the text.
            if (w.size() <= n - i && std::memcmp(p + i, w.data(), w.size()) == 0) {
                hit = &w;
                break;
            }
        }
        if (hit) {
            onMatch(Match{i, hit});
            // Skipping the whole keyword prevents overlaps: "aa" in "aaaa" is found at 0 and 2,
            // not at 1.
            i += hit->size();
        } else {
            ++i;
        }
    }
}

std::vector<KeywordsTableResult> KeywordsTable::Find(std::string_view text) const {
    std::vector<KeywordsTableResult> out;
    if (text.empty()) return out;
    size_t cursor = 0;   // byte position that `units` counts up to
    int64_t units = 0;   // UTF-16 units before cursor
    Scan(text, [&](const Match& m) {
        // The cursor carries over from match to match, so the text before the last match is
        // decoded just once.
        while (cursor < m.byte) {
            char32_t cp = Text::DecodeUtf8(text, cursor);
            units += cp >= 0x10000 ? 2 : 1;
        }
        out.emplace_back(static_cast<int32_t>(units), *m.word);
    });
    return out;
}

std::string KeywordsTable::Replace(std::string_view text, std::string_view pattern) const {
    std::string out;
    size_t copied = 0;
    bool any = false;
    Scan(text, [&](const Match& m) {
        if (!any) out.reserve(text.size());
        any = true;
        out.append(text.substr(copied, m.byte - copied));
        out.append(pattern);
        copied = m.byte + m.word->size();
    });
    if (!any) return std::string(text);
    out.append(text.substr(copied));
    return out;
}

}  // namespace Vantor::Algo::String
