/*
 * Looks up a description of the chosen port and shows it in the main panel.
 */
#include "app/com_port_label.h"

#include <string>

#include "app/app_controls.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "ui/ui.h"

void show_com_port_device() {
    const int port = chosen_com_port();
    // Zero leaves the label's previous text standing.
    if (port == 0) return;
    const std::string device = DescribeComPort(port);
    SetCtrlVal(MainPanel, ComPortDeviceLabel, device.c_str());
}
