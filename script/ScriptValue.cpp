#include "script/ScriptValue.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Vantor::Kandu::IL {

std::string KindName(const ScriptValue& v) {
    static const char* names[] = {"none", "Boolean", "Int32", "Int64", "Single", "Double", "Byte",
                                  "String", "Byte[]", "Enum", "HostObject", "Exception", "Object"};
    if (auto* e = std::get_if<EnumValue>(&v)) return e->typeName;
    if (auto* h = std::get_if<HostValue>(&v)) return h->typeName;
    if (auto* o = std::get_if<std::shared_ptr<Core::IScriptObject>>(&v)) return *o ? (*o)->TypeFullName() : "none";
    return names[v.index()];
}

namespace {
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}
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
int32_t FromDouble(double d) {
    if (!(d >= static_cast<double>(std::numeric_limits<int32_t>::min()) - 0.5 &&
          d < static_cast<double>(std::numeric_limits<int32_t>::max()) + 0.5))
        throw Vantor::Sys::OverflowException("Value was either too large or too small for an Int32.");
    return static_cast<int32_t>(std::nearbyint(d));
}
}  // namespace

bool ToBoolean(const ScriptValue& v) {
    switch (v.index()) {
        case 0: return false;
        case 1: return std::get<bool>(v);
        case 2: return std::get<int32_t>(v) != 0;
        case 3: return std::get<int64_t>(v) != 0;
        case 4: return std::get<float>(v) != 0;
        case 5: return std::get<double>(v) != 0;
        case 6: return std::get<uint8_t>(v) != 0;
        case 7: {
            std::string t = Trim(std::get<std::string>(v));
            if (IEquals(t, "true")) return true;
            if (IEquals(t, "false")) return false;
            throw Vantor::Sys::FormatException("String '" + std::get<std::string>(v) + "' was not recognized as a valid Boolean.");
        }
        default: BadCast(v, "Boolean");
    }
}

int32_t ToInt32(const ScriptValue& v) {
    switch (v.index()) {
        case 0: return 0;
        case 1: return std::get<bool>(v) ? 1 : 0;
        case 2: return std::get<int32_t>(v);
        case 3: {
            int64_t l = std::get<int64_t>(v);
            if (l < std::numeric_limits<int32_t>::min() || l > std::numeric_limits<int32_t>::max())
                throw Vantor::Sys::OverflowException("Value was either too large or too small for an Int32.");
            return static_cast<int32_t>(l);
        }
        case 4: return FromDouble(std::get<float>(v));
        case 5: return FromDouble(std::get<double>(v));
        case 6: return std::get<uint8_t>(v);
        case 7: {
            std::string t = Trim(std::get<std::string>(v));
            int32_t out = 0;
            const char* b = t.data();
            if (!t.empty() && *b == '+') ++b;
            auto r = std::from_chars(b, t.data() + t.size(), out);
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
                throw Vantor::Sys::FormatException("Input string was not in a correct format.");
            return out;
        }
        case 9: return std::get<EnumValue>(v).value;
        default: BadCast(v, "Int32");
    }
}

}  // namespace Vantor::Kandu::IL
