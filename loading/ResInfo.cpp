#include "loading/ResInfo.h"

#include <nlohmann/json.hpp>

namespace Vantor::Kandu::Res {

namespace {
bool FromJson(const nlohmann::json& j, ResInfo& r) {
    if (!j.is_object()) return false;
    try {
        r.name = j.value("name", std::string());
        r.crc = j.value("crc", static_cast<uint32_t>(0));
        r.size = j.value("size", static_cast<int64_t>(0));
        r.time = j.value("time", static_cast<int32_t>(0));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

ResInfo::ResInfo(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    text_ = text;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_discarded()) FromJson(j, *this);
}

std::shared_ptr<ResInfo> ResInfo::Parse(const std::optional<std::string>& text) {
    if (!text || text->empty()) return nullptr;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    auto r = std::make_shared<ResInfo>();
    if (j.is_discarded() || !FromJson(j, *r) || r->name.empty()) return nullptr;
    r->text_ = text;
    return r;
}

std::string ResInfo::ToString() const {
    if (text_) return *text_;
    nlohmann::ordered_json j;
    j["name"] = name;
    j["crc"] = crc;
    j["size"] = size;
    j["time"] = time;
    return j.dump();
}

ResInfoList::ResInfoList(const std::optional<std::string>& text) {
    if (!text || text->empty()) return;
    text_ = text;
    auto j = nlohmann::json::parse(*text, nullptr, false);
    if (!j.is_array()) return;
    for (auto& e : j) {
        auto r = std::make_shared<ResInfo>();
        if (FromJson(e, *r)) Infos.push_back(r);
    }
}

std::shared_ptr<ResInfo> ResInfoList::GetInfo(const std::string& name) const {
    for (auto& r : Infos)
        if (r && r->name == name) return r;
    return nullptr;
}

std::vector<std::string> ResInfoList::GetNameList() const {
    std::vector<std::string> out;
    for (auto& r : Infos) out.push_back(r->name);
    return out;
}

std::string ResInfoList::ToString() const {
    if (text_) return *text_;
    std::string s = "[";
    for (size_t i = 0; i < Infos.size(); ++i) s += (i ? "," : "") + Infos[i]->ToString();
    return s + "]";
}

}  // namespace Vantor::Kandu::Res
