#pragma once
// Whether the sensor's reply to "SetCPs!" confirms the curve. A sensor echoes the whole command,
// only its point list, or a bare "SetCPs!"; anything else - a single value, a comma, a part of
// the list - is no confirmation, though it occurs within the command.

#include <string_view>

namespace solvanti::sensor {

// True when `reply` is
// - "SetCPs!" alone, in any letter case;
// - the point list of `command` ("SetCPs!c1,w1,...,cn,wn"), with or without the "SetCPs!" in
//   front (any letter case), every value the same number as the one sent: "0.5" confirms ".5",
//   "5.0" confirms "5.", "100.0" confirms "100", "12" confirms "0012".
// Values are compared as numbers only when both are written with digits and at most one ".";
// otherwise they must be the same text. An empty reply confirms nothing.
bool curve_echo_confirms(std::string_view command, std::string_view reply);

}  // namespace solvanti::sensor
