/*
 * Checks conversions between dates, second and millisecond stamps and formatted texts against
 * fixed numbers and, where the date tool is present, against its output. The code under test keeps
 * static state: the system clock, the offset set by AdjustMSTime and the server zone. The fixture
 * clears that state around each test, and tests that need a certain local zone hold a TzScope
 * while they convert. GetTimeStr takes an int32_t as seconds and an int64_t as milliseconds, so
 * the type of an argument decides its meaning.
 */
#include <gtest/gtest.h>

#include <string>

#include "lite/SystemClock.h"
#include "lite/TimeUtils.h"
#include "support/ExternalTools.h"
#include "support/LogCapture.h"
#include "support/TzScope.h"

using Vantor::Sys::SystemClock;
using Vantor::Utils::DateTime;
using Vantor::Utils::DateTimeKind;
using Vantor::Utils::TimeUtils;
using VantorTest::TzScope;

namespace {

class TimeUtilsTest : public ::testing::Test {
protected:
    // Reset before as well as after, so a test starts with no clock offset and no server zone
    // whatever ran earlier in the process.
    void SetUp() override { TimeUtils::ResetForTests(); }
    void TearDown() override {
        TimeUtils::ResetForTests();
        // A clock left fixed would stand still for later tests in the same process, so the fixed
        // time is dropped here.
        SystemClock::SetFixedMs(std::nullopt);
    }
    // Returns what date prints, less the final newline. The exit code is not looked at; a failed
    // call shows up as a text that does not match.
    static std::string Date(const std::string& args) {
        auto r = VantorTest::RunCommand("date " + args);
        if (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
        return r.out;
    }
};

// Milliseconds in a second, for expected values that are easier to read in seconds.
constexpr int64_t kS = 1000;

}  // namespace

TEST_F(TimeUtilsTest, StampsOfDates) {
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(DateTime::Create(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc)), 0);
    EXPECT_EQ(TimeUtils::GetTimeStamp(DateTime::Create(2001, 9, 9, 1, 46, 40, 0, DateTimeKind::Utc)), 1'000'000'000);
    // One millisecond before the epoch gives -1, so dates before 1970 have negative stamps.
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(DateTime::Create(1969, 12, 31, 23, 59, 59, 999, DateTimeKind::Utc)), -1);
    // POSIX zone strings count hours west of Greenwich, so "JST-9" is nine hours ahead of UTC and
    // 09:00 local is stamp 0.
    TzScope tz("JST-9");
    // Unspecified dates convert as local ones.
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(DateTime::Create(1970, 1, 1, 9, 0, 0, 0)), 0);
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(DateTime::Create(1970, 1, 1, 9, 0, 0, 0, DateTimeKind::Local)), 0);
    DateTime local = TimeUtils::MSTimeStamp2Local(0);
    EXPECT_EQ(local.Kind, DateTimeKind::Local);
    EXPECT_EQ(local.Hour(), 9);
    EXPECT_EQ(TimeUtils::TimeStamp2UTC(86399).Hour(), 23);
    EXPECT_THROW(DateTime::Create(2023, 2, 29), Vantor::Sys::ArgumentOutOfRangeException);
    // The largest int64_t is far more milliseconds than the years up to 9999 hold, so the
    // conversion must throw and not wrap.
    EXPECT_THROW(TimeUtils::MSTimeStamp2UTC(INT64_MAX), Vantor::Sys::ArgumentOutOfRangeException);
}

