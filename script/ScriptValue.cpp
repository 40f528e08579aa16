/*
 * Names the kind of a ScriptValue and converts one to a boolean or a 32-bit integer. Each
 * conversion visits the variant with one lambda per accepted type; a generic lambda takes the rest
 * and throws through BadCast, which builds its message with KindName. Text is trimmed first, and
 * text that can't be read is a FormatException, so callers can tell a wrong type from wrong
 * content. Nothing is stored between calls.
 */
#include "script/ScriptValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Vantor::Kandu::IL {

std::string KindName(const ScriptValue& v) {
    return std::visit(Overloaded{
                          [](std::monostate) -> std::string { return "none"; },
                          [](bool) -> std::string { return "Boolean"; },
                          [](int32_t) -> std::string { return "Int32"; },
                          [](int64_t) -> std::string { return "Int64"; },
                          [](float) -> std::string { return "Single"; },
                          [](double) -> std::string { return "Double"; },
                          [](uint8_t) -> std::string { return "Byte"; },
                          [](const std::string&) -> std::string { return "String"; },
                          [](const Bytes&) -> std::string { return "Byte[]"; },
                          [](const EnumValue& e) -> std::string { return e.typeName; },
                          [](const HostValue& h) -> std::string { return h.typeName; },
                          [](const ErrorValue&) -> std::string { return "Exception"; },
                          [](const std::shared_ptr<Core::IScriptObject>& o) -> std::string {
                              // The variant can hold a script object pointer that is null; it
                              // reads as none, like monostate.
                              return o ? o->TypeFullName() : "none";
                          },
                      },
                      v);
}

namespace {
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
// Only a is lowered, so b must be given in lower case: "TRUE" matches "true", but nothing matches
// "True".
bool IEquals(const std::string& a, const char* b) {
    size_t n = std::char_traits<char>::length(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}
[[noreturn]] void BadCast(const ScriptValue& v, const char* to) {
    throw InvalidCastException("Cannot convert " + KindName(v) + " to " + to);
}
// The bounds are half a unit wider than the type because the check comes before rounding.
// 2147483647.4 gives 2147483647, while 2147483647.5 would round up to 2147483648 and throws. At
// the low end -2147483648.5 is a tie that goes to the even -2147483648, so that bound is included.
// The test is negated so that NaN, which fails both comparisons, throws too.
int32_t FromDouble(double d) {
    if (!(d >= static_cast<double>(std::numeric_limits<int32_t>::min()) - 0.5 &&
          d < static_cast<double>(std::numeric_limits<int32_t>::max()) + 0.5))
        throw Vantor::Sys::OverflowException("Value was either too large or too small for an Int32.");
    return static_cast<int32_t>(std::nearbyint(d));
}
}  // namespace

// An EnumValue lands in the generic lambda here and throws, although ToInt32 accepts it.
bool ToBoolean(const ScriptValue& v) {
    return std::visit(Overloaded{
                          [](std::monostate) { return false; },
                          [](bool b) { return b; },
                          [](int32_t x) { return x != 0; },
                          [](int64_t x) { return x != 0; },
                          [](float x) { return x != 0; },
                          [](double x) { return x != 0; },
                          [](uint8_t x) { return x != 0; },
                          [](const std::string& s) {
                              std::string t = Trim(s);
                              if (IEquals(t, "true")) return true;
                              if (IEquals(t, "false")) return false;
                              // The message quotes the text as given, before trimming; "1" and
                              // "yes" end here as well, and so does an empty text.
                              throw Vantor::Sys::FormatException("String '" + s +
                                                                 "' was not recognized as a valid Boolean.");
                          },
                          [&v](const auto&) -> bool { BadCast(v, "Boolean"); },
                      },
                      v);
}

int32_t ToInt32(const ScriptValue& v) {
    return std::visit(Overloaded{
                          [](std::monostate) -> int32_t { return 0; },
                          [](bool b) -> int32_t { return b ? 1 : 0; },
                          [](int32_t x) -> int32_t { return x; },
                          [](int64_t l) -> int32_t {
                              if (l < std::numeric_limits<int32_t>::min() || l > std::numeric_limits<int32_t>::max())
                                  throw Vantor::Sys::OverflowException("Value was either too large or too small for an Int32.");
                              return static_cast<int32_t>(l);
                          },
                          [](float f) -> int32_t { return FromDouble(f); },
                          [](double d) -> int32_t { return FromDouble(d); },
                          [](uint8_t b) -> int32_t { return b; },
                          [](const std::string& s) -> int32_t {
                              std::string t = Trim(s);
                              int32_t out = 0;
                              const char* b = t.data();
                              // from_chars takes a minus sign but no plus, so a leading plus is
                              // stepped over: "+7" is parsed from the 7.
                              if (!t.empty() && *b == '+') ++b;
                              auto r = std::from_chars(b, t.data() + t.size(), out);
                              // Parsing must consume the whole text: "12a" stops at the a and
                              // fails. A number outside the 32-bit range, such as "2147483648",
                              // sets ec and is a FormatException too, not the OverflowException
                              // that an Int64 of that value gives.
                              if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
                                  throw Vantor::Sys::FormatException("Input string was not in a correct format.");
                              return out;
                          },
                          [](const EnumValue& e) -> int32_t { return e.value; },
                          [&v](const auto&) -> int32_t { BadCast(v, "Int32"); },
                      },
                      v);
}

}  // namespace Vantor::Kandu::IL
