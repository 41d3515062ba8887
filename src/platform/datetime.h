#pragma once
// The PC's local date and time, with a seam for tests.

#include <functional>
#include <string>

struct LocalDateTime {
    int year, month, day;         // month 1..12, day 1..31
    int hours, minutes, seconds;  // hours 0..23
};

// One instant as the local clock shows it, with what a reader elsewhere needs to place it:
// the milliseconds and the local time's offset from UTC at that instant.
struct LocalTimeStamp {
    LocalDateTime local;
    int milliseconds;    // 0..999
    int utc_offset_min;  // local time minus UTC, in minutes (+60 for CET, +120 for CEST)
};

int GetSystemDate(int& month, int& day, int& year);
int CVI_GetSystemTime(int& hours, int& minutes, int& seconds);
// Test seam: a source of the local date and time; an empty function restores the real one.
void SetLocalTimeSource(std::function<LocalDateTime()> source);
// Test seam beside it: a source of whole time stamps, which local_time_stamp() then returns
// (and which GetSystemDate and CVI_GetSystemTime then read too). Empty restores the real one.
void SetLocalTimeStampSource(std::function<LocalTimeStamp()> source);

// The instant now. With only a SetLocalTimeSource stand-in, its date and time with 0 ms at
// UTC+00:00.
LocalTimeStamp local_time_stamp();

// ISO 8601 with milliseconds and the offset: "2027-01-03T10:15:02.123+01:00" (UTC itself is
// written "+00:00", which every reader takes, rather than "Z").
std::string format_iso8601(const LocalTimeStamp& t);
