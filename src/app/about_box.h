#pragma once
// What the program says about itself: in Help > About and for --version.

const char* program_version();  // "0.1.0"
const char* program_licence();  // an SPDX name

// Commit (Help > About): program, version, what it is for, licence and the toolkit's version.
int show_about_box(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
