// Localised texts by key for one language, read from CSV tables whose column 0 holds
// the key and whose other columns are named by language code. A manager is built for
// one language and never changes it: a new language means a new manager.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vantor::Data {
class CSVData;
}
namespace Vantor::Kandu::Res {
class ResManager;
}
namespace Pirel {
class UITexture;
}

namespace Vantor::Kandu::I18n {

class I18nManager {
public:
    using LangList = std::vector<std::pair<std::string, std::string>>;

    I18nManager(std::string lang, const Data::CSVData& csv, std::shared_ptr<Res::ResManager> res);
    // The tables are read in order; a key of a later row or table that is already known
    // is logged and skipped. The first table also names the languages (AllLangs).
    I18nManager(std::string lang, std::span<const Data::CSVData* const> csvs, std::shared_ptr<Res::ResManager> res);

    const std::string& Lang() const noexcept { return lang_; }
    // Language code → display name, in the first table's column order.
    const LangList& AllLangs() const noexcept { return allLangs_; }

    // The text of the key. With values (an empty list counts), each "{n}" with n below
    // the number of values becomes that value; other braces stay as they are. A missing
    // or unknown key is logged and gives "".
    std::string GetString(std::optional<std::string_view> key) const;
    std::string GetString(std::optional<std::string_view> key, std::span<const std::string> values) const;
    // GetString, then every backslash-n pair becomes a line break.
    std::string GetFormatString(std::optional<std::string_view> key) const;
    std::string GetFormatString(std::optional<std::string_view> key, std::span<const std::string> values) const;
    // The texture named by the key's text, loaded through the resource manager and
    // wrapped for the UI toolkit; null when there is none.
    std::shared_ptr<Pirel::UITexture> GetImage(std::optional<std::string_view> key) const;

    size_t Count() const noexcept { return count_; }

    // Replaces "{n}" (n < values.size()) by values[n]; anything else is copied.
    static std::string FormatNumbered(std::string_view text, std::span<const std::string> values);

private:
    // Keys and texts live in one block of characters; an open-addressing table of slots
    // points into it, so a lookup touches the slot and the key it compares.
    struct Slot {
        uint64_t hash = 0;
        uint32_t key = 0, keyLen = 0, text = 0, textLen = 0;
        bool used = false;
    };
    std::optional<std::string_view> Find(std::optional<std::string_view> key) const;
    void AddTable(const Data::CSVData& csv, bool first);
    // False when the key is already there.
    bool Insert(std::string_view key, std::string_view text);
    void Grow(size_t atLeast);
    std::string_view At(uint32_t off, uint32_t len) const noexcept { return std::string_view(chars_).substr(off, len); }

    std::string lang_;
    LangList allLangs_;
    std::string chars_;
    std::vector<Slot> slots_;
    size_t count_ = 0;
    std::shared_ptr<Res::ResManager> res_;
};

}  // namespace Vantor::Kandu::I18n
