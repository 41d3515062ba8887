#pragma once
// The text beside ComPortSelector that names the device the selected number stands for, so a
// technician sees which adapter "COM 3" is before an operation uses it.

// Sets ComPortDeviceLabel from the value of ComPortSelector now.
void show_com_port_device();
// Control callback for ComPortSelector (bound from code): refreshes the label on a commit or a
// value change. Returns 0.
int com_port_selector_changed(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
