/*
 * Builds a key-to-text map for one language from CSV tables and answers lookups from it. The
 * constructors send each table through AddTable, which picks the language's column and stores
 * every usable row in one character block, indexed by a hash table. Lookups go through Find, whose
 * view into that block is copied, filled with values or given line breaks before it is returned.
 * Texts are inserted only during construction, so appending can't invalidate a view that a lookup
 * is using.
 */
#include "ui/I18nManager.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "lite/CSVData.h"
#include "lite/Log.h"
#include "platform/PirelUI.h"
#include "res/ResManager.h"

namespace Vantor::Kandu::I18n {

using Vantor::Sys::Log;

// The temporary array lives until the delegated constructor returns, so the span stays valid for
// the whole read.
I18nManager::I18nManager(std::string lang, const Data::CSVData& csv, std::shared_ptr<Res::ResManager> res)
    : I18nManager(std::move(lang), std::span<const Data::CSVData* const>(std::array{&csv}.data(), 1), std::move(res)) {}

I18nManager::I18nManager(std::string lang, std::span<const Data::CSVData* const> csvs,
                         std::shared_ptr<Res::ResManager> res)
    : lang_(std::move(lang)), res_(std::move(res)) {
    bool first = true;
    for (const Data::CSVData* csv : csvs) {
        if (!csv) {
            Log::Error("I18n table is null");
        } else {
            AddTable(*csv, first);
        }
        // The first position counts even when its table is null; no later table then fills
        // allLangs_.
        first = false;
    }
}

void I18nManager::AddTable(const Data::CSVData& csv, bool first) {
    const auto& rows = csv.Data();
    const int32_t column = csv.ColumnNo(lang_);  // logs a missing column itself
    // A negative StartLine reads from row 0.
    const size_t start = csv.StartLine < 0 ? 0 : static_cast<size_t>(csv.StartLine);
    if (column >= 0) {
        // Reserves slots for all rows at once, so the inserts below don't rehash step by step.
        Grow(count_ + (rows.size() > start ? rows.size() - start : 0));
        for (size_t i = start; i < rows.size(); ++i) {
            const auto& row = rows[i];
            if (row.empty() || static_cast<size_t>(column) >= row.size()) {
                Log::Error("I18n row " + std::to_string(i) + " has no text for " + lang_);
                continue;
            }
            if (!Insert(row[0], row[column])) Log::Error("Duplicate i18n data \xEF\xBC\x9A" + row[0]);
        }
    }
    // Reached even when lang_ has no column, so the language list is still filled.
    if (!first) return;
    if (rows.size() <= start || rows.empty()) {
        Log::Error("I18n table is too short to name its languages");
        return;
    }
    // Row 0 holds the codes and the row at StartLine the display names; column 0 is skipped
    // because it holds the keys.
    const auto& codes = rows[0];
    const auto& names = rows[start];
    for (size_t c = 1; c < codes.size(); ++c) {
        if (c >= names.size()) {
            Log::Error("I18n language row has no name for " + codes[c]);
            break;
        }
        auto same = std::find_if(allLangs_.begin(), allLangs_.end(), [&](auto& p) { return p.first == codes[c]; });
        if (same != allLangs_.end()) {
            // A repeated code keeps its first place in the list but takes the later name.
            same->second = names[c];
        } else {
            allLangs_.emplace_back(codes[c], names[c]);
        }
    }
}

namespace {
uint64_t Hash(std::string_view s) noexcept { return std::hash<std::string_view>{}(s) | 1; }
}  // namespace

// Keeps the slot count a power of two, so that hash & mask can replace a modulo, and at least
// twice the entries, so that probing always meets a free slot and ends. For 9 entries, 16 is below
// 18 and the table gets 32 slots. It never shrinks.
void I18nManager::Grow(size_t atLeast) {
    size_t want = 16;
    while (want < atLeast * 2) want <<= 1;
    if (want <= slots_.size()) return;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(want, Slot{});
    const size_t mask = want - 1;
    for (const Slot& s : old) {
        if (!s.used) continue;
        // Stored keys are distinct, so rehashing needs only the saved hash and the next free slot,
        // with no key comparison.
        size_t i = s.hash & mask;
        while (slots_[i].used) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

bool I18nManager::Insert(std::string_view key, std::string_view text) {
    // Slots hold 32-bit offsets and lengths. The entry is dropped here, and true keeps the caller
    // from also logging it as a duplicate.
    if (chars_.size() + key.size() + text.size() > UINT32_MAX) {
        Log::Error("I18n tables are too large");
        return true;
    }
    // Must come before the mask and index are computed, since it may replace slots_.
    Grow(count_ + 1);
    const uint64_t h = Hash(key);
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    // Linear probing: the hash comparison spares most string comparisons, and a known key leaves
    // its first text in place.
    for (; slots_[i].used; i = (i + 1) & mask)
        if (slots_[i].hash == h && At(slots_[i].key, slots_[i].keyLen) == key) return false;
    Slot& s = slots_[i];
    s.used = true;
    s.hash = h;
    // Each offset is the block's size just before its append, so these statements must keep their
    // order.
    s.key = static_cast<uint32_t>(chars_.size());
    s.keyLen = static_cast<uint32_t>(key.size());
    chars_.append(key);
    s.text = static_cast<uint32_t>(chars_.size());
    s.textLen = static_cast<uint32_t>(text.size());
    chars_.append(text);
    ++count_;
    return true;
}

std::optional<std::string_view> I18nManager::Find(std::optional<std::string_view> key) const {
    if (!key || key->empty()) {
        Log::Error("I18n key is null");
        return std::nullopt;
    }
    // Without any slots the mask would wrap around and the probe would read outside the vector.
    if (!slots_.empty()) {
        const uint64_t h = Hash(*key);
        const size_t mask = slots_.size() - 1;
        for (size_t i = h & mask; slots_[i].used; i = (i + 1) & mask)
            if (slots_[i].hash == h && At(slots_[i].key, slots_[i].keyLen) == *key)
                return At(slots_[i].text, slots_[i].textLen);
    }
    Log::Error("I18n data don't hava the key\xEF\xBC\x81\xEF\xBC\x81\xEF\xBC\x81 Key is " + std::string(*key));
    return std::nullopt;
}

// Scans left to right and never rescans inserted values, so braces inside a value stay literal.
// With the values 3 and 5, "{0} of {1}" gives "3 of 5".
std::string I18nManager::FormatNumbered(std::string_view text, std::span<const std::string> values) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        size_t open = text.find('{', i);
        if (open == std::string_view::npos) break;
        size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        out.append(text.substr(i, open - i));
        std::string_view digits = text.substr(open + 1, close - open - 1);
        size_t n = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        // The whole text between the braces must be a number in range: "{1a}", "{}" and an
        // overflowing index all fail.
        if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n < values.size()) {
            out += values[n];
            i = close + 1;
        } else {
            out += '{';  // not a placeholder we fill: keep it and look on from the next character
            // Moving on by one character lets an inner placeholder match: in "{{0}" the first
            // brace is copied and "{0}" is then filled.
            i = open + 1;
        }
    }
    out.append(text.substr(i));
    return out;
}

