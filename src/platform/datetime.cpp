// The PC's local date and time, or a test's stand-in.
#include "platform/datetime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::mutex g_source_mutex;
std::function<LocalDateTime()> g_source;
std::function<LocalTimeStamp()> g_stamp_source;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

LocalTimeStamp system_time_stamp() {
    const auto now = std::chrono::system_clock::now();
    const auto ms_since_epoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms_since_epoch / 1000);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    LocalTimeStamp t{};
    t.local = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    t.milliseconds = static_cast<int>(ms_since_epoch % 1000);
    // The offset is what the local fields say minus the instant: the same on every system,
    // where tm_gmtoff is not.
    const long long local_s = days_from_civil(t.local.year, t.local.month, t.local.day) * 86400 +
                              t.local.hours * 3600 + t.local.minutes * 60 + t.local.seconds;
    t.utc_offset_min = static_cast<int>((local_s - static_cast<long long>(secs)) / 60);
    return t;
}

LocalTimeStamp stamp_now() {
    std::function<LocalDateTime()> source;
    std::function<LocalTimeStamp()> stamp_source;
    {
        std::lock_guard<std::mutex> guard(g_source_mutex);
        source = g_source;
        stamp_source = g_stamp_source;
    }
    if (stamp_source) return stamp_source();
    if (source) return LocalTimeStamp{source(), 0, 0};
    return system_time_stamp();
}

}  // namespace

int GetSystemDate(int& month, int& day, int& year) {
    const LocalDateTime t = stamp_now().local;
    month = t.month;
    day = t.day;
    year = t.year;
    return 0;
}

int CVI_GetSystemTime(int& hours, int& minutes, int& seconds) {
    const LocalDateTime t = stamp_now().local;
    hours = t.hours;
    minutes = t.minutes;
    seconds = t.seconds;
    return 0;
}

void SetLocalTimeSource(std::function<LocalDateTime()> source) {
    std::lock_guard<std::mutex> guard(g_source_mutex);
    g_source = std::move(source);
}

void SetLocalTimeStampSource(std::function<LocalTimeStamp()> source) {
    std::lock_guard<std::mutex> guard(g_source_mutex);
    g_stamp_source = std::move(source);
}

LocalTimeStamp local_time_stamp() {
    return stamp_now();
}

std::string format_iso8601(const LocalTimeStamp& t) {
    const int offset = t.utc_offset_min < 0 ? -t.utc_offset_min : t.utc_offset_min;
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", t.local.year,
                  t.local.month, t.local.day, t.local.hours, t.local.minutes, t.local.seconds,
                  t.milliseconds, t.utc_offset_min < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}
