#pragma once
// Controls of the panel file that only the application shell addresses.

// MainPanel: the text beside ComPortSelector naming the device the port number stands for now.
constexpr int ComPortDeviceLabel = 6;
