#include "app/window_callbacks.h"

#include "app/app_controls.h"
#include "app/port_watch.h"
#include "app/state_file.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/port_hold.h"
#include "logger/logger_state.h"
#include "operations/confirm_write.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "ui/ui.h"

namespace {
bool g_comm_window_placed = false;
}  // namespace

void forget_communication_window_place() {
    g_comm_window_placed = false;
}

int quit_program(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    // Quitting ends the log the user started: asked like a write, so that a stray Quit does
    // not end a measurement series.
    if (logging_active != 0 &&
        !confirm_write("Logging is running: stop logging and quit?", "Quit while logging?")) {
        return 0;
    }
    // Neither result is examined: a state that cannot be written must not keep the user from
    // quitting, and the port need not be open.
    sync_port_choice();
    SavePanelState(MainPanel, PanelStatePath(kPanelStateFileName).c_str(), kPanelStateIndex);
    SavePanelPlacement(MainPanel, kMainWindowPlace);
    SavePanelPlacement(CommPanel, kCommWindowPlace);
    CloseCom(current_com_port);
    {
        // The port's lock goes with the window, not at the end of the process's clean-up.
        solvanti::link::LinkGuard guard;
        release_com_port();
    }
    QuitUserInterface(0);
    return 0;
}

int check_communication_window_button(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    int shown = 0;
    GetCtrlVal(MainPanel, CommWindowToggle, shown);
    if (shown == 1) {
        // The first time in a run: where the user left it, if that is still on the main
        // window's screen and leaves the main window free; otherwise beside or below it.
        // Later it opens where it was last.
        if (!g_comm_window_placed) {
            g_comm_window_placed = true;
            const bool recalled = RecallPanelPlacement(CommPanel, kCommWindowPlace) == 1;
            PlacePanelBeside(CommPanel, MainPanel, recalled ? 1 : 0);
        }
        DisplayPanel(CommPanel);
    } else {
        HidePanel(CommPanel);
    }
    return 0;
}

int hide_communication_panel(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) {
        return 0;
    }
    HidePanel(CommPanel);
    SetCtrlVal(MainPanel, CommWindowToggle, 0);
    return 0;
}

int main_panel_close_requested(int panel, int, int event, void*, int, int) {
    if (event == EVENT_CLOSE) {
        quit_program(panel, 0, EVENT_COMMIT, nullptr, 0, 0);
    }
    return 0;
}

int comm_panel_close_requested(int panel, int, int event, void*, int, int) {
    if (event == EVENT_CLOSE) {
        hide_communication_panel(panel, 0, EVENT_COMMIT, nullptr, 0, 0);
    }
    return 0;
}
