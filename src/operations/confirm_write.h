#pragma once
// The question before anything is written to the sensor: what it holds (as far as the tool
// knows) and what it would get, so that a value nobody chose is never written unseen.
// UI thread only.

#include <string>

// The preference "Ask before programming" (File menu; preferences.ini, key
// kAskBeforeProgrammingKey): on unless the user turned it off.
constexpr const char* kAskBeforeProgrammingKey = "programming/askFirst";
bool ask_before_programming();

// Asks `question` ("Zeta address 00A3C1 -> 000000: program?") in a Yes/No pop-up unless the
// preference is off; true: go on. While the question is open the status does not say that
// communication is in progress (status_waits_for_user).
bool confirm_write(const std::string& question, const char* title = "Program the sensor?");

// What the sensor holds as far as the tool knows: the setting of row `row` of SettingsTable (3
// IDN, 4 family id, 5 Zeta address) as the last reading of the settings or the last
// programming of it left it; "unknown" when it was not read or the reading failed.
std::string known_setting(int row);
void note_setting(int row, const std::string& value);
void forget_setting(int row);
