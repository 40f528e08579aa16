/*
 * Converts between time stamps, calendar dates and formatted text. Dates are tick counts with a
 * kind; the conversions pass through UTC ticks, with ORIGIN_TIME as the bridge to 1970-based
 * stamps. Local times take their offset from the C library's zone data, while server times add a
 * fixed offset. Two pieces of shared state shape the results: TIME_MS_OFFSET corrects current and
 * converted stamps, and the server zone takes effect once an offset is set. The text functions
 * turn a stamp into a date first and leave the rendering to Format.
 */
#include "lite/TimeUtils.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "lite/Exception.h"
#include "lite/Log.h"
#include "lite/SystemClock.h"

namespace Vantor::Utils {

using Vantor::Sys::ArgumentOutOfRangeException;
using Vantor::Sys::Log;

namespace {

constexpr int64_t kTicksPerSecond = DateTime::TicksPerSecond;
constexpr int64_t kEpochDays = 719'162;  // days from 0001-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
constexpr int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) noexcept {
    // Counts years from March, so that a leap day falls at the end of a year and January and
    // February belong to the year before. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306
    // and doe 135080, giving 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // An era is 400 years, or 146097 days, after which the calendar repeats. Subtracting 399 first
    // rounds negative years down, which keeps yoe within 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The 153-based term gives the days before a month counted from March: 0, 31, 61, 92 and so
    // on.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct Civil {
    int32_t y, m, d;
};

constexpr Civil CivilFromDays(int64_t z) noexcept {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 stays right on the last day
    // of a leap year: day 1460 of an era, a 29 February, gives (1460 - 1) / 365 = 3 and not 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Turns the March-based month back: mp 0 to 9 is March to December, while 10 and 11 are
    // January and February, which belong to the next calendar year.
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    return {static_cast<int32_t>(y + (m <= 2)), static_cast<int32_t>(m), static_cast<int32_t>(d)};
}

Civil CivilOf(int64_t ticks) noexcept { return CivilFromDays(ticks / DateTime::TicksPerDay - kEpochDays); }

int64_t FloorDiv(int64_t a, int64_t b) noexcept {
    int64_t q = a / b;
    // C++ division cuts toward zero; moments before 1970 need rounding down, so -1 / 10 has to
    // give -1 and not 0.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

void CheckTicks(int64_t ticks) {
    if (ticks < 0 || ticks > DateTime::MaxTicks)
        throw ArgumentOutOfRangeException("The date is outside 0001-01-01 .. 9999-12-31 (ticks " + std::to_string(ticks) +
                                          ")");
}

// The local zone: the process's TZ, read again on every use so that a changed TZ applies.
struct ZoneInfo {
    int64_t offset;  // seconds east of UTC
    bool dst;
};

// Callers run tzset first, because localtime_r need not read TZ again by itself. A moment it
// cannot convert counts as UTC without daylight saving.
ZoneInfo LocalZoneAt(int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tmv{};
    if (!::localtime_r(&t, &tmv)) return {0, false};
    return {static_cast<int64_t>(tmv.tm_gmtoff), tmv.tm_isdst > 0};
}

// UTC seconds of a local wall-clock time (seconds since 1970 as if the wall clock were UTC).
// An ambiguous time (clocks set back) is taken as standard time; a time that does not exist
// (clocks set forward) is converted with the standard offset.
int64_t LocalWallToUtc(int64_t wall) {
    ::tzset();
    // Offsets from a day either side cover both sides of a clock change; the third comes from a
    // first guess near the time itself.
    const ZoneInfo before = LocalZoneAt(wall - 86400);
    const ZoneInfo after = LocalZoneAt(wall + 86400);
    const ZoneInfo guess = LocalZoneAt(wall - LocalZoneAt(wall).offset);
    const ZoneInfo candidates[3] = {before, after, guess};
    bool found = false;
    int64_t best = 0;
    bool bestDst = true;
    for (const auto& c : candidates) {
        const int64_t u = wall - c.offset;
        const ZoneInfo at = LocalZoneAt(u);
        // Only an offset that leads back to the same wall time is valid. With clocks set back from
        // +2 h to +1 h, 02:30 passes with both; the standard-time result then replaces the
        // daylight one.
        if (u + at.offset != wall) continue;
        if (!found || (bestDst && !at.dst)) {
            best = u;
            bestDst = at.dst;
            found = true;
        }
    }
    if (found) return best;
    // Reached when no offset fits, as in the hour skipped in spring. With +1 h before the change,
    // 02:30 becomes 01:30 UTC, which the local clock shows as 03:30.
    const ZoneInfo standard = !before.dst ? before : (!after.dst ? after : before);
    return wall - standard.offset;
}

int64_t LocalOffsetTicksAtUtc(int64_t utcTicks) {
    ::tzset();
    const int64_t secs = FloorDiv(utcTicks - TimeUtils::ORIGIN_TIME, kTicksPerSecond);
    return LocalZoneAt(secs).offset * kTicksPerSecond;
}

int64_t UtcTicksOf(const DateTime& d) {
    if (d.Kind == DateTimeKind::Utc) return d.Ticks;
    const int64_t rel = d.Ticks - TimeUtils::ORIGIN_TIME;
    const int64_t wall = FloorDiv(rel, kTicksPerSecond);
    // The zone lookup works in whole seconds, so the remainder is set aside and added back;
    // rounding down keeps it from being negative.
    const int64_t frac = rel - wall * kTicksPerSecond;
    return (LocalWallToUtc(wall) * kTicksPerSecond + frac) + TimeUtils::ORIGIN_TIME;
}

// Truncating toward zero, as the stamp conversions do.
int64_t TicksToMs(int64_t ticks) noexcept { return (ticks - TimeUtils::ORIGIN_TIME) / DateTime::TicksPerMillisecond; }

int64_t MsToTicks(int64_t ms) {
    // Limits are checked in milliseconds before multiplying, so the product cannot overflow.
    constexpr int64_t kMinMs = -TimeUtils::ORIGIN_TIME / DateTime::TicksPerMillisecond;
    constexpr int64_t kMaxMs = (DateTime::MaxTicks - TimeUtils::ORIGIN_TIME) / DateTime::TicksPerMillisecond;
    if (ms < kMinMs || ms > kMaxMs)
        throw ArgumentOutOfRangeException("The time stamp is outside the range of dates : " + std::to_string(ms));
    return ms * DateTime::TicksPerMillisecond + TimeUtils::ORIGIN_TIME;
}

int64_t NowSeconds64() { return TimeUtils::GetMSTimeStamp() / 1000; }

DateTime UtcOfSeconds(int64_t s) { return DateTime(MsToTicks(s * 1000), DateTimeKind::Utc); }
DateTime ServerOf(DateTime utc) {
    if (!TimeUtils::ServerTimezone) return utc;
    return DateTime(utc.Ticks + TimeUtils::_ServerTimezoneOffsetTicks, DateTimeKind::Utc);
}

// A stamp in seconds where 0 or less means now; 64-bit so that dates after 2038 stay right.
int64_t SecondsOrNow(int64_t s) { return s <= 0 ? NowSeconds64() : s; }

// minDigits is a minimum width: 7 with 2 gives 07, while 2024 with 2 stays whole.
void AppendNumber(std::string& out, int64_t v, int minDigits) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v < 0 ? -v : v);
    int len = static_cast<int>(r.ptr - buf);
    if (v < 0) out += '-';
    for (int i = len; i < minDigits; ++i) out += '0';
    out.append(buf, r.ptr);
}

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

}  // namespace

