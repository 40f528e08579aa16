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

// Members missing from the text keep their defaults; written back in field order.
VANTOR_JSON_RECORD(VerInfo, Name, GameName, GameID, Target, Company, InitURL, Version, BuildVersion, IsRelease,
                   TimeStamp)
VANTOR_JSON_RECORD(InitInfo, ServerName, ServerURL, ResURL, LogURL, Error, Time)

}  // namespace Zelk::Tarvo::Data
