#pragma once
// User-interface services: panels loaded from the panel file, control values and
// attributes, tables, the graph, pop-ups and the event loop.
//
// Contract shared by every function here:
// - Panels and tab pages are addressed by int handles (> 0); a tab page is used as a
//   panel of its own for the controls on it. Controls are addressed by their number on
//   their panel or page (the `control` property in the panel file).
// - Functions return 0 (or a handle or count >= 0) on success and one of the negative
//   kUi... codes on failure. A bad handle, control number, cell or value type is
//   reported, never a crash; outputs are left unchanged on failure.
// - Any thread may call. A call from another thread than the UI thread is carried out on
//   the UI thread while the caller waits. Once CloseCrossThreadCalls() has run, such calls
//   return kUiShutDown at once, so shutdown can never deadlock on a waiting caller.
// - Setting a value from code never raises an event; only the user's own actions do.
// - While a callback runs and blocks in Delay, a serial read or ProcessDrawEvents, the
//   windows repaint and calls from other threads are carried out, but user input is
//   discarded and no other callback runs; only the cancel gestures and the quit control
//   (SetCancelControl, SetQuitControl) stay in reach.

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

// ---- error codes ------------------------------------------------------------------
constexpr int kUiNotInitialised = -1;  // InitUserInterface has not run (or failed)
constexpr int kUiFileError = -2;       // the panel file cannot be read or parsed
constexpr int kUiPanelNotFound = -3;   // the panel file has no panel of that number
constexpr int kUiBadHandle = -4;       // no panel or page with that handle
constexpr int kUiBadControl = -5;      // no control of that number on the panel
constexpr int kUiWrongType = -6;       // the control does not hold a value of that type
constexpr int kUiBadCell = -7;         // cell, row or attribute out of range
constexpr int kUiShutDown = -8;        // cross-thread call refused: shutdown has begun

// ---- events -----------------------------------------------------------------------
constexpr int EVENT_COMMIT = 1;  // a button pressed, a value entered, a cell edit ended
constexpr int EVENT_VAL_CHANGED =
    2;                          // a value changed; for a table: event data 1 = row, 2 = column
constexpr int EVENT_CLOSE = 6;  // the user closed a panel's window (title-bar button)
// Enter or a double-click on a row of a table that is not being edited: event data 1 = row,
// 2 = column (both from 1).
constexpr int EVENT_ACTIVATED = 7;
// A click on a cell of a table: event data 1 = row, 2 = column (both from 1).
constexpr int EVENT_LEFT_CLICK = 3;

// A control callback: (panel, control, event, callback data, event data 1, event data 2).
using CtrlCallbackPtr = int (*)(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);

struct CallbackEntry {
    const char* name;
    CtrlCallbackPtr function;
};

