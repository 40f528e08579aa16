// Localised texts from line-based text files: one key/value table per language, filled
// by I18nParser and looked up through I18nEngine.
//
// File format, line by line (each line trimmed):
//   #key=value      one entry (blanks around "=" belong to key and value)
//   #key            opens a block; the following lines, up to the next "#" line, are its text
//   ###             closes a block
// Other lines outside a block are comments.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lite/CompositeFormat.h"

namespace Vantor::I18n {

enum class LanguageType : int32_t {
    Unknown = 0,
    Chinese = 1,
    English = 2,
    ChineseTraditional = 3,
    Japanese = 4,
    Korean = 5,
    Spanish = 6,
    French = 7,
    German = 8,
    Greek = 9,
    Russian = 10,
    Italian = 11,
    MaxValue = 12,  // the count, not a language
};

// Key to text, keeping the order in which keys were first entered.
class TextTable {
public:
    // True when the key was new; an existing key keeps its place and takes the text.
    bool Set(const std::string& key, std::string text);
    const std::string* Find(std::string_view key) const;
    bool Contains(std::string_view key) const { return Find(key) != nullptr; }
    size_t Count() const noexcept { return entries_.size(); }
    std::vector<std::string> Keys() const;
    const std::vector<std::pair<std::string, std::string>>& Entries() const noexcept { return entries_; }
    void Clear() { entries_.clear(); index_.clear(); }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    std::unordered_map<std::string, size_t> index_;
};

class I18nParser {
public:
    TextTable Values;
    // Adds the entries of the text to Values; a key entered twice logs
    // "Reperted i18n key : " and keeps the later text.
    void Parse(std::string_view text);

private:
    void Enter(const std::string& key, std::string text);
};

class I18nEngine {
public:
    // Parses the text into the language's table, each key behind the prefix; a key that
    // an earlier file gave is replaced silently. Languages outside Unknown..Italian raise
    // an IndexOutOfRangeException here and in the lookups.
    static void ParseData(LanguageType lang, std::string_view text, std::string_view prefix = {});
    // None (logged) when the language has no table; the key itself (logged) when the key
    // is missing or its text empty.
    static std::optional<std::string> GetText(LanguageType lang, std::string_view name);
    // The text used as a composite format ("{0}", "{1}", ...) with the arguments.
    static std::optional<std::string> GetText(LanguageType lang, std::string_view name,
                                              std::span<const Text::FormatArg> args);
    template <class A, class... Rest>
    static std::optional<std::string> GetText(LanguageType lang, std::string_view name, const A& first,
                                              const Rest&... rest) {
        const Text::FormatArg args[] = {Text::FormatArg(first), Text::FormatArg(rest)...};
        return GetText(lang, name, std::span<const Text::FormatArg>(args));
    }
    static std::optional<std::vector<std::string>> GetKeys(LanguageType lang);
    static void Clear(LanguageType lang);
    static void ClearAll();

    // "un", "cn", "en", "tw", "jp", "kr", "sp", "fr", "gm", "gr", "rs", "il"; "" outside them.
    static std::string LangToSimpleName(LanguageType lang);
    // Only "cn", "en", "tw", "jp" and "kr" map back; anything else is Unknown.
    static LanguageType SimpleNameToLang(std::string_view name);
    static const std::unordered_map<std::string, LanguageType>& SimpleNameToLangMap();
    // The member's name ("English"); a value that names no member prints as its number.
    static std::string LanguageName(LanguageType lang);

    // The language's table, or null when it has none.
    static const TextTable* Data(LanguageType lang);

private:
    static std::array<std::optional<TextTable>, 12>& Slots();
    static std::optional<TextTable>& Slot(LanguageType lang);
};

}  // namespace Vantor::I18n
