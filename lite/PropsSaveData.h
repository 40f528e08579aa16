// Typed properties over a text store: each property is one key whose text is the value's
// invariant text form (the same on every device and locale). Missing or empty values read
// as zero; unreadable ones read as zero after a logged error. Writes go to the store only
// when the text changes.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "lite/ATextSource.h"
#include "lite/Exception.h"
#include "lite/Log.h"

namespace Vantor::Persist {

// A base-10 number: sign, 96-bit digits and a scale of 0 to 28 fraction digits, kept
// exactly as written ("1.50" stays 1.50).
struct Decimal {
    unsigned __int128 mantissa = 0;
    uint8_t scale = 0;
    bool negative = false;

    static constexpr uint8_t MaxScale = 28;
    // Invariant form: blanks around, a leading sign, digits with one optional '.'.
    // Throws FormatException, or OverflowException beyond 96 bits or 28 fraction digits.
    static Decimal Parse(std::string_view text);
    static Decimal FromInt64(int64_t v) noexcept;
    std::string ToString() const;
    double ToDouble() const noexcept;
    // Same digits, scale and sign.
    friend bool operator==(const Decimal&, const Decimal&) = default;
};

// The invariant text forms of the property values and their parses. The parses throw
// FormatException or OverflowException.
namespace PropText {
std::string From(int32_t v);
std::string From(int64_t v);
std::string From(uint8_t v);
std::string From(float v);   // shortest text that reads back to the same value
std::string From(double v);  // likewise
std::string From(bool v);    // "True" / "False"
std::string From(char16_t v);
std::string From(const Decimal& v);

int32_t ToInt32(std::string_view text);
int64_t ToInt64(std::string_view text);
uint8_t ToByte(std::string_view text);
float ToSingle(std::string_view text);
double ToDouble(std::string_view text);
bool ToBoolean(std::string_view text);  // case-insensitive, blanks around allowed
char16_t ToChar(std::string_view text); // exactly one UTF-16 unit
Decimal ToDecimal(std::string_view text);

template <class T>
std::string TypeName() {
    return typeid(T).name();
}
template <> inline std::string TypeName<int32_t>() { return "Int32"; }
template <> inline std::string TypeName<int64_t>() { return "Int64"; }
template <> inline std::string TypeName<uint8_t>() { return "Byte"; }
template <> inline std::string TypeName<float>() { return "Single"; }
template <> inline std::string TypeName<double>() { return "Double"; }
template <> inline std::string TypeName<bool>() { return "Boolean"; }
template <> inline std::string TypeName<char16_t>() { return "Char"; }
template <> inline std::string TypeName<Decimal>() { return "Decimal"; }
template <> inline std::string TypeName<std::string>() { return "String"; }
}  // namespace PropText

class PropsSaveData {
public:
    using TextSource = Source::ATextSource;

    explicit PropsSaveData(std::shared_ptr<TextSource> source) : source_(std::move(source)) {}

    const std::shared_ptr<TextSource>& Source() const noexcept { return source_; }

    bool Has(std::string_view name) const { return source_->Has(name); }
    void Delete(std::string_view name) { source_->Delete(name); }
    // Creates the key with `value` unless it already holds exactly that (absent counts as null).
    void SetValue(std::string_view name, std::optional<std::string> value);

    // The stored text converted by `converter` (which throws on bad input); T's zero value
    // when the text is missing or empty, or after logging a failed conversion.
    template <class T, class F>
    T GetValue(std::string_view name, F&& converter) const {
        const std::string* text = source_->Find(name);
        if (!text || text->empty()) return T{};
        try {
            return converter(std::string_view(*text));
        } catch (...) {
            auto ex = Vantor::Sys::Exception::FromCurrent();
            Vantor::Sys::Log::Error("Cannot convert property " + std::string(name) + " from \"" + *text + "\" to " +
                                        PropText::TypeName<T>(),
                                    ex);
            return T{};
        }
    }

    void SetString(std::string_view name, std::optional<std::string> val) { SetValue(name, std::move(val)); }
    std::optional<std::string> GetString(std::string_view name) const { return source_->Get(name); }
    void SetInt(std::string_view name, int32_t val) { SetValue(name, PropText::From(val)); }
    int32_t GetInt(std::string_view name) const { return GetValue<int32_t>(name, PropText::ToInt32); }
    void SetLong(std::string_view name, int64_t val) { SetValue(name, PropText::From(val)); }
    int64_t GetLong(std::string_view name) const { return GetValue<int64_t>(name, PropText::ToInt64); }
    void SetFloat(std::string_view name, float val) { SetValue(name, PropText::From(val)); }
    float GetFloat(std::string_view name) const { return GetValue<float>(name, PropText::ToSingle); }
    void SetDouble(std::string_view name, double val) { SetValue(name, PropText::From(val)); }
    double GetDouble(std::string_view name) const { return GetValue<double>(name, PropText::ToDouble); }
    void SetBool(std::string_view name, bool val) { SetValue(name, PropText::From(val)); }
    bool GetBool(std::string_view name) const { return GetValue<bool>(name, PropText::ToBoolean); }
    void SetDecimal(std::string_view name, const Decimal& val) { SetValue(name, PropText::From(val)); }
    Decimal GetDecimal(std::string_view name) const { return GetValue<Decimal>(name, PropText::ToDecimal); }
    void SetByte(std::string_view name, uint8_t val) { SetValue(name, PropText::From(val)); }
    uint8_t GetByte(std::string_view name) const { return GetValue<uint8_t>(name, PropText::ToByte); }
    void SetChar(std::string_view name, char16_t val) { SetValue(name, PropText::From(val)); }
    char16_t GetChar(std::string_view name) const { return GetValue<char16_t>(name, PropText::ToChar); }

private:
    std::shared_ptr<TextSource> source_;
};

}  // namespace Vantor::Persist
