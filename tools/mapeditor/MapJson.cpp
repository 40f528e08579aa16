#include "tools/mapeditor/MapJson.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "lite/StringUtils.h"

namespace Tarvo::Tools::MapEditor::MapJson {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string GText(double v, int digits) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    std::string s(buf);
    // The exponent as the editor's number text writes it: "E+20", "E-05".
    for (auto& c : s)
        if (c == 'e') c = 'E';
    return s;
}

std::string StringText(const std::string& s) {
    return json(s).dump(-1, ' ', false, json::error_handler_t::replace);
}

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
                out += StringText(it.key());
                out += ": ";
                Write(it.value(), out, depth + 1);
            }
            out += "\n";
            indent(depth);
            out += "}";
            return;
        }
        case json::value_t::array: {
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
            out += FloatText(j.get<double>());
            return;
        case json::value_t::string:
            out += StringText(j.get_ref<const std::string&>());
            return;
        default:
            out += j.dump();
            return;
    }
}

const json* Find(const json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace

std::string FloatText(double v) { return GText(v, 15); }

std::string FloatText7(float v) { return GText(static_cast<double>(v), 7); }

std::string Dump(const ordered_json& j) {
    std::string out;
    Write(j, out, 0);
    return out;
}

json Parse(std::string_view text) {
    int depth = 0;
    bool tooDeep = false;
    json::parser_callback_t cb = [&](int d, json::parse_event_t ev, json&) {
        if (ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) {
            if (d > 64) tooDeep = true;
        }
        depth = d;
        return !tooDeep;
    };
    json j = json::parse(text.begin(), text.end(), cb, false);
    if (tooDeep) return json(json::value_t::discarded);
    return j;
}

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
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return 0;
        return static_cast<int32_t>(i);
    }
    if (v->is_number_unsigned()) {
        auto u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) ? 0 : static_cast<int32_t>(u);
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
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
