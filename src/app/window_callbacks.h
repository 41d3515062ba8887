#pragma once
// Callbacks of the application window as a whole. Each acts on the commit event only, does
// nothing for every other event, and returns 0.

// Saves the main window's state and the places of both windows, closes the COM port the last
// operation used (0 if none ran) and ends the event loop with 0.
int quit_program(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);
// Shows the communication window when CommWindowToggle is on, hides it when off.
int check_communication_window_button(int panel, int control, int event, void* callbackData,
                                      int eventData1, int eventData2);
// Hides the communication window and turns CommWindowToggle off.
int hide_communication_panel(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);

// Title-bar close buttons (EVENT_CLOSE): the main window's quits as QuitButton does, the
// communication window's closes it as CommCloseButton does.
int main_panel_close_requested(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
int comm_panel_close_requested(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);

// A new run: the communication window is placed afresh when it is first shown.
void forget_communication_window_place();