std::string I18nManager::GetString(std::optional<std::string_view> key) const {
    auto text = Find(key);
    return text ? std::string(*text) : std::string();
}

std::string I18nManager::GetString(std::optional<std::string_view> key, std::span<const std::string> values) const {
    auto text = Find(key);
    return text ? FormatNumbered(*text, values) : std::string();
}

namespace {
// Compacts in place: w never passes r, so no unread character is overwritten. A lone backslash at
// the end is kept.
std::string LineBreaks(std::string s) {
    size_t w = 0;
    for (size_t r = 0; r < s.size(); ++r) {
        if (s[r] == '\\' && r + 1 < s.size() && s[r + 1] == 'n') {
            s[w++] = '\n';
            ++r;
        } else {
            s[w++] = s[r];
        }
    }
    s.resize(w);
    return s;
}
}  // namespace

std::string I18nManager::GetFormatString(std::optional<std::string_view> key) const {
    return LineBreaks(GetString(key));
}

std::string I18nManager::GetFormatString(std::optional<std::string_view> key,
                                         std::span<const std::string> values) const {
    // Runs after the values are filled in, so a backslash-n pair inside a value becomes a line
    // break too.
    return LineBreaks(GetString(key, values));
}

std::shared_ptr<Pirel::UITexture> I18nManager::GetImage(std::optional<std::string_view> key) const {
    // The empty list leaves any placeholders in the name as they are.
    std::string name = GetString(key, {});
    if (name.empty() || !res_) return nullptr;
    auto tex = res_->LoadTexture2DData(name);
    if (!tex) return nullptr;
    return std::make_shared<Pirel::UITexture>(std::move(tex));
}

}  // namespace Vantor::Kandu::I18n
