#pragma once
// The Qt side of the UI services, for tests that drive real widgets (QTest clicks, typing)
// and for main. The layers above platform/ never include this header.
//
// Call on the UI thread only. Pointers stay valid until the panel is discarded.

class QWidget;

namespace solvanti::ui {

// The widget of a panel (its top-level window) or of a tab page; nullptr for a bad handle.
QWidget* PanelWidget(int panelOrPage);
// The widget of a control on a panel or page; nullptr when there is none. For a table this
// is a QTableView, for the graph a QChartView.
QWidget* ControlWidget(int panelOrPage, int control);
// Whether a control callback is running now (user input to panels is discarded meanwhile).
bool CallbackRunning();
// Undoes CloseCrossThreadCalls, for test binaries that run many tests in one process.
void ReopenCrossThreadCalls();

}  // namespace solvanti::ui
