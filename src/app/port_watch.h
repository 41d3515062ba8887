#pragma once
// The connection controls at the top of the main window: the port picker by name beside
// ComPortSelector, the adapter the number was chosen for (kept by identity in the panel state,
// so the number follows it after a re-plug), Find, and the protocol mode last seen.
//
// ComPortSelector stays the one int every operation reads (through chosen_com_port); everything
// here only sets it.

// After the panel state is restored: takes the remembered adapter (or, in a state without
// one, the adapter the restored number stands for now), moves the number to where that
// adapter is now, fills the picker and starts watching the system's ports (a look when the
// system says they may have changed, listed on a thread of its own, applied on the UI thread
// between operations).
void start_port_watch();

// Ends the watch; call after CloseCrossThreadCalls (a round waiting for the UI thread is then
// released at once). Start-up may start it again.
void stop_port_watch();

// Looks at the ports now, on the calling thread (the UI thread): the same as one round of the
// watch. Tests call it instead of waiting for the next round.
void refresh_port_watch();

// Before the panel state is saved: a number set from code since the last look (no event) is
// taken as chosen, so the state never pairs a number with another number's adapter.
void sync_port_choice();

// ComPortSelector's reaction (bound from code): the user chose this number, so it stands for
// the adapter there now; the picker selects its entry and the label names the device.
int com_port_selector_changed(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
// PortPicker's commit: sets ComPortSelector to the chosen entry's number, as above.
int port_picker_chosen(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
// FindResultTable's activation (Enter or a double-click on a row): chooses that row's port,
// as choosing it in PortPicker does.
int find_result_chosen(int panel, int control, int event, void* callbackData, int eventData1,
                       int eventData2);
// FindSensorButton's commit: probes every listed port (link/sensor_finder.h), fills
// FindResultTable with one row per port (port, mode or why none, serial number, adapter) and
// selects the port when exactly one sensor answered. The window stays painted meanwhile.
int find_sensor_on_ports(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
