#pragma once
// Programming the calibration curve into the sensor ("SetCPs!"): which rows go, the pop-ups
// on the way, and when the sensor's reply confirms the command.

#include <string>
#include <string_view>
#include <vector>

#include "calibration/calibration_rows.h"

namespace solvanti::calibration {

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
// Then the warning about red cells, then the refusal pop-up when there is no point or the
// counts fall.
ProgramPlan plan_programming(const std::vector<CalibrationRow>& rows);

// The sensor confirms by echoing a part of the command: a non-empty reply found within the
// command, letter case ignored. An empty reply confirms nothing.
bool reply_confirms(std::string_view command, std::string_view reply);

}  // namespace solvanti::calibration
