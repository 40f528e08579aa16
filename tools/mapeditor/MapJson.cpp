/*
 * Turns JSON values into the editor's file text and reads single values back out of parsed
 * objects, giving a default where the type does not fit. Writing is one recursion, Write, that
 * appends to the caller's string; Dump starts it at depth 0 and DumpTo at a given depth, so that a
 * fragment can stand inside larger text. The readers look their key up through Find and then
 * convert by the type that is stored. Nothing is kept between calls.
 */
#include "tools/mapeditor/MapJson.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "lite/JsonText.h"
#include "lite/StringUtils.h"

namespace Tarvo::Tools::MapEditor::MapJson {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string GText(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // At the 15 or 7 digits passed in here the longest text is about 22 characters (sign, digits,
    // point, "e-308"), so the result's error code is not looked at. Many more digits would need a
    // larger buffer.
    char buf[64];
    // The same digits as printf's "%.*g", without its locale.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    for (char* p = buf; p != r.ptr; ++p)
        if (*p == 'e') *p = 'E';  // the exponent as "E+20", "E-05"
    return std::string(buf, r.ptr);
}

void AppendStringImpl(std::string& out, const std::string& s) {
    // Plain printable ASCII is written as it is; anything else goes through the library's
    // escaping (control characters, quotes, invalid UTF-8 replaced).
    bool plain = true;
    for (unsigned char c : s)
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    if (plain) {
        out += '"';
        out += s;
        out += '"';
    } else {
        // With ensure_ascii false, valid UTF-8 keeps its own bytes. The replace handler is needed
        // because the default one throws on invalid UTF-8, which would abort a whole dump.
        out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
    }
}

// The caller has already indented the first line, so a value starts without an indent and only its
// inner lines and closing bracket get one. {"a":[1]} at depth 0 puts "a" after 4 spaces, 1 after 8
// and the "]" after 4.
void Write(const ordered_json& j, std::string& out, int depth) {
    auto indent = [&](int d) { out.append(static_cast<size_t>(d) * 4, ' '); };
    switch (j.type()) {
        case json::value_t::object: {
            if (j.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            bool first = true;
            for (auto it = j.begin(); it != j.end(); ++it) {
                if (!first) out += ",\n";
                first = false;
                indent(depth + 1);
                AppendStringImpl(out, it.key());
                out += ": ";
                Write(it.value(), out, depth + 1);
            }
            out += "\n";
            indent(depth);
            out += "}";
            return;
        }
        case json::value_t::array: {
            // An empty array must stay "[]" on its key's line: MapManager::ToText searches the
            // dumped text for exactly that form.
            if (j.empty()) {
                out += "[]";
                return;
            }
            out += "[\n";
            bool first = true;
            for (auto& v : j) {
                if (!first) out += ",\n";
                first = false;
                indent(depth + 1);
                Write(v, out, depth + 1);
            }
            out += "\n";
            indent(depth);
            out += "]";
            return;
        }
        case json::value_t::number_float:
            // A float without a fraction loses its point: 2.0 becomes "2" and parses back as a
            // whole number, which GetFloat accepts as well.
            out += FloatText(j.get<double>());
            return;
        case json::value_t::string:
            AppendStringImpl(out, j.get_ref<const std::string&>());
            return;
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: {
            char buf[32];
            // Unsigned values are converted in their own type, since those above the int64 maximum
            // would turn negative in the other branch.
            auto r = j.is_number_unsigned() ? std::to_chars(buf, buf + sizeof buf, j.get<uint64_t>())
                                            : std::to_chars(buf, buf + sizeof buf, j.get<int64_t>());
            out.append(buf, r.ptr);
            return;
        }
        case json::value_t::boolean:
            out += j.get<bool>() ? "true" : "false";
            return;
        default:
            out += j.dump();
            return;
    }
}

// The pointer leads into obj itself and holds only while obj lives and is not changed. Null covers
// both a missing key and an obj that is no object.
const json* Find(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

// Nine significant digits already tell any two floats apart, so 15 bring a widened float back to
// the same value through GetFloat.
std::string FloatText(double v) { return GText(v, 15); }

std::string FloatText7(float v) { return GText(static_cast<double>(v), 7); }

void AppendString(std::string& out, const std::string& s) { AppendStringImpl(out, s); }

void DumpTo(std::string& out, const ordered_json& j, int depth) { Write(j, out, depth); }

std::string Dump(const ordered_json& j) {
    std::string out;
    Write(j, out, 0);
    return out;
}

json Parse(std::string_view text) { return Vantor::Json::Parse(text, MaxDepth); }

std::string GetString(const json& obj, std::string_view key) {
    auto v = Find(obj, key);
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number_integer()) return v->dump();
    if (v->is_number_float()) return FloatText(v->get<double>());
    if (v->is_boolean()) return v->get<bool>() ? "True" : "False";
    return {};
}

int32_t GetInt(const json& obj, std::string_view key) {
    auto v = Find(obj, key);
    if (!v) return 0;
    if (v->is_number_integer()) {
        auto i = v->get<int64_t>();
        // Out of range reads as 0 and is not clamped: 2147483648 gives 0.
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return 0;
        return static_cast<int32_t>(i);
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(u);
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        // The range is checked first because casting a double that does not fit is undefined. What
        // passes is cut toward zero: 2.9 gives 2, -2.9 gives -2.
        if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max())
            return 0;
        return static_cast<int32_t>(d);
    }
    if (v->is_string()) return Vantor::Utils::StringUtils::ToInt(v->get_ref<const std::string&>(), 0);
    return 0;
}

float GetFloat(const json& obj, std::string_view key) {
    auto v = Find(obj, key);
    if (!v) return 0;
    if (v->is_number()) return static_cast<float>(v->get<double>());
    if (v->is_string()) return Vantor::Utils::StringUtils::ToFloat(v->get_ref<const std::string&>(), 0.0f);
    return 0;
}

// Numbers count only when whole, so 1 is true but 1.0 is false. Of strings only "true" and "True"
// are true; "1" is not.
bool GetBool(const json& obj, std::string_view key) {
    auto v = Find(obj, key);
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number_integer()) return v->get<int64_t>() != 0;
    if (v->is_string()) {
        auto& s = v->get_ref<const std::string&>();
        return s == "true" || s == "True";
    }
    return false;
}

std::string ValueText(const json& obj, std::string_view key) { return GetString(obj, key); }

}  // namespace Tarvo::Tools::MapEditor::MapJson