// ---- run-time and event loop ------------------------------------------------------
// Creates the toolkit's application object. 0, or kUiNotInitialised when no display can
// be opened. argc and argv must outlive the run.
int InitUserInterface(int& argc, char** argv);
// The names that LoadPanel binds to functions. Call before LoadPanel; the entries must
// outlive every panel. A `callback` property naming no entry leaves the control unbound.
void RegisterCallbacks(std::span<const CallbackEntry> table);
// Names carried by controls of the loaded panels that RegisterCallbacks did not list,
// sorted, each once.
std::vector<std::string> UnboundCallbackNames();
// Dispatches events until QuitUserInterface; returns the code given to it.
int RunUserInterface();
int QuitUserInterface(int code);
// Paints pending changes now; user input stays undelivered (it is discarded while a
// callback runs).
int ProcessDrawEvents();
bool IsUiThread();
// Shutdown: from now on, calls from other threads return kUiShutDown at once, and calls
// already waiting are released with it.
void CloseCrossThreadCalls();
// Blocks the calling thread until done() is true. On the UI thread it keeps carrying out
// calls from other threads (and repainting) while it waits, so a thread that needs the UI
// to finish its work can still finish. done() is polled at least every poll_s.
void WaitWhileServicingCalls(const std::function<bool()>& done, double poll_s = 0.01);
// Runs f on the UI thread while the caller waits (at once when called there), so that the UI
// calls inside it are one cross-thread round trip together. f's result, or kUiShutDown (or
// kUiNotInitialised) when it could not run. Never call it while holding the link lock off the
// UI thread: the UI thread may be waiting for that lock.
int CallOnUiThread(const std::function<int()>& f);
// Runs f on the UI thread without waiting for it: at once when called there, else queued
// behind every call made before it from any thread. Dropped once CloseCrossThreadCalls() has
// run, and before InitUserInterface.
void PostToUiThread(std::function<void()> f);
// Runs f on the UI thread once the contents of the tab page (or panel) are built: at once when
// they are, else when the page is first shown or one of its controls first addressed, right
// after its values are in. For work that only the page's own controls need (a curve drawn from
// its table), which the start of the program then does not wait for.
int CallWhenPageBuilt(int panelOrPage, std::function<void()> f);
// The control that cancels the running operation (the one the UI thread runs while it holds
// the link lock): dimmed except while one runs. A commit on it, or Escape in a panel window
// while a callback runs, ends the operation's waits at once (platform/wait_hook.h).
int SetCancelControl(int panel, int control);
// While a callback runs, a commit on this control, or closing the window it is on, cancels
// the running operation; the control is committed once that callback has returned.
int SetQuitControl(int panel, int control);
// For blocking waits of other platform services (Delay, serial reads) on the UI thread:
// repaint and carry out cross-thread calls, deliver no user input. Cheap; a no-op when
// called on another thread or before InitUserInterface.
void ServiceUiWhileBlocked();

// ---- panels -----------------------------------------------------------------------
// Loads panel `panelNumber` (the `panel` property) from the panel file. A relative name is
// looked for beside the executable, then in the installed data directory (or in the
// directory set by SetPanelFileDirectory). parent must be 0. Handle > 0, or a negative code.
int LoadPanel(int parent, const char* panelFile, int panelNumber);
// Overrides where relative panel file names are looked for ("" restores the default).
void SetPanelFileDirectory(const std::string& directory);
int GetPanelHandleFromTabPage(int panel, int tabControl, int pageIndex, int& pageHandle);
int DisplayPanel(int panel);
int HidePanel(int panel);
int DiscardPanel(int panel);
// 1 when the panel's window is shown, else 0.
int GetPanelVisible(int panel, int& visible);
// Called as (panel, 0, EVENT_CLOSE, nullptr, 0, 0) when the user closes the panel's window
// from its title bar; the window itself stays as it is, the callback decides.
int SetPanelCloseCallback(int panel, CtrlCallbackPtr callback);
// Binds a callback to a control from code (in addition to what the panel file binds), for
// controls whose reactions belong to the program rather than to the layout. callbackData is
// passed to it. nullptr removes it.
int InstallCtrlCallback(int panel, int control, CtrlCallbackPtr callback, void* callbackData);
// Whether the panel or page holds a control of that number.
bool ControlExists(int panel, int control);

// ---- window places and preferences ---------------------------------------------------
// Per user, in a file of their own beside the panel state (PreferencesPath). A panel's place
// is its window's size and position under a key of the caller's choosing.
std::string PreferencesPath();
// Gives the window the place saved under key: 1 when one was saved (a place on a screen that
// is gone is moved onto one that is here); 0 when none was, or when it was saved on a screen
// of quite another width, and the window keeps its size as far as this screen has room for
// it; or a negative code.
int RecallPanelPlacement(int panel, const char* key);
// Saves the window's place under key; a window never shown in this run saves nothing.
int SavePanelPlacement(int panel, const char* key);
// Moves (and if need be shrinks) the window beside or below anchorPanel's window, wholly on
// the screen that holds the anchor; see PlaceBeside in ui_placement.h for the rules. With
// keepIfFree, a window that already lies wholly on that screen without covering the anchor
// stays where it is.
int PlacePanelBeside(int panel, int anchorPanel, int keepIfFree);
// A whole number kept under key: 0, or kUiBadCell when none is kept.
int GetPreference(const char* key, int& value);
int SetPreference(const char* key, int value);

