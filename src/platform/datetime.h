#pragma once
// The PC's local date and time, with a seam for tests.

#include <functional>

struct LocalDateTime {
    int year, month, day;         // month 1..12, day 1..31
    int hours, minutes, seconds;  // hours 0..23
};

int GetSystemDate(int& month, int& day, int& year);
int CVI_GetSystemTime(int& hours, int& minutes, int& seconds);
// Test seam: a source of the local date and time; an empty function restores the real one.
void SetLocalTimeSource(std::function<LocalDateTime()> source);