TEST_F(TimeUtilsTest, NowOffsetAndTexts) {
    SystemClock::SetFixedMs(1'700'000'000'123);
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(), 1'700'000'000'123);
    EXPECT_EQ(TimeUtils::GetTimeStamp(), 1'700'000'000);
    // The offset becomes 1'800'000'000'000 - 1'700'000'000'123 = 99'999'999'877 ms. It is added to
    // the running clock, so the 2500 ms advanced below show up in the adjusted time.
    TimeUtils::AdjustMSTime(1'800'000'000'000);
    SystemClock::AdvanceMs(2500);
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(), 1'800'000'002'500);
    // The offset is also added when a given date is converted: the epoch yields the offset itself
    // and not 0.
    EXPECT_EQ(TimeUtils::GetMSTimeStamp(DateTime::Create(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc)),
              1'800'000'000'000 - 1'700'000'000'123);
    // Drops the offset; otherwise the texts of now below would be shifted by it.
    TimeUtils::ResetForTests();

    TzScope tz("UTC0");
    SystemClock::SetFixedMs(1'000'000'000'000);
    EXPECT_EQ(TimeUtils::GetLocalTimeStr(TimeUtils::FMT_DATE), "2001/09/09");  // stamp 0: now
    EXPECT_EQ(TimeUtils::GetTimeStr(TimeUtils::FMT_HMS, 86399), "235959");
    EXPECT_EQ(TimeUtils::GetTimeStr(TimeUtils::FMT_TIME, int64_t{-500}), "01:46:40");  // -500 ms: 0 s, now
    EXPECT_EQ(TimeUtils::GetTimeStr(TimeUtils::FMT_DATE_TIME, int64_t{86'399'999}), "1970/01/01 23:59:59");
}

