// Epoch time stamps and calendar dates: the current time in milliseconds or seconds
// since 1970-01-01 00:00:00 UTC (optionally corrected to a server's clock), midnight
// and next-time-of-day stamps, dates in UTC, device-local time and a fixed-offset server
// zone, formatted date texts, and tick measurements for debug timing.
// The device clock is lite/SystemClock; the local zone is the process's TZ.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vantor::Utils {

enum class DateTimeKind : int32_t { Unspecified = 0, Utc = 1, Local = 2 };

// A calendar date-time at 100-ns resolution ("ticks" from 0001-01-01 00:00:00, proleptic
// Gregorian) with a kind. Unspecified dates convert as local ones.
struct DateTime {
    static constexpr int64_t TicksPerMillisecond = 10'000;
    static constexpr int64_t TicksPerSecond = 10'000'000;
    static constexpr int64_t TicksPerDay = 864'000'000'000;
    static constexpr int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999

    int64_t Ticks = 0;
    DateTimeKind Kind = DateTimeKind::Unspecified;

    DateTime() = default;
    // Throws ArgumentOutOfRangeException outside 0001-01-01 .. 9999-12-31.
    DateTime(int64_t ticks, DateTimeKind kind);
    // Throws ArgumentOutOfRangeException for a date or time that does not exist.
    static DateTime Create(int32_t year, int32_t month, int32_t day, int32_t hour = 0, int32_t minute = 0,
                           int32_t second = 0, int32_t millisecond = 0,
                           DateTimeKind kind = DateTimeKind::Unspecified);
    static DateTime UtcNow();
    static DateTime Now();

    int32_t Year() const noexcept;
    int32_t Month() const noexcept;
    int32_t Day() const noexcept;
    int32_t Hour() const noexcept { return static_cast<int32_t>(Ticks / (3600 * TicksPerSecond) % 24); }
    int32_t Minute() const noexcept { return static_cast<int32_t>(Ticks / (60 * TicksPerSecond) % 60); }
    int32_t Second() const noexcept { return static_cast<int32_t>(Ticks / TicksPerSecond % 60); }
    int32_t Millisecond() const noexcept { return static_cast<int32_t>(Ticks / TicksPerMillisecond % 1000); }
    // 0 = Sunday.
    int32_t DayOfWeek() const noexcept { return static_cast<int32_t>((Ticks / TicksPerDay + 1) % 7); }
    // Midnight of the same day, same kind.
    DateTime Date() const noexcept { return DateTime(Ticks - Ticks % TicksPerDay, Kind, 0); }
    DateTime AddTicks(int64_t ticks) const { return DateTime(Ticks + ticks, Kind); }

    // UTC dates come back unchanged; local and unspecified ones are converted from the local zone.
    DateTime ToUniversalTime() const;
    // Local dates come back unchanged; unspecified ones are relabelled local; UTC ones are converted.
    DateTime ToLocalTime() const;

    // Dates compare by their ticks, whatever their kind.
    friend bool operator==(const DateTime& a, const DateTime& b) noexcept { return a.Ticks == b.Ticks; }
    friend auto operator<=>(const DateTime& a, const DateTime& b) noexcept { return a.Ticks <=> b.Ticks; }

private:
    DateTime(int64_t ticks, DateTimeKind kind, int) noexcept : Ticks(ticks), Kind(kind) {}
};

// A time zone of one fixed offset, without daylight saving.
struct FixedTimeZone {
    std::string Id;
    std::string StandardName;
    std::string DisplayName;
    int64_t BaseUtcOffsetTicks = 0;
};

class TimeUtils {
public:
    static constexpr int64_t ORIGIN_TIME = 621'355'968'000'000'000;  // 1970-01-01 00:00:00 UTC in ticks
    // The server clock minus the device clock in ms; 0 means no correction.
    static inline std::atomic<int64_t> TIME_MS_OFFSET{0};
    static constexpr const char* ServerTimezoneName = "ServerTimezone";
    static constexpr int64_t OneHourMS = 3'600'000;
    static constexpr int64_t OneDayMS = 86'400'000;
    static constexpr int64_t OneWeekMS = 604'800'000;

