/*
 * Keeps one named save record as a JSON object, with typed reads that convert mismatched values
 * and setters that write only on a change. New ties the record to its source and loads it through
 * FromSaveData. A setter compares with its own getter, stores through SetValue and asks the source
 * for an update, handing over the record itself; the source calls ToSaveData when it needs the
 * text. The record must be owned by a shared pointer, or Create and Update have nothing to hand
 * over.
 */
#include "persist/JsonSaveData.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "lite/JsonText.h"
#include "lite/Log.h"
#include "persist/JsonSaveDataSet.h"

namespace Vantor::Kandu::Persist {

using Vantor::Sys::Log;

namespace {
using Json = JsonSaveData::Json;

// A number read invariantly from text; false when the whole text is not one.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars does not accept a leading plus sign.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up: "12x" yields 12 but stops at the x, so it is refused.
    return ec == std::errc() && p == text.data() + text.size();
}

double NumberOf(const Json& v) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        double d = 0;
        if (ParseNumber(v.get_ref<const std::string&>(), d)) return d;
    }
    // Booleans, null, arrays, objects and text that is no number all read as 0.
    return 0;
}

int32_t IntOf(const Json& v) {
    if (v.is_number_integer()) {
        // An unsigned value above the int64 range is capped before the cast, which could otherwise
        // turn it negative and bring it back into int range. The check below then makes it 0, as
        // it does for 3000000000.
        int64_t i = v.is_number_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(v.get<uint64_t>(), INT64_MAX))
                                           : v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return 0;
        return static_cast<int32_t>(i);
    }
    double d = NumberOf(v);
    // Written as a negated range test so that NaN, which fails every comparison, also gives 0.
    // Fractions are cut towards zero: 2.9 reads as 2.
    if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max())) return 0;
    return static_cast<int32_t>(d);
}

// Out of float's range reads as 0, as an out-of-range int does.
float FloatOf(const Json& v) {
    const double d = NumberOf(v);
    // The test must come before the cast, because narrowing a finite double beyond float's range
    // is undefined. So 1e39 gives 0, while an infinity passes through.
    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return 0.0f;
    return static_cast<float>(d);
}

template <class T>
T ElementOf(const Json& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        // Elements that are not strings keep their JSON text: 5 becomes "5" and null becomes
        // "null".
        return v.is_string() ? v.get<std::string>() : v.dump();
    } else if constexpr (std::is_same_v<T, int32_t>) {
        return IntOf(v);
    } else if constexpr (std::is_same_v<T, float>) {
        return FloatOf(v);
    } else {
        return static_cast<T>(NumberOf(v));
    }
}

template <class T>
T PieceOf(std::string_view piece) {
    if constexpr (std::is_same_v<T, std::string>) {
        return std::string(piece);
    } else {
        T v{};
        // Stricter than a real array element: for an int array the piece "1.5" is logged and gives
        // 0, while a JSON 1.5 reads as 1. An empty piece fails too, so "1,,3" gives 1, 0, 3.
        if (!ParseNumber(piece, v)) {
            Log::Error("Bad number \"" + std::string(piece) + "\" in save data array");
            return T{};
        }
        return v;
    }
}

template <class T>
Json ToJsonArray(const std::vector<T>& values) {
    Json a = Json::array();
    for (const T& v : values) {
        if constexpr (std::is_same_v<T, float>)
            a.push_back(static_cast<double>(v));
        else
            a.push_back(v);
    }
    return a;
}
}  // namespace

std::shared_ptr<JsonSaveData> JsonSaveData::New(std::shared_ptr<IDataSource> source, std::string name) {
    auto d = std::make_shared<JsonSaveData>();
    d->name_ = std::move(name);
    // A record inside a set holds the set weakly, so it does not keep it alive, and holds the
    // set's own source strongly as the fallback that Source returns once the set is gone.
    if (auto set = std::dynamic_pointer_cast<JsonSaveDataSet>(source)) {
        d->inSet_ = true;
        d->weakSource_ = set;
        d->source_ = set->Source();
    } else {
        d->source_ = source;
    }
    if (source)
        source->Get(d->name_, d.get());
    else
        d->FromSaveData(std::nullopt);
    return d;
}