TEST_F(TimeUtilsTest, UtcTextsMatchDate) {
    if (!VantorTest::HasTool("date")) GTEST_SKIP();
    const int64_t stamps[] = {1, 86399, 951'782'400 /* 2000-02-29 */, 1'000'000'000, 2'147'483'647,
                              2'147'483'648 /* past 2038 */, 4'102'444'800, 253'402'300'799};
    for (int64_t s : stamps) {
        std::string want = Date("-u -d @" + std::to_string(s) + " +%Y%m%d_%H%M%S");
        EXPECT_EQ(TimeUtils::GetTimeStr(TimeUtils::FMT_YMD_HMS, s * kS), want) << s;
        // Only stamps up to 2'147'483'647 fit the overload that takes seconds; the later ones are
        // checked in milliseconds alone.
        if (s <= INT32_MAX) {
            EXPECT_EQ(TimeUtils::GetTimeStr(TimeUtils::FMT_YMD_HMS, static_cast<int32_t>(s)), want) << s;
        }
    }
    // After 2038 the 32-bit "now" wraps, but the texts of now stay right.
    SystemClock::SetFixedMs(2'208'988'800'000);  // 2040-01-01
    EXPECT_EQ(TimeUtils::GetTimeStr(TimeUtils::FMT_YMD), "20400101");
    // 2'208'988'800 less 2^32 is -2'085'978'496, hence a negative result.
    EXPECT_LT(TimeUtils::GetTimeStamp(), 0);
}

TEST_F(TimeUtilsTest, LocalTextsAcrossDaylightSavingMatchDate) {
    if (!VantorTest::HasTool("date")) GTEST_SKIP();
    // Here date runs without -u and prints in the zone in force when it starts, so the scope has
    // to be set before the first call.
    TzScope tz(VantorTest::kBerlinRule);
    // Seconds on both sides of each change. After 1'711'846'799 (01:59:59) the clock jumps to
    // 03:00:00; after 1'729'990'799 (02:59:59 summer time) it goes back to 02:00:00, and
    // 1'729'994'400 is 03:00:00 standard time.
    const int32_t stamps[] = {1'711'846'799, 1'711'846'800, 1'729'990'799, 1'729'990'800, 1'729'994'400, 0x7FFFFFFF};
    for (int32_t s : stamps) {
        std::string want = Date("-d @" + std::to_string(s) + " '+%Y/%m/%d %H:%M:%S'");
        EXPECT_EQ(TimeUtils::GetLocalTimeStr(TimeUtils::FMT_DATE_TIME, s), want) << s;
    }
    // The same three wall times as in dates, in the same order, since the loop pairs them by
    // index.
    const char* walls[] = {"2024-07-01 12:00:00", "2024-01-15 23:30:00", "2024-03-31 03:00:00"};
    const DateTime dates[] = {DateTime::Create(2024, 7, 1, 12, 0, 0, 0, DateTimeKind::Local),
                              DateTime::Create(2024, 1, 15, 23, 30, 0, 0, DateTimeKind::Local),
                              DateTime::Create(2024, 3, 31, 3, 0, 0, 0, DateTimeKind::Local)};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::to_string(TimeUtils::GetTimeStamp(dates[i])), Date(std::string("-d '") + walls[i] + "' +%s")) << walls[i];
    // A wall time skipped by the spring change takes the standard offset; a repeated one is standard time.
    EXPECT_EQ(TimeUtils::GetTimeStamp(DateTime::Create(2024, 3, 31, 2, 30, 0, 0, DateTimeKind::Local)), 1'711'848'600);
    // 02:30 happens twice on this day. Standard time makes it 01:30 UTC, 1'729'992'600; summer
    // time would give a stamp 3600 lower.
    EXPECT_EQ(TimeUtils::GetTimeStamp(DateTime::Create(2024, 10, 27, 2, 30, 0, 0, DateTimeKind::Local)), 1'729'992'600);
}

TEST_F(TimeUtilsTest, DayBoundaries) {
    TzScope tz(VantorTest::kBerlinRule);
    // Midnight of the local day of the spring change (00:00 CET).
    DateTime onChange = DateTime::Create(2024, 3, 31, 10, 0, 0, 0, DateTimeKind::Local);
    // Midnight needs its own offset, one hour, and not the two hours in force at 10:00, which
    // would give 1'711'836'000.
    EXPECT_EQ(TimeUtils::GetDayZeroMSTimeStamp(onChange), 1'711'839'600 * kS);
    // A UTC date gets the midnight of its UTC day, 3600 s after the Berlin one.
    EXPECT_EQ(TimeUtils::GetDayZeroTimeStamp(DateTime::Create(2024, 3, 31, 10, 0, 0, 0, DateTimeKind::Utc)), 1'711'843'200);

    struct Case { DateTime date; int32_t h, m, s; int64_t want; };
    const DateTime noon = DateTime::Create(2024, 3, 30, 12, 0, 0, 0, DateTimeKind::Local);  // 11:00Z
    const Case cases[] = {
        {noon, 12, 0, 0, (1'711'796'400 + 86'400) * kS},         // exactly at it: 24 hours later, across the change
        {noon.AddTicks(-DateTime::TicksPerSecond), 12, 0, 0, 1'711'796'400 * kS},  // one second before: the same day
        {noon, 13, 30, 5, (1'711'796'400 + 5405) * kS},
        {DateTime::Create(2024, 5, 1, 23, 0, 0, 0, DateTimeKind::Utc), 1, 0, 0,
         DateTime::Create(2024, 5, 2, 1, 0, 0, 0, DateTimeKind::Utc).Ticks / 10000 - TimeUtils::ORIGIN_TIME / 10000},
    };
    // A target time equal to the date's own counts as passed. From noon on 30 March the result is
    // 86'400 s later, which the wall clock shows as 13:00 because of the skipped hour.
    for (const auto& c : cases) EXPECT_EQ(TimeUtils::GetNextMSTimeStamp(c.date, c.h, c.m, c.s), c.want);
    EXPECT_THROW(TimeUtils::GetNextMSTimeStamp(noon, 24, 0, 0), Vantor::Sys::ArgumentOutOfRangeException);

    SystemClock::SetFixedMs(1'711'846'800'000 + 3'600'000);  // 2024-03-31 04:00 CEST
    EXPECT_EQ(TimeUtils::GetTodayZeroMSTimeStamp(), 1'711'839'600 * kS);
    TimeUtils::AdjustMSTime(1'711'846'800'000 + 86'400'000);  // the server is a day ahead
    // The day of the change lasts 23 hours, so the next local midnight comes 82'800 s after the
    // last.
    EXPECT_EQ(TimeUtils::GetTodayZeroTimeStamp(), 1'711'839'600 + 82'800);  // 2024-04-01 00:00 CEST
}

TEST_F(TimeUtilsTest, ServerZone) {
    // With no server zone set, server time equals UTC.
    EXPECT_EQ(TimeUtils::TimeStamp2Server(0).Hour(), 0);
    TimeUtils::SetServerTimezoneOffset(8 * 3600);
    ASSERT_TRUE(TimeUtils::ServerTimezone);
    EXPECT_EQ(TimeUtils::ServerTimezone->Id, "ServerTimezone");
    EXPECT_EQ(TimeUtils::ServerTimezoneOffset(), 28800);
    // 28'800 s at 10'000'000 ticks a second.
    EXPECT_EQ(TimeUtils::_ServerTimezoneOffsetTicks, 288'000'000'000);
    DateTime d = TimeUtils::MSTimeStamp2Server(0);
    // The hours are shifted but the kind stays Utc, so the date itself does not tell that an
    // offset was applied.
    EXPECT_EQ(d.Kind, DateTimeKind::Utc);
    EXPECT_EQ(d.Hour(), 8);
    EXPECT_EQ(TimeUtils::GetServerTimeStr(TimeUtils::FMT_DATE_TIME, 1), "1970/01/01 08:00:01");
    EXPECT_THROW(TimeUtils::SetServerTimezoneOffset(15 * 3600), Vantor::Sys::ArgumentOutOfRangeException);
    EXPECT_THROW(TimeUtils::SetServerTimezoneOffset(30), Vantor::Sys::ArgumentException);
    // Neither rejected offset, 15 hours or 30 seconds, replaced the zone set before.
    EXPECT_EQ(TimeUtils::ServerTimezoneOffset(), 28800);
}

TEST_F(TimeUtilsTest, PatternLetters) {
    DateTime d = DateTime::Create(2024, 3, 5, 14, 7, 9, 45, DateTimeKind::Utc);
    struct Case { const char* fmt; const char* want; };
    const Case cases[] = {
        {"yyyyMMdd_HHmmss", "20240305_140709"}, {"yyyy/MM/dd HH:mm:ss", "2024/03/05 14:07:09"},
        {"yy-M-d H:m:s", "24-3-5 14:7:9"},      {"hh:mm tt", "02:07 PM"},
        {"HH:mm:ss.fff", "14:07:09.045"},       {"ss.FFF", "09.045"},
        {"ddd, dd MMM yyyy", "Tue, 05 Mar 2024"}, {"dddd MMMM", "Tuesday March"},
        {"'yyyy' \\d yyyy", "yyyy d 2024"},     {"[yyyy]_x", "[2024]_x"},
    };
    // The cases cover padded and single letters, quoted text, a backslash escape, and characters
    // such as brackets that are copied as they are.
    for (const auto& c : cases) EXPECT_EQ(TimeUtils::Format(d, c.fmt), c.want) << c.fmt;
    // FFF drops trailing zeros, and when no digit remains the point before it goes too.
    EXPECT_EQ(TimeUtils::Format(DateTime::Create(2024, 1, 1, 0, 0, 0, 0), "ss.FFF"), "00");
    EXPECT_THROW(TimeUtils::Format(d, "'open"), Vantor::Sys::FormatException);
}

TEST_F(TimeUtilsTest, EndTicksLogsTheElapsedMilliseconds) {
    VantorTest::LogCapture log;
    SystemClock::SetFixedMs(5'000);
    int64_t start = TimeUtils::StartTicks();
    SystemClock::AdvanceMs(12);
    int64_t next = TimeUtils::EndTicks(start, "load");
    // EndTicks returns the tick count at the end, not the elapsed time, so it can serve as the
    // start of a next measurement. 12 ms are 12 * 10'000 ticks.
    EXPECT_EQ(next - start, 120'000);
    EXPECT_EQ(log.Messages(Vantor::Sys::LogType::Debug), (std::vector<std::string>{"load 12ms"}));
}
