#pragma once
// Shared by the ui*.cpp files only: the registry of panels, pages and controls, the guard
// that tells code changes from user actions, callback dispatch and the cross-thread entry.
// Everything here is touched on the UI thread only, except Dispatcher.

#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace solvanti::ui {

enum class Kind {
    Command,
    Toggle,
    IntInput,
    DoubleInput,
    TextInput,
    TextIndicator,
    TextBox,
    Led,
    Table,
    Graph,
    Tab,
    Ring,
    Other
};
const char* KindName(Kind kind);

struct Control {
    QPointer<QWidget> widget;
    Kind kind = Kind::Other;
    std::string callbackName;  // as the panel file names it; "" for none
    CtrlCallbackPtr fileCallback = nullptr;
    CtrlCallbackPtr codeCallback = nullptr;
    void* codeData = nullptr;
};

struct PanelRecord {
    int handle = 0;
    int owner = 0;        // the panel a page belongs to (itself for a panel)
    int panelNumber = 0;  // panels only
    QPointer<QWidget> widget;
    std::vector<int> pages;  // panels only: every page handle, in a fixed order
    std::map<int, Control> controls;
    CtrlCallbackPtr closeCallback = nullptr;
    // Menu entries bound to a function by name (the panel file's `callback` of an action).
    std::vector<std::pair<std::string, QPointer<QObject>>> actionCallbacks;
};

// ---- registry (UI thread) ----
PanelRecord* FindPanel(int handle);
// The control, or nullptr; `error` gets kUiBadHandle or kUiBadControl.
Control* FindControl(int panel, int control, int& error);
std::map<int, std::unique_ptr<PanelRecord>>& Panels();
bool IsPanelWindow(const QWidget* window);

// ---- events ----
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

// ---- assistive technology ----
// Once, at start: the accessible forms of value displays and the status lamp.
void InstallAccessibility();
// Tells assistive technology that a value display now shows value.
void AnnounceValue(QWidget* display, const QString& value);

// ---- threads ----
bool AppReady();

class Dispatcher {
  public:
    static Dispatcher& instance();
    // Runs f on the UI thread while the caller waits. kUiShutDown once closed.
    int call(const std::function<int()>& f);
    // Queues f to run on the UI thread after the calls queued before it; does not wait.
    // Dropped once closed.
    void post(std::function<void()> f);
    // UI thread: runs every queued call.
    void drain();
    // UI thread: waits until a call is queued or the time has passed.
    void waitForWork(double timeout_s);
    void close();
    void reopen();
    // Installed by InitUserInterface: wakes the UI thread to drain.
    std::function<void()> wake;

  private:
    struct Task {
        const std::function<int()>* fn = nullptr;
        std::function<void()> posted;  // a post(): nobody waits for it
        int result = 0;
        enum State { Pending, Running, Done, Cancelled } state = Pending;
    };
    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool closed_ = false;
    bool wakePending_ = false;
};

// Runs f on the UI thread (directly when already there). f returns int.
template <typename F>
int OnUi(F&& f) {
    if (!AppReady()) return kUiNotInitialised;
    if (IsUiThread()) return f();
    std::function<int()> fn(std::forward<F>(f));
    return Dispatcher::instance().call(fn);
}

// ---- helpers shared by the value, table and state files ----
class TableView;
class GraphView;
class Led;
TableView* AsTable(Control* c);
QString FromUtf8(const char* text);

}  // namespace solvanti::ui
