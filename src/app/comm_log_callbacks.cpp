/*
 * Handles the communication window's save, clear and time-stamp controls, and restores the saved
 * options. The callbacks act only on a commit event and return 0 even when saving fails, which the
 * user learns from a popup. Options are stored as soon as they change, and recall_comm_log_options
 * puts them back into the controls.
 */
#include "app/comm_log_callbacks.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <string>

#include "app/app_controls.h"
#include "operations/confirm_write.h"
#include "panel/panel_contract.h"
#include "platform/files.h"
#include "ui/ui.h"

int save_communication_log(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    const int chosen =
        FileSelectPopup("", "*.txt", "Communication log (*.txt)", "Save the communication log",
                        VAL_SAVE_BUTTON, 0, 0, 1, 1, path);
    // Any other result, such as a cancelled dialogue, ends here without writing.
    if (chosen != VAL_EXISTING_FILE_SELECTED && chosen != VAL_NEW_FILE_SELECTED) return 0;
    std::string text;
    GetCtrlVal(CommPanel, CommLog, text);
    std::string history;
    GetCtrlVal(CommPanel, CommHistory, history);
    if (!history.empty()) {
        // Adds a line break only if the log lacks one, so a single blank line precedes the
        // heading.
        text += std::string(text.empty() || text.back() == '\n' ? "" : "\n") +
                "\n---- History since the program started ----\n" + history;
        if (text.back() != '\n') text += '\n';
    }
    if (SaveFileAtomically(path, text) != 0) {
        const std::string detail = "File: " + path + "\nReason: " + LastFileError();
        MessagePopupWithDetail("Error", "The communication log could not be saved.",
                               detail.c_str());
    }
    return 0;
}

int clear_communication_log(int, int, int event, void*, int, int) {
    // Leaves CommHistory alone, so a later save still includes the history.
    if (event == EVENT_COMMIT) ResetTextBox(CommPanel, CommLog, "");
    return 0;
}

int comm_log_time_stamps_changed(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int on = 0;
    GetCtrlVal(CommPanel, CommTimeStampsBox, on);
    SetPreference(kTimeStampsPreference, on);
    return 0;
}

void recall_comm_log_options() {
    int on = 0;
    // If no value can be read, the box keeps its present state.
    if (GetPreference(kTimeStampsPreference, on) == 0) SetCtrlVal(CommPanel, CommTimeStampsBox, on);
    // A preference, not panel state: it is the user's way of working, on by default.
    // Found among the top-level windows: asking the panel for its widget would build every
    // page before it is shown.
    QAction* ask = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (ask == nullptr) ask = top->findChild<QAction*>("AskBeforeProgrammingAction");
    }
    if (ask == nullptr) return;
    // Set before connecting, so restoring the state does not write the preference back.
    ask->setChecked(ask_before_programming());
    QObject::connect(ask, &QAction::toggled, ask, [](bool checked) {
        SetPreference(kAskBeforeProgrammingKey, checked ? 1 : 0);
    });
}
