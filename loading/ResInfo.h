// The version record of a resource package (its ".ver" file): name, crc (the CRC-32 of
// the file), size in bytes and version time; and a JSON list of such records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Vantor::Kandu::Res {

class ResInfo {
public:
    std::string name;
    uint32_t crc = 0;
    int64_t size = 0;
    int32_t time = 0;
    // The JSON text it was read from (none for a record built otherwise).
    std::optional<std::string> text;

    ResInfo() = default;
    // A record from JSON text, which it keeps; a null or empty text gives an empty record.
    // Text that is no record throws FormatException.
    explicit ResInfo(const std::optional<std::string>& json);
    explicit ResInfo(const std::string& json) : ResInfo(std::optional<std::string>(json)) {}
    explicit ResInfo(const char* json) : ResInfo(json ? std::optional<std::string>(json) : std::nullopt) {}
    // A record from a JSON object (keys missing from it keep their defaults).
    explicit ResInfo(const nlohmann::json& node);

    // The record read from text, or none (logged) for text that is no record.
    static std::optional<ResInfo> Parse(std::string_view json);

    // The kept text, else a compact JSON object: "name", "crc", "size", "time".
    std::string ToString() const;

    // Whether bytes are the file this record describes: its size and CRC-32.
    bool Matches(std::span<const uint8_t> data) const;
    // A name that may be joined to a local folder: not empty, not absolute (no leading "/"
    // or drive letter), holding no "..", backslash or NUL.
    static bool IsSafeName(std::string_view name);
};

// The CRC-32 (zlib's) of bytes.
uint32_t Crc32(std::span<const uint8_t> data);

class ResInfoList {
public:
    std::vector<ResInfo> Infos;
    std::optional<std::string> text;

    ResInfoList() = default;
    // Each element of the JSON array becomes a record, in order; a null or empty text gives
    // an empty list. Text that is no array of records throws FormatException.
    explicit ResInfoList(const std::optional<std::string>& json);

    // The first record of that name, or null.
    const ResInfo* GetInfo(std::string_view name) const;
    std::vector<std::string> GetNameList() const;
    // The kept text, else "[" + the records' texts joined by "," + "]".
    std::string ToString() const;
};

}  // namespace Vantor::Kandu::Res
