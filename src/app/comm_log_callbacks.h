#pragma once
// Callbacks of the communication window's own controls: saving and emptying the dialogue
// shown there, and its time-stamp option. Each returns 0.

// Commit: asks for a file (last folder used, else the documents; ".txt" added to a bare name)
// and writes the dialogue into it as shown, followed by the history since the program started
// (after a line "---- History since the program started ----"). A file that cannot be written is
// named in an error pop-up with the system's reason; the dialogue stays as it is.
int save_communication_log(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
// Commit: empties the dialogue.
int clear_communication_log(int panel, int control, int event, void* callbackData, int eventData1,
                            int eventData2);
// Commit: keeps the time-stamp option for the next run (the box itself decides at once).
int comm_log_time_stamps_changed(int panel, int control, int event, void* callbackData,
                                 int eventData1, int eventData2);

// Start-up: the time-stamp option as the user left it, and the File menu's "Ask before
// programming" showing the preference and keeping what the user chooses there.
void recall_comm_log_options();
