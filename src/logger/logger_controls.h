#pragma once
// Controls and texts of the logger that only the logger addresses.

#include "panel/panel_choices.h"  // kNoLogFileText

// MeasurementPage: the button that opens the log file chooser.
constexpr int SelectLogFileButton = 25;

constexpr const char* kStartLoggingLabel = "Start Logging!";
constexpr const char* kStopLoggingLabel = "Stop Logging!";
constexpr const char* kLoggingStatusText = "Logging\nin progress!";
