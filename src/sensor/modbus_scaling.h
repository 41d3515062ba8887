#pragma once
// How the Modbus register values are shown: counts as the raw number, water content as
// raw / 100 and temperature as raw / 100 - 100, both with exactly two decimals.

#include <string>

// "0" .. "65535" for raw 0 .. 65535 (only the low 16 bits of raw are used).
std::string format_counts(int raw);
// "0.00" .. "655.35": the raw value with a decimal point before its last two digits.
std::string format_water_content(int raw);
// "-100.00" .. "555.35": (raw - 10000) / 100 written the same way, with a leading '-' when
// negative ("-0.50" for raw 9950, "0.00" for 10000, never "-0.00").
std::string format_temperature(int raw);
