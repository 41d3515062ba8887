#include "app/com_port_label.h"

#include <string>

#include "app/app_controls.h"
#include "platform/panel_contract.h"
#include "platform/serial.h"
#include "platform/ui.h"

void show_com_port_device() {
    int port = 0;
    if (GetCtrlVal(MainPanel, ComPortSelector, port) != 0) {
        return;
    }
    const std::string device = DescribeComPort(port);
    SetCtrlVal(MainPanel, ComPortDeviceLabel, device.c_str());
}

int com_port_selector_changed(int, int, int event, void*, int, int) {
    // Both events: the arrows and the wheel change the value without a commit on some styles,
    // and the label must never name another device than the number shown.
    if (event == EVENT_COMMIT || event == EVENT_VAL_CHANGED) {
        show_com_port_device();
    }
    return 0;
}