// ---- DateTime

DateTime::DateTime(int64_t ticks, DateTimeKind kind) : Ticks(ticks), Kind(kind) { CheckTicks(ticks); }

DateTime DateTime::Create(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                          int32_t millisecond, DateTimeKind kind) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        throw ArgumentOutOfRangeException("Year, Month, and Day parameters describe an un-representable DateTime.");
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int dim = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
    if (day < 1 || day > dim)
        throw ArgumentOutOfRangeException("Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw ArgumentOutOfRangeException("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    if (millisecond < 0 || millisecond > 999) throw ArgumentOutOfRangeException("Millisecond is out of range.");
    // kEpochDays moves the count from 1970 to 0001-01-01, where ticks start; that first day comes
    // to 0.
    const int64_t days = DaysFromCivil(year, month, day) + kEpochDays;
    const int64_t ticks = days * TicksPerDay + ((hour * 60 + minute) * 60 + second) * TicksPerSecond +
                          static_cast<int64_t>(millisecond) * TicksPerMillisecond;
    return DateTime(ticks, kind);
}

DateTime DateTime::UtcNow() { return DateTime(Vantor::Sys::SystemClock::UtcNowTicks(), DateTimeKind::Utc); }

DateTime DateTime::Now() { return UtcNow().ToLocalTime(); }

