/*
 * Reads, writes and checks version records of resource packages. JSON text goes through ParseJson,
 * then the node constructor, which checks the type and range of each field it reads; a list does
 * the same for each array element. Both classes keep the source text after a successful read and
 * give it back from ToString. Matches compares downloaded or stored bytes with a record, using a
 * CRC-32 that is split over threads for large data.
 */
#include "loading/ResInfo.h"

#include <zlib.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <limits>

#include "lite/Exception.h"
#include "lite/Log.h"

namespace Vantor::Kandu::Res {

using Vantor::Sys::FormatException;

namespace {
// A missing or null key gives dflt; a fraction or a string throws. Unsigned values are read as
// uint64_t first, since those above the int64_t maximum would not fit the signed path. For a
// uint32_t field 4294967295 passes, while 4294967296 and -1 throw.
template <class T>
T IntField(const nlohmann::json& node, const char* key, T dflt) {
    auto it = node.find(key);
    if (it == node.end() || it->is_null()) return dflt;
    if (!it->is_number_integer())
        throw FormatException(std::string("Version record field ") + key + " is not a whole number: " + it->dump());
    if (it->is_number_unsigned()) {
        const uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            throw FormatException(std::string("Version record field ") + key + " out of range: " + it->dump());
        return static_cast<T>(v);
    }
    const int64_t v = it->get<int64_t>();
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
        throw FormatException(std::string("Version record field ") + key + " out of range: " + it->dump());
    return static_cast<T>(v);
}

nlohmann::json ParseJson(const std::string& text) {
    // The false turns off the parser's own exceptions, so bad text comes back as a discarded value
    // and is reported as FormatException like the other errors here.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) throw FormatException("Not JSON: " + text);
    return j;
}
}  // namespace

ResInfo::ResInfo(const nlohmann::json& node) {
    if (!node.is_object()) throw FormatException("A version record is a JSON object: " + node.dump());
    auto it = node.find("name");
    if (it != node.end() && !it->is_null()) {
        if (!it->is_string()) throw FormatException("Version record name is not a text: " + it->dump());
        name = it->get<std::string>();
    }
    crc = IntField<uint32_t>(node, "crc", 0);
    size = IntField<int64_t>(node, "size", 0);
    time = IntField<int32_t>(node, "time", 0);
}

ResInfo::ResInfo(const std::optional<std::string>& json) {
    if (!json || json->empty()) return;
    *this = ResInfo(ParseJson(*json));
    // Has to follow the assignment above, which replaces the whole object, text included.
    text = json;
}

std::optional<ResInfo> ResInfo::Parse(std::string_view json) {
    try {
        return ResInfo(std::optional<std::string>(std::string(json)));
    } catch (const std::exception& e) {
        Vantor::Sys::Log::Error(std::string("Bad version record : ") + e.what());
        return std::nullopt;
    }
}

std::string ResInfo::ToString() const {
    // A record that was read gives back its source text unchanged, with its spacing and with keys
    // this class does not read.
    if (text) return *text;
    nlohmann::ordered_json j;
    j["name"] = name;
    j["crc"] = crc;
    j["size"] = size;
    j["time"] = time;
    // With the replace handler, invalid UTF-8 in the name becomes the replacement character; the
    // default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

uint32_t Crc32(std::span<const uint8_t> data) {
    // Large data is checksummed in parts on a few threads and the parts combined: the
    // check of a package of tens of megabytes is on the way to the game's entry point.
    constexpr size_t kPart = 4u << 20;
    // Whole 4 MiB units, at most 4 and at most the core count; hardware_concurrency may return 0,
    // hence the max. 10 MiB gives 2 parts given two cores, 7 MiB gives 1 and stays on this thread.
    const size_t parts = std::min<size_t>({data.size() / kPart, 4, std::max(1u, std::thread::hardware_concurrency())});
    if (parts < 2) return static_cast<uint32_t>(crc32_z(0L, data.data(), data.size()));
    const size_t step = data.size() / parts;
    std::vector<uLong> crcs(parts);
    std::vector<std::thread> threads;
    auto part = [&](size_t i) {
        // The last part also takes the remainder of the division: 10485761 bytes in 2 parts split
        // into 5242880 and 5242881. Each part writes only its own slot of crcs, so no lock is
        // needed.
        const size_t begin = i * step, end = i + 1 == parts ? data.size() : begin + step;
        crcs[i] = crc32_z(0L, data.data() + begin, end - begin);
    };
    for (size_t i = 1; i < parts; ++i) threads.emplace_back(part, i);
    part(0);
    for (auto& t : threads) t.join();
    uLong c = crcs[0];
    for (size_t i = 1; i < parts; ++i) {
        const size_t len = i + 1 == parts ? data.size() - i * step : step;
        // Joining needs the length of the right-hand part, and the order matters, so the parts are
        // folded from first to last.
        c = crc32_combine(c, crcs[i], static_cast<z_off_t>(len));
    }
    return static_cast<uint32_t>(c);
}

bool ResInfo::Matches(std::span<const uint8_t> data) const {
    // The size is compared first, so data of the wrong length is refused without a checksum.
    return static_cast<int64_t>(data.size()) == size && Crc32(data) == crc;
}

// ".." is refused anywhere, so "a..b" fails as well as "../a"; "c:x" fails on its second
// character, and "pack/a.bin" passes.
bool ResInfo::IsSafeName(std::string_view n) {
    if (n.empty() || n.front() == '/' || n.find("..") != std::string_view::npos ||
        n.find('\\') != std::string_view::npos || n.find('\0') != std::string_view::npos)
        return false;
    return !(n.size() >= 2 && n[1] == ':');  // a drive letter
}

ResInfoList::ResInfoList(const std::optional<std::string>& json) {
    if (!json || json->empty()) return;
    auto j = ParseJson(*json);
    if (!j.is_array()) throw FormatException("A version record list is a JSON array: " + *json);
    // One bad element throws and no list is built. These records hold no text of their own, so
    // their ToString builds it from the fields.
    for (const auto& e : j) Infos.emplace_back(e);
    text = json;
}

// The pointer refers into Infos and is invalid once that vector grows or is destroyed.
const ResInfo* ResInfoList::GetInfo(std::string_view n) const {
    for (const ResInfo& i : Infos)
        if (i.name == n) return &i;
    return nullptr;
}

std::vector<std::string> ResInfoList::GetNameList() const {
    std::vector<std::string> out;
    out.reserve(Infos.size());
    for (const ResInfo& i : Infos) out.push_back(i.name);
    return out;
}

std::string ResInfoList::ToString() const {
    if (text) return *text;
    std::string out = "[";
    for (size_t i = 0; i < Infos.size(); ++i) {
        if (i) out += ',';
        out += Infos[i].ToString();
    }
    return out + "]";
}

}  // namespace Vantor::Kandu::Res