// ---- panel state ------------------------------------------------------------------
// Writes the values of every control of the panel and of its tab pages (text boxes,
// inputs, indicators, toggles, table texts and cell colours; not tables marked as data
// in the panel file, such as the logger's). The file is replaced atomically.
int SavePanelState(int panel, const char* path, int stateIndex);
// Restores what SavePanelState wrote, also a file saved by an older build: control by control,
// leaving out values of controls that are gone or that no longer fit (tables whole or not at
// all). A missing, damaged or foreign file restores nothing and changes nothing. Never writes
// the file. Raises no events.
int RecallPanelState(int panel, const char* path, int stateIndex);
// Full path of a panel-state file of that name in the per-user configuration directory.
std::string PanelStatePath(const char* fileName);

// ---- values -----------------------------------------------------------------------
int GetCtrlVal(int panel, int control, int& value);
int GetCtrlVal(int panel, int control, double& value);
int GetCtrlVal(int panel, int control, std::string& value);
// Numeric inputs take the value within their range; a text box appends the text to its
// content, every other text control replaces it.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const char* value);
// Replaces the whole content of a text box.
int ResetTextBox(int panel, int control, const char* text);

// ---- attributes -------------------------------------------------------------------
constexpr int ATTR_DIMMED = 1;            // int: 1 dimmed (not usable), 0 usable
constexpr int ATTR_LABEL_TEXT = 2;        // text: a button's label
constexpr int ATTR_ON_COLOR = 3;          // int 0xRRGGBB: the colour an LED shows
constexpr int ATTR_TEXT_BGCOLOR = 4;      // int 0xRRGGBB: a table cell's background
constexpr int ATTR_CELL_JUSTIFY = 5;      // int VAL_..._JUSTIFIED: a table cell's alignment
constexpr int ATTR_MAX_ENTRY_LENGTH = 6;  // int: longest text a text input takes (-1: any)

constexpr int VAL_TOP_LEFT_JUSTIFIED = 0;
constexpr int VAL_CENTER_LEFT_JUSTIFIED = 1;
constexpr int VAL_CENTER_CENTER_JUSTIFIED = 2;
constexpr int VAL_CENTER_RIGHT_JUSTIFIED = 3;

int SetCtrlAttribute(int panel, int control, int attribute, int value);
int SetCtrlAttribute(int panel, int control, int attribute, const char* value);
int GetCtrlAttribute(int panel, int control, int attribute, int& value);
int GetCtrlAttribute(int panel, int control, int attribute, std::string& value);

// ---- tables -----------------------------------------------------------------------
// Cells are addressed by column (x) and row (y), both from 1.
struct Point {
    int x;
    int y;
};
inline Point MakePoint(int column, int row) {
    return Point{column, row};
}

int GetNumTableRows(int panel, int control, int& rows);
// Inserts `count` empty text rows before row `index`; index -1 appends at the end.
int InsertTableRows(int panel, int control, int index, int count);
// Deletes `count` rows from row `index` on; count -1 deletes every row from `index` on.
int DeleteTableRows(int panel, int control, int index, int count);
int GetTableCellVal(int panel, int control, Point cell, std::string& text);
int SetTableCellVal(int panel, int control, Point cell, const char* text);
// Sets the texts of a block of cells in one call: `texts` row by row, `columns` to a row,
// the block's top left cell at `first`. The same as SetTableCellVal on each cell, with one
// repaint of the block instead of one per cell. kUiBadCell, and no cell changed, when the
// block does not fit the table or the texts do not fill whole rows.
int SetTableCellTexts(int panel, int control, Point first, int columns,
                      std::span<const std::string> texts);
int GetTableCellAttribute(int panel, int control, Point cell, int attribute, int& value);
int SetTableCellAttribute(int panel, int control, Point cell, int attribute, int value);
// Makes the cell the current one and scrolls it into view.
int SetActiveTableCell(int panel, int control, Point cell);
// Appends one row with these texts and this alignment in one call (the logger's path).
int AppendTableRow(int panel, int control, std::span<const std::string> texts, int justify);

