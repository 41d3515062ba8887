/*
 * Passes each choice straight to or from its control, with no copy kept here.
 */
#include "panel/panel_choices.h"

#include "panel/panel_contract.h"
#include "ui/ui.h"

int chosen_com_port() {
    int port = 0;
    if (GetCtrlVal(MainPanel, ComPortSelector, port) != 0) return 0;
    return port;
}

std::string chosen_log_file() {
    std::string path;
    GetCtrlVal(MeasurementPage, LogFilePathDisplay, path);
    // The placeholder text becomes "", so callers can test for no file with empty().
    return path == kNoLogFileText ? std::string() : path;
}

void choose_log_file(const std::string& path) {
    SetCtrlVal(MeasurementPage, LogFilePathDisplay, path.c_str());
}