int32_t DateTime::Year() const noexcept { return CivilOf(Ticks).y; }
int32_t DateTime::Month() const noexcept { return CivilOf(Ticks).m; }
int32_t DateTime::Day() const noexcept { return CivilOf(Ticks).d; }

DateTime DateTime::ToUniversalTime() const {
    if (Kind == DateTimeKind::Utc) return *this;
    return DateTime(UtcTicksOf(*this), DateTimeKind::Utc);
}

DateTime DateTime::ToLocalTime() const {
    if (Kind != DateTimeKind::Utc) return DateTime(Ticks, DateTimeKind::Local, 0);
    // Throws when the offset pushes a date near either end out of range.
    return DateTime(Ticks + LocalOffsetTicksAtUtc(Ticks), DateTimeKind::Local);
}

// ---- stamps

int64_t TimeUtils::GetMSTimeStamp() {
    int64_t ms = TicksToMs(Vantor::Sys::SystemClock::UtcNowTicks());
    int64_t off = TIME_MS_OFFSET.load(std::memory_order_relaxed);
    return off != 0 ? ms + off : ms;
}

int64_t TimeUtils::GetMSTimeStamp(const DateTime& time) {
    int64_t ms = TicksToMs(UtcTicksOf(time));
    int64_t off = TIME_MS_OFFSET.load(std::memory_order_relaxed);
    return off != 0 ? ms + off : ms;
}

int32_t TimeUtils::GetTimeStamp() { return static_cast<int32_t>(GetMSTimeStamp() / 1000); }
int32_t TimeUtils::GetTimeStamp(const DateTime& time) { return static_cast<int32_t>(GetMSTimeStamp(time) / 1000); }

void TimeUtils::AdjustMSTime(int64_t unixTimeStamp) {
    // Measured against the uncorrected device clock, so repeated calls replace the correction and
    // do not add up. With the device at 1000000 ms and the server at 1000500, the offset is 500.
    TIME_MS_OFFSET.store(unixTimeStamp - TicksToMs(Vantor::Sys::SystemClock::UtcNowTicks()), std::memory_order_relaxed);
}

int64_t TimeUtils::GetTodayZeroMSTimeStamp() {
    // With a correction set, today is the day the corrected clock shows, which near midnight can
    // differ from the device's. The midnight itself gets no correction.
    if (TIME_MS_OFFSET.load(std::memory_order_relaxed) != 0) return GetDayZeroMSTimeStamp(MSTimeStamp2Local(GetMSTimeStamp()));
    return GetDayZeroMSTimeStamp(DateTime::Now());
}

int32_t TimeUtils::GetTodayZeroTimeStamp() { return static_cast<int32_t>(GetTodayZeroMSTimeStamp() / 1000); }

// Midnight goes through the zone conversion by itself, so on a day when clocks change it gets the
// offset valid at midnight, not the one valid at `date`.
int64_t TimeUtils::GetDayZeroMSTimeStamp(const DateTime& date) { return TicksToMs(UtcTicksOf(date.Date())); }

int32_t TimeUtils::GetDayZeroTimeStamp(const DateTime& date) {
    return static_cast<int32_t>(GetDayZeroMSTimeStamp(date) / 1000);
}

int64_t TimeUtils::GetNextMSTimeStamp(const DateTime& date, int32_t hour, int32_t minute, int32_t second) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        throw ArgumentOutOfRangeException("Hour, Minute, and Second parameters describe an un-representable DateTime.");
    const DateTime target(date.Date().Ticks + ((hour * 60LL + minute) * 60 + second) * kTicksPerSecond, date.Kind);
    const int64_t t = UtcTicksOf(target);
    const int64_t d = UtcTicksOf(date);
    return TicksToMs(t > d ? t : t + DateTime::TicksPerDay);
}

// ---- dates

