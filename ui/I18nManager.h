// Localised texts by key for one language, read from CSV tables whose column 0 holds
// the key and whose other columns are named by language code. A manager is built for
// one language and never changes it: a new language means a new manager.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

    size_t Count() const noexcept { return table_.size(); }

    // Replaces "{n}" (n < values.size()) by values[n]; anything else is copied.
    static std::string FormatNumbered(std::string_view text, std::span<const std::string> values);

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    const std::string* Find(std::optional<std::string_view> key) const;
    void AddTable(const Data::CSVData& csv, bool first);

    std::string lang_;
    LangList allLangs_;
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> table_;
    std::shared_ptr<Res::ResManager> res_;
};

}  // namespace Vantor::Kandu::I18n