// ---- lists (drop-downs) ------------------------------------------------------------
// Items carry a label and an int value and are built at run time (a list is not part of the
// panel state). Index from 0; -1: no item is current. The user choosing an item raises a
// commit; setting the index from code raises nothing.
int ClearListCtrl(int panel, int control);
// Inserts before `index`; -1 appends.
int InsertListItem(int panel, int control, int index, const char* label, int value);
int GetNumListItems(int panel, int control, int& count);
int GetCtrlIndex(int panel, int control, int& index);
int SetCtrlIndex(int panel, int control, int index);
int GetValueFromIndex(int panel, int control, int index, int& value);
int GetLabelFromIndex(int panel, int control, int index, std::string& label);

// ---- graph ------------------------------------------------------------------------
constexpr int VAL_DOUBLE = 4;     // element type of PlotXY arrays (the only one supported)
constexpr int VAL_THIN_LINE = 0;  // plot style
constexpr int VAL_NO_POINT = 0;   // point style
constexpr int VAL_EMPTY_SQUARE = 1;
constexpr int VAL_SOLID = 0;  // line style
constexpr int VAL_XAXIS = 0;
constexpr int VAL_LEFT_YAXIS = 1;
constexpr int VAL_MANUAL = 0;
constexpr int VAL_AUTOSCALE = 1;
constexpr int VAL_IMMEDIATE_DRAW = 1;

// Draws one plot through the points in the given order; returns its handle (> 0).
int PlotXY(int panel, int control, const double* x, const double* y, int numPoints, int xType,
           int yType, int plotStyle, int pointStyle, int lineStyle, int pointFrequency, int color);
// plot -1 removes every plot.
int DeleteGraphPlot(int panel, int control, int plot, int refresh);
// Removes every plot and draws this one in their place: what DeleteGraphPlot(-1) followed by
// PlotXY with the same arguments leaves, in one call that redraws a single plot in place.
// Returns the new plot's handle (> 0); on an error (as PlotXY's) the plots stay as they were.
int ReplaceGraphPlots(int panel, int control, const double* x, const double* y, int numPoints,
                      int xType, int yType, int plotStyle, int pointStyle, int lineStyle,
                      int pointFrequency, int color);
int SetAxisScalingMode(int panel, int control, int axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, int axis, int& mode, double& min, double& max);
struct PlotInfo {
    std::vector<std::pair<double, double>> points;
    int color = 0;
};
// What the graph shows now, plot by plot (for tests and assistive tools).
int GetGraphPlots(int panel, int control, std::vector<PlotInfo>& plots);

// ---- pop-ups ----------------------------------------------------------------------
constexpr int VAL_OK_BUTTON = 0;    // file pop-up: plain selection
constexpr int VAL_SAVE_BUTTON = 1;  // file pop-up: save (a new name may be typed)
constexpr int VAL_LOAD_BUTTON = 2;  // file pop-up: load (an existing file)
// File pop-up: a file to write into that is not replaced (the log, which is appended to): the
// dialog says "Save" but does not ask whether an existing file may be overwritten.
constexpr int VAL_WRITE_INTO_BUTTON = 3;
constexpr int VAL_NO_FILE_SELECTED = 0;
constexpr int VAL_EXISTING_FILE_SELECTED = 1;
constexpr int VAL_NEW_FILE_SELECTED = 2;

// A modal message with one OK button over the window the user works in, with the standard
// icon of its title ("Error..." the error icon, "Warning..." the warning icon, else the
// information icon); returns when the user has closed it.
int MessagePopup(const char* title, const char* message);
// The same, with a detail shown below the message (for a file: its path and the system's
// reason). An empty detail shows the message alone.
int MessagePopupWithDetail(const char* title, const char* message, const char* detail);
// A modal file chooser over the window the user works in. Returns VAL_NO_FILE_SELECTED when
// cancelled (path unchanged), VAL_EXISTING_FILE_SELECTED or VAL_NEW_FILE_SELECTED with the
// full path, or a negative code.
// - filterList: patterns ("*.csv;*.txt") or described filters separated by ";;"
//   ("Calibration curve (*.txt)"); "All files (*)" is always offered after them.
// - defaultFilePattern "*.ext": ext is added to a name typed without an extension.
// - directory "": the folder of the last file chosen with this defaultFilePattern (in any run),
//   else the user's documents.
int FileSelectPopup(const char* directory, const char* defaultFilePattern, const char* filterList,
                    const char* title, int buttonKind, int restrictDirectory, int restrictExtension,
                    int allowCancel, int allowMakeDirectory, std::string& path);

