// The PC's local date and time, or a test's stand-in.
#include "platform/datetime.h"

#include <ctime>
#include <mutex>

namespace {

std::mutex g_source_mutex;
std::function<LocalDateTime()> g_source;

LocalDateTime system_local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &now);
#else
    localtime_r(&now, &tm);
#endif
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

LocalDateTime local_now() {
    std::function<LocalDateTime()> source;
    {
        std::lock_guard<std::mutex> guard(g_source_mutex);
        source = g_source;
    }
    return source ? source() : system_local_time();
}

}  // namespace

int GetSystemDate(int& month, int& day, int& year) {
    const LocalDateTime t = local_now();
    month = t.month;
    day = t.day;
    year = t.year;
    return 0;
}

int CVI_GetSystemTime(int& hours, int& minutes, int& seconds) {
    const LocalDateTime t = local_now();
    hours = t.hours;
    minutes = t.minutes;
    seconds = t.seconds;
    return 0;
}

void SetLocalTimeSource(std::function<LocalDateTime()> source) {
    std::lock_guard<std::mutex> guard(g_source_mutex);
    g_source = std::move(source);
}
