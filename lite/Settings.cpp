/*
 * Builds settings records from built-in defaults overlaid with JSON, and holds the one record the
 * process shares. A file passes through FromFile to FromJsonText, which starts from Defaults and
 * replaces the fields present; one bad field rejects the whole record, so no half-applied settings
 * come out. Current fills the shared pointer on first use, while SetCurrent and LoadCurrent
 * replace it under the same mutex. Published records are const, so a caller holding an older
 * pointer keeps a consistent snapshot after a swap.
 */
#include "lite/Settings.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "lite/Log.h"

namespace Vantor::Kandu::Net {

using Vantor::Sys::Log;

namespace {

// Sizes of the derived default keys; a key given in JSON takes its length from its hex text.
constexpr size_t kKeyCount = 32;
constexpr size_t kKeyLength = 64;

// 16 bytes of MD5 over a label: the development keys are derived, not typed in.
void AppendDigest(std::vector<uint8_t>& out, const std::string& label) {
    // Large enough for any digest; len comes back as 16 for MD5, and just that many bytes are
    // appended.
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(label.data(), label.size(), md, &len, EVP_md5(), nullptr);
    out.insert(out.end(), md, md + len);
}

std::vector<uint8_t> DerivedKey(const std::string& name) {
    std::vector<uint8_t> key;
    // Four blocks of 16 bytes make the 64; the block number in the label keeps them different.
    // Equal names give equal keys, so two processes running on the defaults agree, and changing
    // the label text changes every default key.
    for (int block = 0; key.size() < kKeyLength; ++block) AppendDigest(key, "Vantor development " + name + "/" + std::to_string(block));
    key.resize(kKeyLength);
    return key;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view hex) {
    // Rejecting the empty text means a key that parses has at least one byte.
    if (hex.empty() || hex.size() % 2 != 0) return std::nullopt;
    std::vector<uint8_t> out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "7f" gives 7 * 16 + 15 = 127.
        out[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return out;
}

std::string ToHex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        // High half first, the order FromHex reads, so ToJsonText output loads back to the same
        // bytes.
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Returns false in every case, so a bool caller can log and fail in one statement. Pass a
// description in `what`, not the offending value.
bool Fail(std::string_view origin, std::string_view field, std::string_view what) {
    Log::Error("Settings " + std::string(origin) + ": " + std::string(field) + " " + std::string(what));
    return false;
}

bool ReadKey(const nlohmann::json& v, std::string_view origin, const std::string& field, std::vector<uint8_t>& out) {
    if (!v.is_string()) return Fail(origin, field, "is not a text");
    auto bytes = FromHex(v.get_ref<const std::string&>());
    if (!bytes) return Fail(origin, field, "is not an even number of hex digits");
    // Assigned on success alone; a failed read leaves `out` as it was.
    out = std::move(*bytes);
    return true;
}

// Guards g_current, which stays null until the first Current or SetCurrent.
std::mutex g_lock;
std::shared_ptr<const Settings> g_current;

}  // namespace

Settings Settings::Defaults() {
    Settings s;
    s.ServerKey = "Vk7Qm2Xr9Lp4Tz6Hn1Bw8Cd3Fs5Gj0Ya";
    s.Keys.reserve(kKeyCount);
    for (size_t i = 0; i < kKeyCount; ++i) s.Keys.push_back(DerivedKey("scramble key " + std::to_string(i)));
    s.SysDataKey = DerivedKey("system data key");
    return s;
}

std::optional<Settings> Settings::FromJsonText(std::string_view text, std::string_view origin) {
    // The false turns exceptions off: a syntax error yields a discarded value, tested next.
    auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        Fail(origin, "file", "is not a JSON object");
        return std::nullopt;
    }
    Settings s = Defaults();
    if (auto it = doc.find("ServerKey"); it != doc.end()) {
        // The type test must come first, since get_ref throws on a value of another type.
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            Fail(origin, "ServerKey", "is not a non-empty text");
            return std::nullopt;
        }
        s.ServerKey = it->get<std::string>();
    }
    if (auto it = doc.find("Keys"); it != doc.end()) {
        if (!it->is_array() || it->empty()) {
            Fail(origin, "Keys", "is not a non-empty list");
            return std::nullopt;
        }
        // The list replaces the default table as a whole, not index by index: a file with 2 keys
        // leaves a table of 2.
        KeyTable keys;
        for (size_t i = 0; i < it->size(); ++i) {
            std::vector<uint8_t> key;
            if (!ReadKey((*it)[i], origin, "Keys[" + std::to_string(i) + "]", key)) return std::nullopt;
            keys.push_back(std::move(key));
        }
        s.Keys = std::move(keys);
    }
    if (auto it = doc.find("SysDataKey"); it != doc.end()) {
        if (!ReadKey(*it, origin, "SysDataKey", s.SysDataKey)) return std::nullopt;
    }
    if (auto it = doc.find("TimeScale"); it != doc.end()) {
        // Whole numbers pass too, so 1 is as good as 1.0; zero and negatives fail.
        if (!it->is_number() || !(it->get<double>() > 0)) {
            Fail(origin, "TimeScale", "is not a number above 0");
            return std::nullopt;
        }
        s.TimeScale = it->get<double>();
    }
    if (auto it = doc.find("RequestDeadline"); it != doc.end()) {
        // A value written as 600000.0 is a floating number to the parser and is refused here.
        if (!it->is_number_integer() || it->get<int64_t>() <= 0) {
            Fail(origin, "RequestDeadline", "is not a whole number of milliseconds above 0");
            return std::nullopt;
        }
        s.RequestDeadline = it->get<int64_t>();
    }
    if (auto it = doc.find("UIPackageName"); it != doc.end()) {
        if (!it->is_string() || it->get_ref<const std::string&>().empty()) {
            Fail(origin, "UIPackageName", "is not a non-empty text");
            return std::nullopt;
        }
        s.UIPackageName = it->get<std::string>();
    }
    return s;
}

