#pragma once
// What the technician chose in the window for the operations to work with: the COM port number
// (ComPortSelector) and the log file (LogFilePathDisplay). The controls show the choice and keep
// it in the panel state; this is the one place that reads them back. An operation reads its port
// once, when it starts, and uses that number to its end; the logger reads its file once, when
// logging starts.

#include <string>

// What LogFilePathDisplay shows until a file has been chosen (the panel file's text). A start
// of logging that finds it runs without a file.
constexpr const char* kNoLogFileText = "no file selected";

// The port number chosen now; 0 when it cannot be read (the window is going away). From any
// thread: off the UI thread it is one cross-thread call.
int chosen_com_port();

// The log file chosen now; "" while none is (the control shows kNoLogFileText, exactly: any
// other spelling is a file name).
std::string chosen_log_file();
// Shows a newly chosen log file; a running log keeps the file it opened at its start.
void choose_log_file(const std::string& path);