// A modal question with Yes and No (No is the default); 1 for Yes, 0 for No.
int ConfirmPopup(const char* title, const char* message);
// A modal list to choose one line from (OK, Cancel); the chosen index from 0, or -1 when
// cancelled or the list is empty.
int ListSelectPopup(const char* title, const char* message, const std::vector<std::string>& items);
// The same list with buttons of its own in place of OK (`buttons`, "Load", "Restore"; the first
// is the default, which Enter and a double click take) beside Cancel: the chosen index from 0
// with the index of the button pressed in `button`, or -1 when cancelled or the list is empty.
int ListActionPopup(const char* title, const char* message, const std::vector<std::string>& items,
                    const std::vector<std::string>& buttons, int& button);

// A modal question with one line of text to type; 1 with the text on OK, 0 when cancelled
// (text unchanged). `text` is also the text shown at first.
int PromptPopup(const char* title, const char* message, std::string& text);
// Told, on the UI thread, when a modal pop-up of the functions above starts to wait for the
// user (true) and when it has its answer (false), also when a responder answers it; the
// progress window does not count (it waits for nobody). nullptr: nobody is told. The
// application uses it to keep its status from saying that something runs while it waits.
void SetPopupWaitObserver(void (*observer)(bool waiting));
// Says what is wrong with a typed text, or "" when it may be taken.
using PromptCheck = std::function<std::string(const std::string& text)>;
// PromptPopup that takes only a text `check` passes: while the typed text fails it, OK is
// unavailable and the reason shows below the line. An answer of a popup responder that fails
// it is given back to the responder with the reason below the message, as the user would see
// it (at most 20 times; then, and when the responder cancels, 0).
int PromptPopup(const char* title, const char* message, std::string& text,
                const PromptCheck& check);
// A progress window with a Cancel button for work a callback does in steps (it stays above the
// main window and takes the user's input while the callback runs). Handle > 0.
int OpenProgressPopup(const char* title, int steps);
// Shows `done` of the steps and the text, and lets a press of Cancel through. 1 once Cancel was
// pressed (or the window closed), else 0.
int UpdateProgressPopup(int handle, int done, const char* text);
int CloseProgressPopup(int handle);
// The program's About box over the window the user works in, with the application's icon.
// A responder's `message` answers it.
int AboutPopup(const char* title, const char* text);
// "Qt 6.4.2": the toolkit this program runs on, for the About box.
std::string ToolkitVersion();

// Test seam: while set, pop-ups are answered by these functions instead of a person.
struct FileSelectRequest {
    std::string directory, defaultFilePattern, filterList, title;
    int buttonKind, restrictDirectory, restrictExtension, allowCancel, allowMakeDirectory;
};
struct PopupResponder {
    std::function<void(const std::string& title, const std::string& message)> message;
    // Answers MessagePopupWithDetail when set; otherwise `message` does, without the detail.
    std::function<void(const std::string& title, const std::string& message,
                       const std::string& detail)>
        messageWithDetail;
    std::function<int(const FileSelectRequest& request, std::string& path)> fileSelect;
    // Unset: a question is answered No, a list is cancelled.
    std::function<int(const std::string& title, const std::string& message)> confirm;
    std::function<int(const std::string& title, const std::vector<std::string>& items)> listSelect;
    // Answers ListActionPopup, the button pressed in `button`; unset: listSelect does, with
    // the first button.
    std::function<int(const std::string& title, const std::vector<std::string>& items,
                      const std::vector<std::string>& buttons, int& button)>
        listAction;
    // Unset: cancelled.
    std::function<int(const std::string& title, const std::string& message, std::string& text)>
        prompt;
    // Called by every UpdateProgressPopup; returning 1 presses Cancel. Unset: never cancelled.
    std::function<int(int done, int steps, const std::string& text)> progress;
};
// nullptr restores the real dialogs. While set, pop-ups are answered on the calling thread,
// also before InitUserInterface.
void SetPopupResponder(const PopupResponder* responder);
