// The run-time: the application object, the event loop, the gate that keeps user input
// away from our panels while a callback runs, and callback dispatch.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QThread>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__linux__)
#include <dlfcn.h>
#endif

#include "platform/ui_internal.h"
#include "platform/ui_qt.h"
#include "platform/wait_hook.h"

namespace solvanti::ui {

// Starts the Qt application, runs and ends its event loop, and dispatches panel and control
// callbacks. InitUserInterface must succeed before RunUserInterface will enter the loop. Fire
// raises g_busy for the length of a callback; meanwhile further events are dropped there and
// InputGate swallows user input to panels. Work from other threads waits in the Dispatcher, whose
// wake hook posts a DrainEvent to the UI thread. Code that blocks the UI thread keeps windows
// painted and that work moving through PaintAndServe.
int g_codeChange = 0;

namespace {

int g_busy = 0;
int g_popups = 0;
// Holds a quit that came before the loop was running; RunUserInterface then returns its code at
// once instead of entering the loop.
bool g_quitRequested = false;
int g_quitCode = 0;
int g_loopDepth = 0;

// ---- is there a display? ----
// QApplication aborts the process when its platform plugin cannot start, so we check
// before creating it that the chosen plugin exists and, for the display servers, that a
// display answers.
bool PluginFileExists(const std::string& name) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    // One pattern for each system's library naming: "xcb" is looked for as libqxcb.so, qxcb.dll
    // and libqxcb.dylib.
    for (const QString& pattern :
         {QStringLiteral("libq%1.so"), QStringLiteral("q%1.dll"), QStringLiteral("libq%1.dylib")}) {
        if (QFileInfo::exists(dir + "/" + pattern.arg(QString::fromStdString(name)))) return true;
    }
    return false;
}

bool XDisplayAnswers() {
#if defined(__linux__)
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    // The library is loaded by name at run time, so the program needs no link to it and a machine
    // without it just counts as having no X display.
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    bool ok = false;
    if (connect && hasError && disconnect) {
        void* connection = connect(nullptr, nullptr);
        // xcb_connect returns an object even when the connection fails, so the error check
        // decides. The failed object still has to be released by xcb_disconnect.
        ok = connection != nullptr && hasError(connection) == 0;
        if (connection != nullptr) disconnect(connection);
    }
    dlclose(lib);
    return ok;
#else
    return true;
#endif
}

bool PlatformUsable(std::string name) {
    // Options after a colon belong to the plugin, not to its name: "windows:darkmode=1" is checked
    // as "windows".
    if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    if (name.empty()) return false;
    if (!PluginFileExists(name)) return false;
    if (name == "xcb") return XDisplayAnswers();
    // The prefix also covers variants such as "wayland-egl". Only the variable is looked at; no
    // connection is tried.
    if (name.rfind("wayland", 0) == 0) {
        const char* w = std::getenv("WAYLAND_DISPLAY");
        return w != nullptr && *w != '\0';
    }
    return true;
}

std::string RequestedPlatforms(int argc, char** argv) {
    // The bound i + 1 < argc means a trailing "-platform" without a value is passed over. The
    // command line comes before the environment variable, which comes before the system's default.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    }
    if (const char* env = std::getenv("QT_QPA_PLATFORM"); env != nullptr && *env != '\0')
        return env;
#if defined(_WIN32)
    return "windows";
#elif defined(__APPLE__)
    return "cocoa";
#else
    return "xcb";
#endif
}

bool DisplayAvailable(int argc, char** argv) {
    const std::string list = RequestedPlatforms(argc, argv);
    std::size_t start = 0;
    // Walks a list such as "wayland;xcb": the first entry spans 0 to 7, the next starts at 8 and
    // ends at the size, 11, and start becomes 12, which ends the loop. One usable entry is enough,
    // and an empty one is refused by PlatformUsable.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (PlatformUsable(list.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::NativeGesture:
        case QEvent::Gesture:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// While a callback runs, input meant for our panels is swallowed, not queued: a click made
// during an operation must not start another one after it. Pop-ups are not panels, so a
// message a callback shows still takes its OK.
class InputGate : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (g_busy == 0) return false;
        const QEvent::Type type = event->type();
        // Only a close from the window system is held back; a close made by the program itself
        // still goes through.
        const bool close = type == QEvent::Close && event->spontaneous();
        if (!close && !IsUserInput(type)) return false;
        const QWidget* window = nullptr;
        if (watched->isWidgetType()) {
            window = static_cast<QWidget*>(watched)->window();
        } else if (auto* w = qobject_cast<QWindow*>(watched)) {
            // Qt hands input to the native window before any widget, so that stage must be matched
            // to its panel as well.
            for (auto& [handle, record] : Panels()) {
                if (record->widget && record->widget->windowHandle() == w) window = record->widget;
            }
        }
        if (window == nullptr || !IsPanelWindow(window)) return false;
        // Swallowing the event is not enough: it would still count as accepted and the window
        // would close.
        if (close) event->ignore();
        return true;
    }
};

class DrainEvent : public QEvent {
  public:
    static QEvent::Type kind() {
        // The static registers the event number once, so the sender and DrainReceiver compare the
        // same value.
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    DrainEvent() : QEvent(kind()) {}
};

class DrainReceiver : public QObject {
  public:
    using QObject::QObject;
    bool event(QEvent* e) override {
        if (e->type() == DrainEvent::kind()) {
            Dispatcher::instance().drain();
            return true;
        }
        return QObject::event(e);
    }
};

QPointer<DrainReceiver> g_receiver;

// Waiting calls are served first so that their changes are in the repaint, and once more at the
// end for calls that came in during event processing. User input is processed here too; it is
// InputGate that keeps it from panels during a callback.
void PaintAndServe() {
    Dispatcher::instance().drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Dispatcher::instance().drain();
}

}  // namespace

