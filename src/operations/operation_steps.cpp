#include "operations/operation_steps.h"

#include <cassert>
#include <string>

#include "link/link_state.h"
#include "link/modbus_dump.h"
#include "link/port_hold.h"
#include "link/protocol_mode.h"
#include "link/zeta_reply.h"
#include "operations/exchange_report.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

void show_busy(const char* operation) {
    begin_operation_report(operation);
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, kColourBusy);
    SetCtrlVal(MainPanel, StatusText, kBusyText);
    begin_protocol_watch();
    SetCtrlVal(MainPanel, ModeHintText, "");
}

void show_protocol_mode() {
    const int port = chosen_com_port();
    if (port == 0) return;
    SetCtrlVal(MainPanel, ProtocolModeDisplay, protocol_mode_name(last_seen_protocol_mode(port)));
}

void show_result(bool ok) {
    SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, ok ? kColourOk : kColourError);
    SetCtrlVal(MainPanel, StatusText, ok ? "OK!" : "Error!");
    show_protocol_mode();
    // StatusText keeps its one word; the reason a technician can act on goes beside it.
    SetCtrlVal(MainPanel, ModeHintText, ok ? "" : protocol_mismatch_hint(current_com_port).c_str());
    end_operation_report(ok);
}

void status_waits_for_user(bool waiting) {
    // Pop-ups can stand on one another (a question asked from within a message's callback):
    // the outermost one decides, and the status comes back when the last one is answered.
    static int depth = 0;
    static bool was_busy = false;
    if (MainPanel == 0) return;
    if (waiting) {
        if (depth++ > 0) return;
        std::string text;
        GetCtrlVal(MainPanel, StatusText, text);
        was_busy = text == kBusyText;
        if (was_busy) SetCtrlVal(MainPanel, StatusText, "");
        report_waiting_for_user(true);
        return;
    }
    if (depth == 0 || --depth > 0) return;
    if (was_busy) SetCtrlVal(MainPanel, StatusText, kBusyText);
    was_busy = false;
    report_waiting_for_user(false);
}

void reset_log(int panel, int log, const char* title) {
    ResetTextBox(panel, log, title);
}

void append_log(int panel, int log, const char* text) {
    SetCtrlVal(panel, log, text);
}

std::string misfit_lines(const std::vector<std::string>& misfits, const char* command) {
    std::string lines;
    for (const std::string& reply : misfits) {
        lines += "Sensor --> PC:" + reply + "\n(no answer to " + command + ": " +
                 reply_shape_text(zeta_reply_shape(command)) + " expected)\n";
    }
    return lines;
}

int read_com_port() {
    // Every operation reads its port first; an operation runs to its end on the UI thread
    // (the logger's tick, on its timer thread, reads the port through its own steps).
    assert(IsUiThread() && "a sensor operation runs on the UI thread");
    const int port = chosen_com_port();
    use_com_port(port);
    return port;
}

DimmedWhileRunning::DimmedWhileRunning(int panel, int control) : panel_(panel), control_(control) {
    SetCtrlAttribute(panel_, control_, ATTR_DIMMED, 1);
}

DimmedWhileRunning::~DimmedWhileRunning() {
    SetCtrlAttribute(panel_, control_, ATTR_DIMMED, 0);
}

ModbusDumpInLog::ModbusDumpInLog()
    : observer_id_(add_modbus_dump_observer([](const char* line) {
          if (ModbusPage != 0) SetCtrlVal(ModbusPage, ModbusLog, line);
      })) {}

ModbusDumpInLog::~ModbusDumpInLog() {
    remove_modbus_dump_observer(observer_id_);
}