    static constexpr const char* FMT_YMD = "yyyyMMdd";
    static constexpr const char* FMT_HMS = "HHmmss";
    static constexpr const char* FMT_YMD_HMS = "yyyyMMdd_HHmmss";
    static constexpr const char* FMT_DATE = "yyyy/MM/dd";
    static constexpr const char* FMT_TIME = "HH:mm:ss";
    static constexpr const char* FMT_DATE_TIME = "yyyy/MM/dd HH:mm:ss";

    // The server's zone; none until an offset is set.
    static inline std::optional<FixedTimeZone> ServerTimezone;
    static inline int64_t _ServerTimezoneOffsetTicks = 0;

    // ---- stamps (ms: 64-bit milliseconds; s: 32-bit seconds, truncated toward zero)
    static int64_t GetMSTimeStamp();
    static int64_t GetMSTimeStamp(const DateTime& time);
    static int32_t GetTimeStamp();
    static int32_t GetTimeStamp(const DateTime& time);
    // Sets TIME_MS_OFFSET to the server time minus the device's current time.
    static void AdjustMSTime(int64_t unixTimeStamp);
    static int64_t GetTodayZeroMSTimeStamp();
    static int32_t GetTodayZeroTimeStamp();
    // Midnight of the date's day in the date's own kind, as a UTC stamp; no offset added.
    static int64_t GetDayZeroMSTimeStamp(const DateTime& date);
    static int32_t GetDayZeroTimeStamp(const DateTime& date);
    // The next moment strictly after `date` at which its kind's clock shows hour:minute:second;
    // no offset added. Values outside 0-23 / 0-59 throw ArgumentOutOfRangeException.
    static int64_t GetNextMSTimeStamp(const DateTime& date, int32_t hour, int32_t minute, int32_t second);

    // ---- dates of stamps
    static DateTime TimeStamp2UTC(int32_t timeStamp);
    static DateTime MSTimeStamp2UTC(int64_t timeStamp);
    static DateTime TimeStamp2Local(int32_t timeStamp);
    static DateTime MSTimeStamp2Local(int64_t timeStamp);
    // The UTC date moved by the server zone's offset when one is set (the kind stays UTC).
    static DateTime TimeStamp2Server(int32_t timeStamp);
    static DateTime MSTimeStamp2Server(int64_t timeStamp);

    // ---- texts: a stamp of 0 or less means now. The 64-bit forms take milliseconds.
    static std::string GetLocalTimeStr(std::string_view format, int32_t timeStamp = 0);
    static std::string GetLocalTimeStr(std::string_view format, int64_t msTimeStamp);
    static std::string GetTimeStr(std::string_view format, int32_t timeStamp = 0);
    static std::string GetTimeStr(std::string_view format, int64_t msTimeStamp);
    static std::string GetServerTimeStr(std::string_view format, int32_t timeStamp = 0);
    static std::string GetServerTimeStr(std::string_view format, int64_t msTimeStamp);

    // The date in a pattern: yyyy MM dd HH mm ss (and the platform's other custom letters
    // y M d H h m s f F t), "/" and ":" as the invariant separators, quoted text and
    // backslash escapes; other characters are copied.
    static std::string Format(const DateTime& date, std::string_view format);

    // ---- server zone, in seconds east of UTC (whole minutes, at most 14 hours)
    static int32_t ServerTimezoneOffset();
    static void SetServerTimezoneOffset(int32_t seconds);

    // ---- debug timing
    static int64_t StartTicks();
    // Logs (debug) msg + " " + elapsed ms + "ms"; gives the now ticks for chaining.
    static int64_t EndTicks(int64_t startTime, std::string_view msg);

    // Back to the start state: no offset, no server zone.
    static void ResetForTests();
};

}  // namespace Vantor::Utils
