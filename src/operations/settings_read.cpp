// ReadAllSettingsFromSensor: the five identity and addressing settings into SettingsTable.
#include <string>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/zeta_exchange.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "platform/panel_contract.h"
#include "platform/ui.h"
#include "sensor/zeta_commands.h"

namespace {

using solvanti::sensor::kSettingCommands;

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

}  // namespace

int ReadAllSettingsFromSensor(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    solvanti::link::LinkGuard link;
    DimmedWhileRunning dimmed(SettingsPage, ReadSettingsButton);

    empty_settings_values();
    show_busy();
    reset_log(CommPanel, CommLog, "Read all parameters from Solvanti:\n\n");
    ProcessDrawEvents();
    const int port = read_com_port();

    bool failed = false;
    for (std::size_t i = 0; i < kSettingCommands.size(); ++i) {
        const char* command = kSettingCommands[i].command;
        const int row = static_cast<int>(i) + 1;
        const std::string sent = std::string("PC --> Sensor: ") + command + "\n";
        append_log(CommPanel, CommLog, sent.c_str());
        const LinkResult r = zeta_exchange(port, command, reply_buffer, kReplyBufferSize);
        const std::string misfits = misfit_lines(r.misfits, command);
        if (r.ok()) {
            SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), reply_buffer);
            // The reply's lines in one append: the box lays out and scrolls once, not per piece.
            append_log(CommPanel, CommLog,
                       (misfits + "Sensor --> PC:" + reply_buffer + kSuccessTexts[i]).c_str());
        } else {
            SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, row), "Error!");
            append_log(CommPanel, CommLog, (misfits + "Sensor --> PC: Error!\n\n").c_str());
            failed = true;
        }
    }
    show_result(!failed);
    return 0;
}
