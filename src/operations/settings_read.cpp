// ReadAllSettingsFromSensor: the five identity and addressing settings into SettingsTable.
#include <cstdlib>
#include <string>
#include <vector>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "operations/confirm_write.h"
#include "operations/exchange_report.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/panel_contract.h"
#include "sensor/zeta_commands.h"
#include "ui/ui.h"

namespace {

using solvanti::sensor::kSettingCommands;

// The rows whose values the programming inputs take.
constexpr int kIdnRow = 3;
constexpr int kFamilyRow = 4;
constexpr int kAddressRow = 5;

// CommLog's line after each good reply, in the order of kSettingCommands.
constexpr const char* kSuccessTexts[kSettingCommands.size()] = {
    "\n\nFirmwareVersion successfully read!\n\n",
    "\n\nSerialNumber successfully read!\n\n",
    "\n\nIDN successfully read!\n\n",
    "\n\nFamily-ID successfully read!\n\n",
    "\n\nZeta Address successfully read!\n\n",
};

// The same preparation as at start-up, over however many rows the table has now, so that no
// value of an earlier run can be taken for one of this run.
void empty_settings_values() {
    int rows = 0;
    if (GetNumTableRows(SettingsPage, SettingsTable, rows) != 0) return;
    for (int row = 1; row <= rows; ++row) {
        SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), "");
        for (int column = 1; column <= 2; ++column) {
            SetTableCellAttribute(SettingsPage, SettingsTable, MakePoint(column, row),
                                  ATTR_CELL_JUSTIFY, VAL_CENTER_LEFT_JUSTIFIED);
        }
    }
}

// Programming starts from what the sensor holds: the IDN, family id and Zeta address read go
// into the programming inputs (the numbers as the hexadecimal digits the sensor sends), so
// that programming one of them with the others untouched writes nothing nobody chose.
void take_into_programming(int row, const char* reply) {
    note_setting(row, reply);
    if (row == kIdnRow) {
        SetCtrlVal(ProgrammingPage, IdnInput, reply);
        return;
    }
    if (row != kFamilyRow && row != kAddressRow) return;
    char* end = nullptr;
    const long value = std::strtol(reply, &end, 16);
    if (end == reply || *end != '\0' || value < 0) return;
    SetCtrlVal(ProgrammingPage, row == kFamilyRow ? FamilyInput : AddressInput,
               static_cast<int>(value));
}

}  // namespace

int ReadAllSettingsFromSensor(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    solvanti::link::LinkGuard link;
    DimmedWhileRunning dimmed(SettingsPage, ReadSettingsButton);

    empty_settings_values();
    show_busy("Read settings");
    // Painted in the pause before the first command, as every framed exchange begins with one.
    reset_log(CommPanel, CommLog, "Read all parameters from Solvanti:\n\n");
    const int port = read_com_port();

    bool failed = false;
    for (std::size_t i = 0; i < kSettingCommands.size(); ++i) {
        const char* command = kSettingCommands[i].command;
        const int row = static_cast<int>(i) + 1;
        const std::string sent = std::string("PC --> Sensor: ") + command + "\n";
        append_log(CommPanel, CommLog, sent.c_str());
        const FramedRun run = run_framed(port, command);
        const std::string misfits = misfit_lines(run.result.misfits, command);
        if (run.outcome == LineOutcome::kOk || run.outcome == LineOutcome::kRefused) {
            SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), reply_buffer);
            if (run.outcome == LineOutcome::kOk) take_into_programming(row, reply_buffer);
            // The reply's lines in one append: the box lays out and scrolls once, not per piece.
            append_log(CommPanel, CommLog,
                       (misfits + "Sensor --> PC:" + reply_buffer + kSuccessTexts[i]).c_str());
            continue;
        }
        SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), "Error!");
        forget_setting(row);
        // Silence is the tool's own finding: it must not read as if the sensor had said it.
        append_log(CommPanel, CommLog,
                   (misfits + failure_line(run.outcome, "Sensor --> PC: Error!\n\n")).c_str());
        failed = true;
        if (!stop_after(run.outcome, i == 0)) continue;
        // Nothing came for the first command (or the user cancelled): the others would only
        // wait the same way. Their rows fail as they would have, and the dialogue says that
        // they were never sent.
        std::vector<std::string> left_out;
        for (std::size_t j = i + 1; j < kSettingCommands.size(); ++j) {
            SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, static_cast<int>(j) + 1),
                            "Error!");
            forget_setting(static_cast<int>(j) + 1);
            left_out.emplace_back(kSettingCommands[j].command);
        }
        append_log(CommPanel, CommLog, not_sent_text(left_out).c_str());
        break;
    }
    show_result(!failed);
    return 0;
}
