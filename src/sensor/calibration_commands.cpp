/*
 * Turns the sensor's reply text into pairs of strings, and table rows into one command string with
 * the pop-ups and the verdict that go with it. Numbers are read from the cell texts only to judge
 * a point, so the command carries the texts unchanged. plan_programming goes through all rows
 * before it decides. Points are appended even when the plan ends in a refusal, so a caller must
 * look at the verdict and use the command only with kSend.
 */
#include "sensor/calibration_commands.h"

#include "sensor/sensor_limits.h"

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
    // The test on i + 1 drops a last value without partner: "100,5.5,200" gives the pair (100,
    // 5.5) and nothing for 200. An empty reply is one empty value and so gives no pair.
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

std::string out_of_range_text(int row, const CalibrationRow& r) {
    return "Table row " + std::to_string(row) + " (" + r.counts + " / " + r.water +
           ") holds a value the sensor does not take! Counts must be 0 to 65535, the water "
           "content 0 to 655.35 with at most two decimals!";
}

}  // namespace

ProgramPlan plan_programming(const std::vector<CalibrationRow>& rows) {
    ProgramPlan plan;
    plan.command = "SetCPs!";
    int points = 0;
    int invalid = 0;
    bool out_of_order = false;
    int previous_counts = 0;
    std::string out_of_range;  // the first row the sensor would refuse
    int row_number = 0;
    for (const CalibrationRow& row : rows) {
        ++row_number;
        const bool too_long = text_length(row.counts) > kProgramTextChars ||
                              text_length(row.water) > kProgramTextChars;
        // Skipping here leaves points and previous_counts alone, so the order check compares the
        // points on either side of the skipped row.
        if (!row.both_white() || too_long) {
            ++invalid;
            continue;
        }
        const bool has_counts = !row.counts.empty();
        const bool has_water = !row.water.empty();
        if (has_counts && has_water) {
            // The comma depends on the points so far, not on the row number: with only rows 1 and
            // 3 filled the command is still "SetCPs!c1,w1,c3,w3".
            if (points > 0) plan.command += ',';
            plan.command += row.counts;
            plan.command += ',';
            plan.command += row.water;
            ++points;
            if (out_of_range.empty() && (!sensor::counts_accepted(row.counts) ||
                                         !sensor::water_content_accepted(row.water))) {
                out_of_range = out_of_range_text(row_number, row);
            }
            const int counts = read_counts(row.counts);
            // Equal counts pass. The flag stays set once raised: 100, 300, 200, 400 is refused
            // because of the 200, although 400 rises again.
            if (counts < previous_counts) out_of_order = true;
            previous_counts = counts;
        } else if (has_counts || has_water) {
            plan.popups.push_back({"Error", kIncompleteRow});
        }
    }
    if (invalid > 0) plan.popups.push_back({"Warning", kInvalidCells});
    // Just one refusal is shown: a plan with both a value out of range and falling counts reports
    // the range.
    if (points == 0) {
        plan.popups.push_back({"Error", kNoPoints});
        plan.verdict = ProgramVerdict::kNoPoints;
    } else if (!out_of_range.empty()) {
        plan.popups.push_back({"Error", out_of_range});
        plan.verdict = ProgramVerdict::kOutOfRange;
    } else if (out_of_order) {
        plan.popups.push_back({"Error", kNotAscending});
        plan.verdict = ProgramVerdict::kOutOfOrder;
    } else {
        plan.verdict = ProgramVerdict::kSend;
    }
    return plan;
}

}  // namespace solvanti::calibration
