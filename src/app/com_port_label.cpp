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
