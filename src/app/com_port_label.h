#pragma once
// The text beside ComPortSelector that names the device the selected number stands for, so a
// technician sees which adapter "COM 3" is before an operation uses it.

// Sets ComPortDeviceLabel from the value of ComPortSelector now.
void show_com_port_device();
