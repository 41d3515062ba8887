#pragma once
// Controls of the panel file that only the application shell addresses.

// MainPanel: the text beside ComPortSelector naming the device the port number stands for now.
constexpr int ComPortDeviceLabel = 6;

// MainPanel: the drop-down of the system's ports by name (item value: the COM number).
constexpr int PortPicker = 40;
// MainPanel: the list of what Find found (FindSensorButton: panel/panel_contract.h).
constexpr int FindResultTable = 42;
// MainPanel, hidden: the identity of the adapter the port number was chosen for, and its name
// for messages (kept in the panel state, so the number can follow the adapter).
constexpr int ComPortIdentity = 45;
constexpr int ComPortAdapterName = 46;

// CommPanel: the options and actions of the dialogue shown there.
constexpr int CommTimeStampsBox = 5;

// Keys of the per-user preferences (window places, options).
constexpr const char* kMainWindowPlace = "main";
constexpr const char* kCommWindowPlace = "communication";
constexpr const char* kTimeStampsPreference = "communication/timeStamps";
