/*
 * Takes a series of counts readings from the sensor, averages them and puts the mean with a typed
 * water content into the calibration table. The callback checks for room, asks for the settings,
 * runs the readings and turns them into statistics; only after the water content is accepted does
 * it shift rows and write. The table is therefore unchanged on every earlier exit. The helpers
 * above the callback work on values alone, without touching the panel.
 */
#include "calibration/capture_point.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "calibration/calibration_callbacks.h"
#include "calibration/curve_plot.h"
#include "calibration/row_check.h"
#include "calibration/sensor_exchange.h"
#include "operations/exchange_report.h"
#include "operations/guarded_steps.h"
#include "operations/operation_steps.h"
#include "panel/capture_settings.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "ui/ui.h"

namespace solvanti::calibration {

// Two passes, since the deviation needs the finished mean. Readings 10, 12 and 14 give mean 12,
// squares 4 + 0 + 4 = 8 and deviation sqrt(8 / 3), about 1.63. An empty list returns all zeros,
// which also avoids dereferencing the end iterator and dividing by zero.
CaptureStats capture_stats(const std::vector<long>& readings) {
    CaptureStats s;
    if (readings.empty()) return s;
    s.minimum = *std::min_element(readings.begin(), readings.end());
    s.maximum = *std::max_element(readings.begin(), readings.end());
    double sum = 0;
    for (long r : readings) sum += static_cast<double>(r);
    s.mean = sum / static_cast<double>(readings.size());
    double squares = 0;
    for (long r : readings) squares += (r - s.mean) * (r - s.mean);
    s.deviation = std::sqrt(squares / static_cast<double>(readings.size()));
    return s;
}

bool read_counts_reply(const std::string& reply, long& counts) {
    // Nine digits give at most 999999999, which fits a 32-bit long, so the sum below cannot
    // overflow.
    if (reply.empty() || reply.size() > 9) return false;
    long value = 0;
    for (char c : reply) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // Written only once every character has passed; a refused reply leaves the caller's value
    // alone.
    counts = value;
    return true;
}

std::string without_blanks_around(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // With nothing but blanks there is no last character to measure to, so this returns before the
    // subtraction.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string reference_water_problem(const std::string& typed) {
    const std::string text = without_blanks_around(typed);
    if (text.empty()) return "Type the water content of the sample, 0 to 100.";
    bool digit = false;
    int separators = 0;
    bool sign = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c == '.' || c == ',') {
            ++separators;
        } else if (c == '-' && i == 0) {
            sign = true;
        } else {
            digit = false;
            separators = 2;  // not a number, whatever follows
            break;
        }
    }
    // Requires a digit and at most one separator: "20,5" and ".5" pass, "1.2.3" and "." do not.
    // Exponents and words were already turned away by the scan, so strtod below sees plain
    // decimals only.
    if (!digit || separators > 1)
        return "\"" + text +
               "\" is not a water content: a number from 0 to 100, with at most one point.";
    std::string number = text;
    std::replace(number.begin(), number.end(), ',', '.');
    const double value = std::strtod(number.c_str(), nullptr);
    // Judged by the sign and not the value, so "-0" is refused as well.
    if (sign) return text + " is below 0 %: the water content is 0 to 100.";
    if (value > 100.0) return text + " is above 100 %: the water content is 0 to 100.";
    return "";
}

// Rows 1000, 3000, empty with counts 2000: the second row is the first above 2000, the third is
// unused, so the result is 2 and free_row is 3. Counts 3000 would give 3 for both, as equal counts
// do not stop the search. An unused row above the target is passed over, because filling it would
// not make room below. Indices are from 0 inside, rows from 1 outside; free_row is not set when
// the result is 0.
int capture_target_row(const std::vector<CalibrationRow>& rows, long counts, int& free_row) {
    const int n = static_cast<int>(rows.size());
    const auto in_use = [&](int i) { return !rows[i].counts.empty() || !rows[i].water.empty(); };
    int target = -1;
    int last_used = -1;
    for (int i = 0; i < n; ++i) {
        if (!in_use(i)) continue;
        last_used = i;
        if (target < 0 && !rows[i].counts.empty() && read_counts(rows[i].counts) > counts)
            target = i;
    }
    if (target < 0) target = last_used + 1;
    for (int i = target; i < n; ++i) {
        if (!in_use(i)) {
            free_row = i + 1;
            return target + 1;
        }
    }
    return 0;
}

}  // namespace solvanti::calibration

namespace {

using namespace solvanti::calibration;
namespace ops = solvanti::operations;

constexpr const char* kTitle = "Capture calibration point:\n\n";
constexpr const char* kTableFull =
    "The calibration table has no free row where the new point belongs (all 15 rows are in use "
    "from there on). Empty a row first; the table is left as it was.";

std::string format_stats(const std::vector<long>& readings, const CaptureStats& s) {
    char head[160];
    std::snprintf(head, sizeof head,
                  "Mean of %zu readings: %.1f counts (written as %ld)\nSpread: %ld counts (%ld to "
                  "%ld), standard deviation %.1f\nReadings:",
                  readings.size(), s.mean, std::lround(s.mean), s.maximum - s.minimum, s.minimum,
                  s.maximum, s.deviation);
    std::string text = head;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // A new indented line starts at every tenth reading, so 12 readings show as a line of ten
        // and a line of two.
        text += (i % 10 == 0 ? "\n  " : ", ") + std::to_string(readings[i]);
    }
    return text;
}

