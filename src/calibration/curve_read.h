#pragma once
// Reading the calibration curve from the sensor ("GetCPs!") into CalibrationTable.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvanti::calibration {

// A value of the reply is kept to this many characters.
constexpr std::size_t kSensorValueChars = 19;

// The (counts, water content) pairs of a "GetCPs!" reply, in order: the reply split at every
// comma, taken in pairs; a last value without partner and pairs beyond the 15th are dropped.
// Values are taken as text, each cut to its first 19 characters.
std::vector<std::pair<std::string, std::string>> parse_cps_reply(std::string_view reply);
}  // namespace solvanti::calibration