DateTime TimeUtils::TimeStamp2UTC(int32_t timeStamp) { return UtcOfSeconds(timeStamp); }
DateTime TimeUtils::MSTimeStamp2UTC(int64_t timeStamp) { return DateTime(MsToTicks(timeStamp), DateTimeKind::Utc); }
DateTime TimeUtils::TimeStamp2Local(int32_t timeStamp) { return TimeStamp2UTC(timeStamp).ToLocalTime(); }
DateTime TimeUtils::MSTimeStamp2Local(int64_t timeStamp) { return MSTimeStamp2UTC(timeStamp).ToLocalTime(); }
DateTime TimeUtils::TimeStamp2Server(int32_t timeStamp) { return ServerOf(TimeStamp2UTC(timeStamp)); }
DateTime TimeUtils::MSTimeStamp2Server(int64_t timeStamp) { return ServerOf(MSTimeStamp2UTC(timeStamp)); }

// ---- texts

std::string TimeUtils::GetLocalTimeStr(std::string_view format, int32_t timeStamp) {
    return Format(UtcOfSeconds(SecondsOrNow(timeStamp)).ToLocalTime(), format);
}
std::string TimeUtils::GetLocalTimeStr(std::string_view format, int64_t msTimeStamp) {
    // The division drops the milliseconds, so f in the format prints zeros here.
    return Format(UtcOfSeconds(SecondsOrNow(msTimeStamp / 1000)).ToLocalTime(), format);
}
std::string TimeUtils::GetTimeStr(std::string_view format, int32_t timeStamp) {
    return Format(UtcOfSeconds(SecondsOrNow(timeStamp)), format);
}
std::string TimeUtils::GetTimeStr(std::string_view format, int64_t msTimeStamp) {
    return Format(UtcOfSeconds(SecondsOrNow(msTimeStamp / 1000)), format);
}
std::string TimeUtils::GetServerTimeStr(std::string_view format, int32_t timeStamp) {
    return Format(ServerOf(UtcOfSeconds(SecondsOrNow(timeStamp))), format);
}
std::string TimeUtils::GetServerTimeStr(std::string_view format, int64_t msTimeStamp) {
    return Format(ServerOf(UtcOfSeconds(SecondsOrNow(msTimeStamp / 1000))), format);
}