std::shared_ptr<JsonSaveData> JsonSaveData::New(std::shared_ptr<IDataSource> source, std::string name,
                                                const std::optional<std::string>& text) {
    // Starts from an empty record with no source, so nothing is read from the store; the given
    // text is loaded at the end instead.
    auto d = New(nullptr, std::move(name));
    if (auto set = std::dynamic_pointer_cast<JsonSaveDataSet>(source)) {
        d->inSet_ = true;
        d->weakSource_ = set;
        d->source_ = set->Source();
    } else {
        d->source_ = std::move(source);
    }
    d->FromSaveData(text);
    return d;
}

std::shared_ptr<IDataSource> JsonSaveData::Source() const {
    if (inSet_) {
        if (auto set = weakSource_.lock()) return set;
    }
    return source_;
}

void JsonSaveData::Create() {
    // Cleared first, so the flag is reset even when there is no source to take the request.
    unsaved_ = false;
    auto src = Source();
    auto self = weak_from_this().lock();
    if (!src) {
        Log::Error("Source is empty");
        return;
    }
    if (self) src->Create(name_, SaveValue(std::shared_ptr<ISaveObj>(self)));
}

void JsonSaveData::Delete() {
    auto src = Source();
    if (!src) {
        Log::Error("Source is empty");
        return;
    }
    src->Delete(name_);
}

void JsonSaveData::Update() {
    auto src = Source();
    auto self = weak_from_this().lock();
    // Without a source, or without a shared owner, this does nothing and logs nothing; a setter
    // then changes the value in memory only.
    if (src && self) src->Update(name_, SaveValue(std::shared_ptr<ISaveObj>(self)));
}

bool JsonSaveData::Has(std::string_view key) const { return json_.find(key) != json_.end(); }

