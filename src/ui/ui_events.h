#pragma once
// Events: the commits and value changes that widgets raise, the callbacks they run, and the
// gate that keeps user input away from the panels while a callback runs. UI thread only.

#include "ui/ui.h"

class QObject;
class QWidget;

namespace solvanti::ui {

struct PanelRecord;

// True while our own code changes a widget, so its signals are not taken for the user's.
extern int g_codeChange;
struct CodeChange {
    CodeChange() { ++g_codeChange; }
    ~CodeChange() { --g_codeChange; }
    CodeChange(const CodeChange&) = delete;
    CodeChange& operator=(const CodeChange&) = delete;
};

// Calls the callbacks of a control (control 0: the panel's close callback), unless another
// callback is running: then the event is dropped, so no callback runs inside another.
void Fire(int panel, int control, int event, int eventData1, int eventData2);
int BusyDepth();
// Calls one function as a callback of the panel (control 0), under the same rule as Fire.
void FireCallback(int panel, CtrlCallbackPtr callback, int event);
// Pop-ups opened by our services (their input must pass while a callback is busy).
struct PopupScope {
    PopupScope();
    ~PopupScope();
};
// The window a pop-up belongs to: the panel the user works in, else the first one shown.
// Parented to it, the pop-up opens over it (not in the middle of the screen) and stays with it.
QWidget* OwnerWindow();
// Whether a PopupResponder answers the pop-ups now (SetPopupResponder): the application's own
// dialogs are then answered by their own seams, not shown.
bool PopupsAnswered();

struct Control;
// Wires a control's signals to its callbacks; the registry calls it for each control as the
// control is registered (RegisterPanel's ControlWiring).
void WireControl(int scope, int number, Control& control);
// Wires a registered panel's window (the title bar's close, Escape where the panel asks for
// it, the menu entries) to the callbacks.
void WirePanel(PanelRecord& panel);

// The controls that stay in reach while a callback runs: the cancel control ends the
// operation, the quit control cancels it and quits once the callback has returned.
void SetCancelRef(int panel, int control);
void SetQuitRef(int panel, int control);
// The control that SetCancelRef named (panel 0 for none).
void CancelRef(int& panel, int& control);

// The filter that holds user input off the panels while a callback runs, for the
// application object.
QObject* NewInputGate(QObject* parent);

}  // namespace solvanti::ui
