#pragma once
// Controls and texts of the logger that only the logger addresses.

// MeasurementPage: the button that opens the log file chooser.
constexpr int SelectLogFileButton = 25;

// What LogFilePathDisplay shows until a file has been chosen (the panel file's text). The
// logger never writes it; a start that finds it runs without a file.
constexpr const char* kNoLogFileText = "no file selected";

constexpr const char* kStartLoggingLabel = "Start Logging!";
constexpr const char* kStopLoggingLabel = "Stop Logging!";
constexpr const char* kLoggingStatusText = "Logging\nin progress!";
