#pragma once
// The calibration curve's transfers: the "GetCPs!" reply's points, and the "SetCPs!" command
// built from the table's rows with the pop-ups on the way (the reply that confirms it:
// sensor/curve_echo.h).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sensor/calibration_points.h"

namespace solvanti::calibration {

// A value of the reply is kept to this many characters.
constexpr std::size_t kSensorValueChars = 19;

// The (counts, water content) pairs of a "GetCPs!" reply, in order: the reply split at every
// comma, taken in pairs; a last value without partner and pairs beyond the 15th are dropped.
// Values are taken as text, each cut to its first 19 characters.
std::vector<std::pair<std::string, std::string>> parse_cps_reply(std::string_view reply);

// A cell text is read for programming through this many characters; a longer one is not cut
// (that would program another number) but refused: its row counts as invalid.
constexpr std::size_t kProgramTextChars = 9;

struct PopupText {
    std::string title;
    std::string message;
};

enum class ProgramVerdict {
    kSend,        // command holds at least one point, in ascending order
    kNoPoints,    // nothing to send
    kOutOfOrder,  // counts fall somewhere: nothing is sent
    kOutOfRange,  // a point the sensor would refuse (sensor/sensor_limits.h): nothing is sent
};

struct ProgramPlan {
    std::string command;            // "SetCPs!c1,w1,...,cn,wn" (texts as the cells hold them)
    std::vector<PopupText> popups;  // to show before any exchange, in this order
    ProgramVerdict verdict = ProgramVerdict::kNoPoints;
};

// Rows in table order:
// - invalid (a cell not white, or a text over 9 characters): skipped; one warning at the end;
// - control point (both texts non-empty): appended; its counts ("%d") must not be below the
//   previous point's (the first is compared with 0);
// - incomplete (one text empty): an "Error" pop-up at once, then skipped;
// - empty: skipped.
// Then the warning about red cells, then the refusal pop-up when there is no point, a point
// holds a value the sensor does not take (texts loaded from a file or typed counts above 65535;
// the pop-up names the first such row), or the counts fall.
ProgramPlan plan_programming(const std::vector<CalibrationRow>& rows);

}  // namespace solvanti::calibration
