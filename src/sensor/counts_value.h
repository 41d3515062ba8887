#pragma once
// The counts test of the switch back to the framed mode: the "GetCounts!" reply read as an
// unsigned 32-bit decimal number, and the range a working sensor reports.

#include <cstdint>

constexpr std::uint32_t kCountsMin = 100;
constexpr std::uint32_t kCountsMax = 50000;

// Reads text as "%u" does: leading white space skipped, an optional '+' or '-', then the decimal
// digits up to the first other character; '-' negates modulo 2^32, and so does overflow (the
// number is taken modulo 2^32). Text without such digits gives 0. nullptr gives 0.
std::uint32_t parse_counts(const char* text);

// kCountsMin <= value <= kCountsMax.
bool counts_in_range(std::uint32_t value);
