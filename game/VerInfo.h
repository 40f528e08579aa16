// The build's version record (text resource "ver") and the init server's answer.
#pragma once

#include <cstdint>
#include <string>

#include "lite/JsonRecord.h"

namespace Zelk::Tarvo::Data {

struct VerInfo {
    std::string Name;
    std::string GameName;
    std::string GameID;
    std::string Target;
    std::string Company;
    std::string InitURL;
    std::string Version;
    int32_t BuildVersion = 0;
    bool IsRelease = false;
    int32_t TimeStamp = 0;
};

struct InitInfo {
    std::string ServerName;
    std::string ServerURL;
    std::string ResURL;
    std::string LogURL;
    std::string Error;
    int64_t Time = 0;
};

// A server time the game clock may take: within a century of the device's clock (a
// missing Time, 0, stays inside it). Anything further is a bad answer, not a clock set
// to the year 292 million.
inline constexpr int64_t ServerTimeWindowMs = 100LL * 366 * 24 * 3600 * 1000;
inline bool IsSaneServerTime(int64_t serverMs, int64_t deviceMs) noexcept {
    if (serverMs >= deviceMs) return static_cast<uint64_t>(serverMs) - static_cast<uint64_t>(deviceMs) <= ServerTimeWindowMs;
    return static_cast<uint64_t>(deviceMs) - static_cast<uint64_t>(serverMs) <= ServerTimeWindowMs;
}

// Members missing from the text keep their defaults; written back in field order.
VANTOR_JSON_RECORD(VerInfo, Name, GameName, GameID, Target, Company, InitURL, Version, BuildVersion, IsRelease,
                   TimeStamp)
VANTOR_JSON_RECORD(InitInfo, ServerName, ServerURL, ResURL, LogURL, Error, Time)

}  // namespace Zelk::Tarvo::Data