// Moves rows target..free_row-1 down one (texts and colours with them) and empties the target.
void make_room(int target, int free_row) {
    // Runs from the bottom up so that each row is copied before it is overwritten. With target 2
    // and free row 4, row 3 goes to 4, then row 2 to 3. When target and free row are the same,
    // nothing moves.
    for (int row = free_row; row > target; --row) {
        const CalibrationRow above = read_table_row(row - 1);
        write_row_texts(row, above.counts, above.water);
        SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(kCountsColumn, row),
                              ATTR_TEXT_BGCOLOR, above.counts_colour);
        SetTableCellAttribute(CalibrationPage, CalibrationTable, MakePoint(kWaterColumn, row),
                              ATTR_TEXT_BGCOLOR, above.water_colour);
    }
    write_row_texts(target, "", "");
}

}  // namespace

int capture_calibration_point(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int unused = 0;
    // A table without a free row cannot take a point, wherever it would go: said before any
    // reading is taken.
    if (capture_target_row(read_table_rows(), -1, unused) == 0) {
        MessagePopup("Error", kTableFull);
        return 0;
    }
    int count = 10;
    double pause_s = 0.5;
    if (CaptureSettingsPopup(count, pause_s) != 1) return 0;
    // At least one reading is guaranteed, so the statistics further down never work on an empty
    // list.
    count = std::clamp(count, 1, 1000);
    pause_s = std::clamp(pause_s, 0.0, 60.0);

    show_busy("Capture point");
    ResetTextBox(CommPanel, CommLog, kTitle);
    const int port = selected_port();
    // Each reading is the single measurement's exchange, with the link lock for that exchange
    // only: a running logger goes on between readings, and no pop-up holds the line.
    const solvanti::guard::Exchange exchange = ops::framed_exchange(port);
    std::vector<long> readings;
    const int progress = OpenProgressPopup("Capture calibration point", count);
    bool cancelled = false;
    std::string failure;
    for (int i = 0; i < count; ++i) {
        const std::string step =
            "Reading " + std::to_string(i + 1) + " of " + std::to_string(count);
        // Cancel is looked at before each reading, so one pressed during an exchange or a pause
        // takes effect at the next step.
        if (UpdateProgressPopup(progress, i, step.c_str()) == 1) {
            cancelled = true;
            break;
        }
        SetCtrlVal(CommPanel, CommLog, "PC --> Sensor: GetCounts!\n");
        const std::optional<std::string> reply = exchange("GetCounts!");
        long counts = 0;
        // The missing reply is tested first, since the second test dereferences it. One bad
        // reading ends the whole series; no mean is formed from the rest.
        if (!reply || !read_counts_reply(*reply, counts)) {
            SetCtrlVal(
                CommPanel, CommLog,
                (std::string("Sensor --> PC: ") + (reply ? *reply : "Error!") + "\n").c_str());
            failure = step + " failed: " +
                      (reply ? "the reply \"" + *reply + "\" is not a counts value"
                             : std::string("the sensor did not answer"));
            break;
        }
        SetCtrlVal(CommPanel, CommLog, ("Sensor --> PC: " + *reply + "\n").c_str());
        readings.push_back(counts);
        // Pauses lie between readings only: ten readings at 0.5 s wait nine times, 4.5 s in all.
        if (i + 1 < count && pause_s > 0) Delay(pause_s);
    }
    if (!cancelled && failure.empty()) UpdateProgressPopup(progress, count, "Done");
    CloseProgressPopup(progress);

    if (cancelled) {
        SetCtrlVal(CommPanel, CommLog, "\nCancelled; the table is left as it was.");
        show_result(true);
        return 0;
    }
    if (!failure.empty()) {
        SetCtrlVal(CommPanel, CommLog,
                   ("\nError: " + failure + ". The table is left as it was.").c_str());
        note_outcome_text(LineOutcome::kDamaged, failure);
        show_result(false);
        MessagePopup("Error",
                     (failure + ". No point was captured; the table is left as it was.").c_str());
        return 0;
    }

    const CaptureStats stats = capture_stats(readings);
    // Rounds to the nearest whole count, halves away from zero: 2500.5 becomes 2501.
    const long counts = std::lround(stats.mean);
    const std::string summary = format_stats(readings, stats);
    SetCtrlVal(CommPanel, CommLog, ("\n" + summary + "\n").c_str());
    show_result(true);

    int free_row = 0;
    // Asked again with the real counts, because the early check with -1 only tried the topmost
    // place. If row 3 is empty but rows 4 to 15 are in use, that check passes, yet counts above
    // all others belong after row 15 and get 0 here.
    const int target = capture_target_row(read_table_rows(), counts, free_row);
    if (target == 0) {
        MessagePopup("Error", kTableFull);
        return 0;
    }
    std::string water;
    // The summary is repeated in the prompt, so the spread can be judged before a value is given;
    // any result but 1 leaves without writing.
    if (PromptPopup(
            "Reference water content",
            (summary + "\n\nReference water content of the sample in % (0 to 100):").c_str(), water,
            reference_water_problem) != 1) {
        SetCtrlVal(CommPanel, CommLog, "No water content given; the table is left as it was.");
        return 0;
    }
    // Must come before the write, which would otherwise overwrite the point now standing in the
    // target row.
    make_room(target, free_row);
    write_row_texts(target, std::to_string(counts), without_blanks_around(water));
    // As if typed: the row check corrects and marks the new row, and the curve is redrawn.
    check_table_row(target);
    plot_calibration_curve(PlotForm::kTableCommit);
    // The water content is read back from the table, so the log shows it as the row check left it.
    SetCtrlVal(CommPanel, CommLog,
               ("Point " + std::to_string(counts) + " / " + read_table_row(target).water +
                " written into row " + std::to_string(target) + ".")
                   .c_str());
    return 0;
}
