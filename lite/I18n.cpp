/*
 * Holds the translated texts of each language and looks them up by name. ParseData runs a fresh
 * I18nParser over a text and copies its entries, with a prefix before each key, into the slot of
 * the language, from which GetText answers. The slots are one static array for the whole process
 * and nothing here locks them, so callers must keep loading and clearing apart from reads on other
 * threads. A slot stays empty until the first ParseData for its language, and Clear empties it
 * again.
 */
#include "lite/I18n.h"

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/TextDecoding.h"

namespace Vantor::I18n {

using Sys::Log;

// index_ maps a key to its position in entries_, which keeps the order of first insertion. Setting
// a known key replaces the text in place and returns false.
bool TextTable::Set(const std::string& key, std::string text) {
    auto it = index_.find(key);
    if (it != index_.end()) {
        entries_[it->second].second = std::move(text);
        return false;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, std::move(text));
    return true;
}

// The pointer leads into entries_, so use it before the table is changed or cleared.
const std::string* TextTable::Find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &entries_[it->second].second;
}

std::vector<std::string> TextTable::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const auto& e : entries_) keys.push_back(e.first);
    return keys;
}

void I18nParser::Enter(const std::string& key, std::string text) {
    // The later text wins; the repeat is only logged.
    if (!Values.Set(key, std::move(text))) Log::Error("Reperted i18n key : " + key);
}

// Reads two forms: "#key=text" on one line, or "#key" followed by text lines up to the next line
// that starts with '#'. Every line is trimmed first, so indentation is lost.
void I18nParser::Parse(std::string_view text) {
    std::optional<std::string> blockKey;
    std::string blockText;
    size_t start = 0;
    for (bool last = false; !last;) {
        size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            nl = text.size();
            // Ends the loop after this round, so a last line without a newline is still handled.
            last = true;
        }
        std::string_view line = Text::Trim(text.substr(start, nl - start));
        start = nl + 1;
        const bool hash = !line.empty() && line.front() == '#';
        if (blockKey) {
            if (!hash) {
                // Blank lines before the first text vanish, while later ones stay as line breaks,
                // including the empty piece after a final newline.
                if (!blockText.empty()) blockText.push_back('\n');
                blockText.append(line);
                continue;
            }
            Enter(*blockKey, std::move(blockText));
            blockKey.reset();
            blockText.clear();
            // "###" only closes the block; another '#' line falls through and starts the next
            // entry.
            if (line == "###") continue;
        }
        if (!hash || line == "###") continue;
        size_t eq = line.find('=');
        if (eq != std::string_view::npos) {
            // Splits at the first '=', so "#a=b=c" gives key "a" and text "b=c". Spaces around
            // that sign stay in the key and the text.
            Enter(std::string(line.substr(1, eq - 1)), std::string(line.substr(eq + 1)));
        } else {
            blockKey = std::string(Text::Trim(line.substr(1)));
            blockText.clear();
        }
    }
    if (blockKey) Enter(*blockKey, std::move(blockText));
}

std::array<std::optional<TextTable>, 12>& I18nEngine::Slots() {
    static std::array<std::optional<TextTable>, 12> slots;
    return slots;
}

std::optional<TextTable>& I18nEngine::Slot(LanguageType lang) {
    const auto i = static_cast<int32_t>(lang);
    // The signed test refuses negative numbers before the cast below could turn them into huge
    // indexes.
    if (i < 0 || i >= static_cast<int32_t>(Slots().size()))
        throw Sys::IndexOutOfRangeException("Index was outside the bounds of the array.");
    return Slots()[static_cast<size_t>(i)];
}

const TextTable* I18nEngine::Data(LanguageType lang) {
    auto& slot = Slot(lang);
    return slot ? &*slot : nullptr;
}

void I18nEngine::ParseData(LanguageType lang, std::string_view text, std::string_view prefix) {
    auto& slot = Slot(lang);
    if (!slot) slot.emplace();
    I18nParser parser;
    parser.Parse(text);
    // Set's result is ignored here, so a later load replaces texts of an earlier one without a log
    // entry.
    for (const auto& [key, value] : parser.Values.Entries()) slot->Set(std::string(prefix) + key, value);
}

std::optional<std::string> I18nEngine::GetText(LanguageType lang, std::string_view name) {
    auto& slot = Slot(lang);
    if (!slot) {
        Log::Error("Cannot find lang : " + LanguageName(lang));
        return std::nullopt;
    }
    const std::string* text = slot->Find(name);
    // An empty text counts as missing. The name itself is returned so that the caller has
    // something to show; null is kept for a language that is not loaded.
    if (!text || text->empty()) {
        Log::Error("Cannot find i18n text : " + LanguageName(lang) + " " + std::string(name));
        return std::string(name);
    }
    return *text;
}

std::optional<std::string> I18nEngine::GetText(LanguageType lang, std::string_view name,
                                                std::span<const Text::FormatArg> args) {
    auto text = GetText(lang, name);
    if (!text) return std::nullopt;
    // A name returned in place of a missing text is formatted as well.
    return Text::Format(*text, args);
}

std::optional<std::vector<std::string>> I18nEngine::GetKeys(LanguageType lang) {
    auto& slot = Slot(lang);
    if (!slot) return std::nullopt;
    return slot->Keys();
}

void I18nEngine::Clear(LanguageType lang) { Slot(lang).reset(); }

void I18nEngine::ClearAll() {
    for (auto& s : Slots()) s.reset();
}

std::string I18nEngine::LangToSimpleName(LanguageType lang) {
    // Indexed by the number of the language, so the order must match LanguageType.
    static const char* const names[] = {"un", "cn", "en", "tw", "jp", "kr", "sp", "fr", "gm", "gr", "rs", "il"};
    const auto i = static_cast<int32_t>(lang);
    return (i >= 0 && i < 12) ? names[i] : "";
}

const std::unordered_map<std::string, LanguageType>& I18nEngine::SimpleNameToLangMap() {
    static const std::unordered_map<std::string, LanguageType> map = {
        {"cn", LanguageType::Chinese},
        {"en", LanguageType::English},
        {"tw", LanguageType::ChineseTraditional},
        {"jp", LanguageType::Japanese},
        {"kr", LanguageType::Korean},
    };
    return map;
}

LanguageType I18nEngine::SimpleNameToLang(std::string_view name) {
    const auto& map = SimpleNameToLangMap();
    auto it = map.find(std::string(name));
    // The map holds five codes, so one such as "fr" gives Unknown.
    return it == map.end() ? LanguageType::Unknown : it->second;
}

std::string I18nEngine::LanguageName(LanguageType lang) {
    static const char* const names[] = {"Unknown", "Chinese", "English", "ChineseTraditional", "Japanese",
                                        "Korean",  "Spanish", "French",  "German",             "Greek",
                                        "Russian", "Italian", "MaxValue"};
    const auto i = static_cast<int32_t>(lang);
    // 12 has a name here but no slot; numbers outside the list are printed as digits, so log
    // messages can show them.
    return (i >= 0 && i <= 12) ? names[i] : std::to_string(i);
}

}  // namespace Vantor::I18n
