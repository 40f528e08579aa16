// A file's version record (".ver"): name, crc, size, time; and a list of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Vantor::Kandu::Res {

class ResInfo {
public:
    std::string name;
    uint32_t crc = 0;
    int64_t size = 0;
    int32_t time = 0;

    ResInfo() = default;
    // From JSON text (kept); null or empty text, or text that is no record, gives an empty record.
    explicit ResInfo(const std::optional<std::string>& text);
    // Null when the text is no JSON object with a name.
    static std::shared_ptr<ResInfo> Parse(const std::optional<std::string>& text);
    // The text it was read from, else a compact JSON object of the four keys in order.
    std::string ToString() const;

private:
    std::optional<std::string> text_;
};

class ResInfoList {
public:
    std::vector<std::shared_ptr<ResInfo>> Infos;
    ResInfoList() = default;
    explicit ResInfoList(const std::optional<std::string>& text);
    std::shared_ptr<ResInfo> GetInfo(const std::string& name) const;
    std::vector<std::string> GetNameList() const;
    std::string ToString() const;

private:
    std::optional<std::string> text_;
};

}  // namespace Vantor::Kandu::Res
