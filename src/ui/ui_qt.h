#pragma once
// The Qt side of the UI services, for tests that drive real widgets (QTest clicks, typing)
// and for main. The layers above the UI services never include this header (but for the
// application's panel, whose widgets are Qt widgets themselves).
//
// Call on the UI thread only. Pointers stay valid until the panel is discarded.

class QWidget;

namespace solvanti::ui {

// The widget of a panel (its top-level window) or of a tab page, with every page of the panel
// built; nullptr for a bad handle.
QWidget* PanelWidget(int panelOrPage);
// The widget of a control on a panel or page; nullptr when there is none. For a table this
// is a QTableView, for the graph a QChartView.
QWidget* ControlWidget(int panelOrPage, int control);
// Whether a control callback is running now (user input to panels is discarded meanwhile).
bool CallbackRunning();
// Builds every tab page not built yet, for tests that walk the widget trees themselves. A page
// is otherwise built when first shown or when one of its controls is first addressed.
void BuildAllPages();
// Off: panel files loaded from now on build every page with its panel (to compare the two).
void SetLazyPages(bool lazy);
// Undoes CloseCrossThreadCalls, for test binaries that run many tests in one process.
void ReopenCrossThreadCalls();
// The session bus connected on a thread of its own while a panel file loads (once a run), and
// the wait for it at the load's end (ui_runtime.cpp).
void ConnectSessionBusAside();
void AwaitSessionBus();

}  // namespace solvanti::ui
