#include "sensor/calibration_commands.h"

#include "platform/files.h"

namespace solvanti::calibration {

std::vector<std::pair<std::string, std::string>> parse_cps_reply(std::string_view reply) {
    std::vector<std::string_view> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = reply.find(',', start);
        if (comma == std::string_view::npos) {
            values.push_back(reply.substr(start));
            break;
        }
        values.push_back(reply.substr(start, comma - start));
        start = comma + 1;
        if (values.size() >= 2 * kCalibrationRows) break;  // no row for the rest
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < values.size() && pairs.size() < kCalibrationRows; i += 2) {
        pairs.emplace_back(first_chars(values[i], kSensorValueChars),
                           first_chars(values[i + 1], kSensorValueChars));
    }
    return pairs;
}

namespace {

const char kIncompleteRow[] =
    "Found table row with missing parameter! Each table row must contain two parameters! "
    "Incomplete row is skipped and not programmed!";
const char kInvalidCells[] =
    "There are invalid table cells maked in red! These cells will be excluded from programming!";
const char kNoPoints[] = "There are no valid points entered in the calibration curve table!";
const char kNotAscending[] = "Counts in left table column must be sorted in ascending order!";

}  // namespace

ProgramPlan plan_programming(const std::vector<CalibrationRow>& rows) {
    ProgramPlan plan;
    plan.command = "SetCPs!";
    int points = 0;
    int invalid = 0;
    bool out_of_order = false;
    int previous_counts = 0;
    for (const CalibrationRow& row : rows) {
        const bool too_long = text_length(row.counts) > kProgramTextChars ||
                              text_length(row.water) > kProgramTextChars;
        if (!row.both_white() || too_long) {
            ++invalid;
            continue;
        }
        const bool has_counts = !row.counts.empty();
        const bool has_water = !row.water.empty();
        if (has_counts && has_water) {
            if (points > 0) plan.command += ',';
            plan.command += row.counts;
            plan.command += ',';
            plan.command += row.water;
            ++points;
            const int counts = read_counts(row.counts);
            if (counts < previous_counts) out_of_order = true;
            previous_counts = counts;
        } else if (has_counts || has_water) {
            plan.popups.push_back({"Error", kIncompleteRow});
        }
    }
    if (invalid > 0) plan.popups.push_back({"Warning", kInvalidCells});
    if (points == 0) {
        plan.popups.push_back({"Error", kNoPoints});
        plan.verdict = ProgramVerdict::kNoPoints;
    } else if (out_of_order) {
        plan.popups.push_back({"Error", kNotAscending});
        plan.verdict = ProgramVerdict::kOutOfOrder;
    } else {
        plan.verdict = ProgramVerdict::kSend;
    }
    return plan;
}

bool reply_confirms(std::string_view command, std::string_view reply) {
    if (reply.empty()) return false;
    const std::string haystack(command);
    const std::string needle(reply);
    return FindPattern(haystack.c_str(), 0, -1, needle.c_str(), 0, 0) >= 0;
}

}  // namespace solvanti::calibration