std::optional<std::string> JsonSaveData::GetString(std::string_view key) const {
    auto it = json_.find(key);
    if (it == json_.end() || it->is_null()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

int32_t JsonSaveData::GetInt(std::string_view key) const {
    auto it = json_.find(key);
    return it == json_.end() ? 0 : IntOf(*it);
}

double JsonSaveData::GetDouble(std::string_view key) const {
    auto it = json_.find(key);
    return it == json_.end() ? 0.0 : NumberOf(*it);
}

float JsonSaveData::GetFloat(std::string_view key) const {
    auto it = json_.find(key);
    return it == json_.end() ? 0.0f : FloatOf(*it);
}

bool JsonSaveData::GetBool(std::string_view key) const {
    auto it = json_.find(key);
    // No conversion here: the number 1 and the text "true" both read as false.
    return it != json_.end() && it->is_boolean() && it->get<bool>();
}

template <class T>
std::optional<std::vector<T>> JsonSaveData::GetArray(std::string_view key) const {
    auto it = json_.find(key);
    if (it == json_.end() || it->is_null()) return std::nullopt;
    std::vector<T> out;
    if (it->is_array()) {
        out.reserve(it->size());
        for (const Json& e : *it) out.push_back(ElementOf<T>(e));
        return out;
    }
    // The older form: the elements' texts joined by ",".
    const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
    // Empty text means an empty array; the loop would make one empty piece of it.
    if (text.empty()) return out;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        // On the last piece comma is npos, and substr limits the huge count to the end of the
        // text. For "1,2" the pieces are "1" from position 0 and "2" from position 2.
        out.push_back(PieceOf<T>(std::string_view(text).substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::optional<std::vector<int32_t>> JsonSaveData::GetIntArray(std::string_view key) const { return GetArray<int32_t>(key); }
std::optional<std::vector<float>> JsonSaveData::GetFloatArray(std::string_view key) const { return GetArray<float>(key); }
std::optional<std::vector<double>> JsonSaveData::GetDoubleArray(std::string_view key) const { return GetArray<double>(key); }
std::optional<std::vector<std::string>> JsonSaveData::GetStringArray(std::string_view key) const {
    return GetArray<std::string>(key);
}

void JsonSaveData::SetValue(std::string_view key, Json value) {
    auto it = json_.find(key);
    if (it != json_.end())
        *it = std::move(value);
    else
        json_.emplace(std::string(key), std::move(value));
    // Runs on each call, so the setters must filter out unchanged values before they come here.
    Update();
}

void JsonSaveData::SetString(std::string_view key, const std::optional<std::string>& value) {
    if (GetString(key) == value) return;
    SetValue(key, value ? Json(*value) : Json(nullptr));
}

void JsonSaveData::SetInt(std::string_view key, int32_t value) {
    // A missing key reads as 0, so setting 0 on it stores nothing and Has stays false. The same
    // holds for the other setters and the value their getter gives for a missing key.
    if (GetInt(key) == value) return;
    SetValue(key, value);
}

void JsonSaveData::SetDouble(std::string_view key, double value) {
    if (GetDouble(key) == value) return;
    SetValue(key, value);
}

void JsonSaveData::SetFloat(std::string_view key, float value) {
    if (GetFloat(key) == value) return;
    // Widening to double is exact, so GetFloat gets the same float back and an equal value is not
    // written again.
    SetValue(key, static_cast<double>(value));
}

void JsonSaveData::SetBool(std::string_view key, bool value) {
    if (GetBool(key) == value) return;
    SetValue(key, value);
}

void JsonSaveData::SetIntArray(std::string_view key, const std::optional<std::vector<int32_t>>& value) {
    // Compares contents, not form: an older "1,2" stays as text when 1 and 2 are set again. Null
    // and an empty array differ, so an empty one set on a missing key is stored.
    if (GetIntArray(key) == value) return;
    SetValue(key, value ? ToJsonArray(*value) : Json(nullptr));
}

void JsonSaveData::SetFloatArray(std::string_view key, const std::optional<std::vector<float>>& value) {
    if (GetFloatArray(key) == value) return;
    SetValue(key, value ? ToJsonArray(*value) : Json(nullptr));
}

void JsonSaveData::SetDoubleArray(std::string_view key, const std::optional<std::vector<double>>& value) {
    if (GetDoubleArray(key) == value) return;
    SetValue(key, value ? ToJsonArray(*value) : Json(nullptr));
}

void JsonSaveData::SetStringArray(std::string_view key, const std::optional<std::vector<std::string>>& value) {
    if (GetStringArray(key) == value) return;
    SetValue(key, value ? ToJsonArray(*value) : Json(nullptr));
}

void JsonSaveData::FromSaveData(const std::optional<std::string>& str) {
    if (!str || str->empty()) {
        json_ = Json::object();
        unsaved_ = true;
        return;
    }
    // Stored text exists even if it turns out to be unreadable, so the record does not count as
    // unsaved.
    unsaved_ = false;
    Json parsed = Vantor::Json::Parse<Json>(*str);
    // Anything but an object is replaced by an empty one, because the getters and SetValue look up
    // and insert by key.
    if (parsed.is_discarded() || !parsed.is_object()) {
        Log::Error("Bad save data of " + name_ + ", read as an empty record : " + Vantor::Json::Quote(*str));
        json_ = Json::object();
        return;
    }
    json_ = std::move(parsed);
}

std::optional<std::string> JsonSaveData::ToSaveData() {
    // Writes compact JSON. Invalid UTF-8 in a string is replaced with the Unicode replacement
    // character; the default handler would throw, and the record would not be saved.
    return json_.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace Vantor::Kandu::Persist
