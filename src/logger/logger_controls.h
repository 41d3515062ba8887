#pragma once
// Controls and texts of the logger that only the logger addresses.

#include "panel/panel_choices.h"  // kNoLogFileText

// MeasurementPage: the button that opens the log file chooser.
constexpr int SelectLogFileButton = 25;
// MeasurementPage: which protocol the logger reads the sensor in. Ring: 0 "Zeta" (framed, as
// always), 1 "Modbus" (the slave in ModbusAddressInput, one request of registers 0 to 3).
constexpr int LoggerProtocolSelector = 65;

constexpr const char* kStartLoggingLabel = "Start Logging!";
constexpr const char* kStopLoggingLabel = "Stop Logging!";
constexpr const char* kLoggingStatusText = "Logging\nin progress!";