std::optional<Settings> Settings::FromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(path, "file", "cannot be opened");
        return std::nullopt;
    }
    std::stringstream ss;
    // An empty file gives the empty text, which FromJsonText rejects as no JSON object.
    ss << in.rdbuf();
    return FromJsonText(ss.str(), path);
}

std::string Settings::ToJsonText(const Settings& s) {
    // The ordered variant keeps fields in the order they are added. The result holds the keys in
    // readable hex, so keep it out of logs.
    nlohmann::ordered_json doc;
    doc["ServerKey"] = s.ServerKey;
    auto keys = nlohmann::ordered_json::array();
    for (auto& k : s.Keys) keys.push_back(ToHex(k));
    doc["Keys"] = std::move(keys);
    doc["SysDataKey"] = ToHex(s.SysDataKey);
    doc["TimeScale"] = s.TimeScale;
    doc["RequestDeadline"] = s.RequestDeadline;
    doc["UIPackageName"] = s.UIPackageName;
    return doc.dump(2);
}

std::shared_ptr<const Settings> Settings::Current() {
    // Held through the first load, so threads that arrive together wait and get the same record.
    // The mutex is not recursive: nothing called below may call Current or SetCurrent.
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_current) {
        std::optional<Settings> s;
        // An unset or empty variable means defaults. A file that fails to load also ends in
        // defaults, after the error is logged, and is not tried again because g_current is then
        // set.
        if (const char* path = std::getenv("VANTOR_SETTINGS"); path && *path) s = FromFile(path);
        g_current = std::make_shared<const Settings>(s ? std::move(*s) : Defaults());
    }
    return g_current;
}

void Settings::SetCurrent(Settings s) {
    // Allocated before the lock is taken, which keeps the locked part down to the pointer move.
    auto next = std::make_shared<const Settings>(std::move(s));
    std::lock_guard<std::mutex> g(g_lock);
    g_current = std::move(next);
}

bool Settings::LoadCurrent(const std::string& path) {
    // The file is read and checked in full before the current record is touched.
    auto s = FromFile(path);
    if (!s) return false;
    SetCurrent(std::move(*s));
    return true;
}

}  // namespace Vantor::Kandu::Net
