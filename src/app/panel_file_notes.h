#pragma once
// What the toolkit's panel-file reader says about the file (parse errors with line and
// column), held back from standard error so that start-up can name the problem in its own
// single line. main feeds the messages; start-up takes them.

#include <string>

// Keeps one message of the reader. Any thread.
void note_panel_file_message(const char* text);
// Every message kept since the last call, joined by "; ", and forgets them.
std::string take_panel_file_notes();