// Walks the pattern once. Each case writes its text and sets n to the number of pattern characters
// it used, and i moves on by n at the bottom of the loop.
std::string TimeUtils::Format(const DateTime& date, std::string_view f) {
    const Civil c = CivilOf(date.Ticks);
    const int64_t fraction = date.Ticks % kTicksPerSecond;
    std::string out;
    out.reserve(f.size() + 8);
    size_t i = 0;
    auto run = [&](char ch) {
        size_t n = 1;
        while (i + n < f.size() && f[i + n] == ch) ++n;
        return n;
    };
    while (i < f.size()) {
        const char ch = f[i];
        size_t n = 1;
        switch (ch) {
            case 'y':
                n = run(ch);
                // One or two letters print the last two digits of the year, so 2005 is 5 with y
                // and 05 with yy; longer runs print the whole year padded to the run's length.
                if (n <= 2) AppendNumber(out, c.y % 100, static_cast<int>(n));
                else AppendNumber(out, c.y, static_cast<int>(n));
                break;
            case 'M':
                n = run(ch);
                if (n <= 2) AppendNumber(out, c.m, static_cast<int>(n));
                else if (n == 3) out.append(kMonthNames[c.m - 1], 3);
                else out += kMonthNames[c.m - 1];
                break;
            case 'd':
                n = run(ch);
                if (n <= 2) AppendNumber(out, c.d, static_cast<int>(n));
                else if (n == 3) out.append(kDayNames[date.DayOfWeek()], 3);
                else out += kDayNames[date.DayOfWeek()];
                break;
            case 'H':
                n = run(ch);
                AppendNumber(out, date.Hour(), n >= 2 ? 2 : 1);
                break;
            case 'h': {
                n = run(ch);
                int h = date.Hour() % 12;
                AppendNumber(out, h == 0 ? 12 : h, n >= 2 ? 2 : 1);
                break;
            }
            case 'm':
                n = run(ch);
                AppendNumber(out, date.Minute(), n >= 2 ? 2 : 1);
                break;
            case 's':
                n = run(ch);
                AppendNumber(out, date.Second(), n >= 2 ? 2 : 1);
                break;
            case 'f':
            case 'F': {
                n = run(ch);
                // A tick is 100 ns, so a second has seven decimal digits at most.
                if (n > 7) throw Vantor::Sys::FormatException("Input string was not in a correct format.");
                int64_t v = fraction;
                // Cuts digits without rounding: a fraction of 1234567 with fff is divided four
                // times and gives 123. Padding keeps leading zeros, so 5 ms (50000 ticks) prints
                // as 005.
                for (size_t k = n; k < 7; ++k) v /= 10;
                std::string digits;
                AppendNumber(digits, v, static_cast<int>(n));
                // F drops trailing zeros, and a point left without digits goes too: ss.FFF at 5
                // whole seconds prints 05.
                if (ch == 'F') {
                    while (!digits.empty() && digits.back() == '0') digits.pop_back();
                    if (digits.empty() && !out.empty() && out.back() == '.') out.pop_back();
                }
                out += digits;
                break;
            }
            case 't':
                n = run(ch);
                if (n == 1) out += date.Hour() < 12 ? 'A' : 'P';
                else out += date.Hour() < 12 ? "AM" : "PM";
                break;
            case '/': out += '/'; break;
            case ':': out += ':'; break;
            case '\'':
            case '"': {
                size_t j = i + 1;
                while (j < f.size() && f[j] != ch) {
                    // A backslash inside quotes makes the next character literal, so a quote mark
                    // can appear in quoted text.
                    if (f[j] == '\\' && j + 1 < f.size()) ++j;
                    out += f[j++];
                }
                if (j >= f.size()) throw Vantor::Sys::FormatException("Cannot find a matching quote character");
                n = j - i + 1;
                break;
            }
            case '\\':
                if (i + 1 >= f.size()) throw Vantor::Sys::FormatException("Input string was not in a correct format.");
                out += f[i + 1];
                n = 2;
                break;
            case '%':
                // "%d" is the single custom letter d: drop the marker and go on with the letter.
                n = 1;
                break;
            default: out += ch; break;
        }
        i += n;
    }
    return out;
}

// ---- server zone

int32_t TimeUtils::ServerTimezoneOffset() { return static_cast<int32_t>(_ServerTimezoneOffsetTicks / kTicksPerSecond); }

void TimeUtils::SetServerTimezoneOffset(int32_t seconds) {
    if (seconds < -14 * 3600 || seconds > 14 * 3600)
        throw ArgumentOutOfRangeException("The time zone offset must be within plus or minus 14 hours : " +
                                          std::to_string(seconds));
    if (seconds % 60 != 0)
        throw Vantor::Sys::ArgumentException("The time zone offset must be whole minutes : " + std::to_string(seconds));
    // ServerOf tests ServerTimezone but adds these ticks, so the two are changed together. Neither
    // is atomic, so no other thread may be reading them meanwhile.
    _ServerTimezoneOffsetTicks = static_cast<int64_t>(seconds) * kTicksPerSecond;
    ServerTimezone = FixedTimeZone{ServerTimezoneName, ServerTimezoneName, ServerTimezoneName, _ServerTimezoneOffsetTicks};
}

// ---- debug timing

int64_t TimeUtils::StartTicks() { return DateTime::Now().Ticks; }

int64_t TimeUtils::EndTicks(int64_t startTime, std::string_view msg) {
    // Read before the log text is built, so that work is not counted.
    const int64_t now = DateTime::Now().Ticks;
    if (Log::DebugEnabled()) {
        char buf[32];
        // 10000 ticks make a millisecond, and the division in double keeps fractions: 25000 ticks
        // print as 2.5.
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(now - startTime) / 10000.0);
        std::string text(msg);
        text += ' ';
        text.append(buf, r.ptr);
        text += "ms";
        Log::Debug(text);
    }
    return now;
}

void TimeUtils::ResetForTests() {
    // The frozen time and offset in SystemClock are separate state and are left as they are.
    TIME_MS_OFFSET.store(0);
    ServerTimezone.reset();
    _ServerTimezoneOffsetTicks = 0;
}

}  // namespace Vantor::Utils