bool AppReady() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

int BusyDepth() {
    return g_busy;
}

PopupScope::PopupScope() {
    ++g_popups;
}
PopupScope::~PopupScope() {
    --g_popups;
}

void Fire(int panel, int control, int event, int eventData1, int eventData2) {
    // Events raised while a callback runs are dropped, not queued, so callbacks do not nest.
    if (g_busy > 0) return;
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr) return;
    CtrlCallbackPtr first = nullptr;
    CtrlCallbackPtr second = nullptr;
    void* data = nullptr;
    // Control 0 stands for the panel itself and leads to its close callback.
    if (control == 0) {
        first = record->closeCallback;
    } else {
        auto it = record->controls.find(control);
        if (it == record->controls.end()) return;
        // Both functions and the data are copied out before either is called, since a callback may
        // discard the panel and its record with it.
        first = it->second.fileCallback;
        second = it->second.codeCallback;
        data = it->second.codeData;
    }
    if (first == nullptr && second == nullptr) return;
    ++g_busy;
    struct Leave {
        // The destructor lowers the count even if a callback throws; otherwise all later input to
        // panels would stay blocked.
        ~Leave() { --g_busy; }
    } leave;
    // The file's callback runs before the one set from code, and only the latter receives the
    // stored data pointer.
    if (first != nullptr) first(panel, control, event, nullptr, eventData1, eventData2);
    if (second != nullptr) second(panel, control, event, data, eventData1, eventData2);
}

}  // namespace solvanti::ui

using namespace solvanti::ui;

int InitUserInterface(int& argc, char** argv) {
    // A second call is harmless when the application is a QApplication; a console-only application
    // object cannot show panels and gives an error.
    if (QCoreApplication::instance() != nullptr) return AppReady() ? 0 : kUiNotInitialised;
    if (!DisplayAvailable(argc, argv)) return kUiNotInitialised;
    QCoreApplication::setApplicationName("solvanti-config");
    // QApplication keeps references to argc and argv, so the caller's variables must outlive it.
    auto* app = new QApplication(argc, argv);
    // The program ends by its quit callback (which saves the panel state), never because a
    // window was closed.
    app->setQuitOnLastWindowClosed(false);
    // A filter on the application object sees events before their receivers do, which is why one
    // gate covers all panels.
    app->installEventFilter(new InputGate(app));
    g_receiver = new DrainReceiver(app);
    // May run on any thread, as postEvent allows that and takes ownership of the event. The
    // guarded pointer turns null once the receiver is destroyed, and the wake then does nothing.
    Dispatcher::instance().wake = [] {
        if (g_receiver) QCoreApplication::postEvent(g_receiver, new DrainEvent);
    };
    solvanti::platform::set_blocked_wait_hook(&ServiceUiWhileBlocked);
    return 0;
}

int RunUserInterface() {
    if (!AppReady()) return kUiNotInitialised;
    if (!IsUiThread()) return kUiBadHandle;
    // The early quit is used up here, so a later run enters the loop normally.
    if (g_quitRequested) {
        g_quitRequested = false;
        return g_quitCode;
    }
    ++g_loopDepth;
    const int code = QCoreApplication::exec();
    --g_loopDepth;
    g_quitRequested = false;
    return code;
}

int QuitUserInterface(int code) {
    return OnUi([code] {
        g_quitCode = code;
        // QCoreApplication::exit has no effect without a running loop, so a quit outside it is
        // recorded instead.
        if (g_loopDepth > 0) {
            QCoreApplication::exit(code);
        } else {
            g_quitRequested = true;
        }
        return 0;
    });
}

int ProcessDrawEvents() {
    return OnUi([] {
        PaintAndServe();
        return 0;
    });
}

// False while no application object exists, even on the main thread.
bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void CloseCrossThreadCalls() {
    Dispatcher::instance().close();
}

void WaitWhileServicingCalls(const std::function<bool()>& done, double poll_s) {
    // The negated test also catches NaN, which a plain poll_s <= 0.0 would let through.
    if (!(poll_s > 0.0)) poll_s = 0.01;
    const bool serve = AppReady() && IsUiThread();
    // The condition is checked before any waiting, so a finished job costs no delay. On the UI
    // thread done() may see changes made by the calls served between checks.
    while (!done()) {
        if (serve) {
            Dispatcher::instance().waitForWork(poll_s);
            PaintAndServe();
        } else {
            // Other threads have nothing to serve and just sleep: 0.01 s becomes 10000
            // microseconds.
            QThread::usleep(static_cast<unsigned long>(poll_s * 1e6));
        }
    }
}

// Installed as the blocked-wait hook, so it may be called from any thread; off the UI thread it
// returns at once.
void ServiceUiWhileBlocked() {
    if (!AppReady() || !IsUiThread()) return;
    PaintAndServe();
}

namespace solvanti::ui {
void ReopenCrossThreadCalls() {
    Dispatcher::instance().reopen();
}
bool CallbackRunning() {
    return g_busy > 0;
}
}  // namespace solvanti::ui
