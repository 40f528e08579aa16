// Sets the process's local time zone (TZ) for a test and restores it afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace VantorTest {

class TzScope {
public:
    explicit TzScope(const char* tz) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TzScope() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    TzScope(const TzScope&) = delete;
    TzScope& operator=(const TzScope&) = delete;

private:
    std::optional<std::string> saved_;
};

// Central Europe with its daylight-saving rule (last Sunday of March 02:00 -> 03:00,
// last Sunday of October 03:00 -> 02:00), as a rule text that needs no zone files.
inline constexpr const char* kBerlinRule = "CET-1CEST,M3.5.0,M10.5.0/3";

}  // namespace VantorTest
