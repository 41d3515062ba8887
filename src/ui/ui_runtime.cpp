// The run-time: the application object, the event loop and the blocking waits of the UI
// thread.
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QStyle>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#if defined(__linux__)
#include <dlfcn.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/clock.h"
#include "platform/wait_hook.h"
#include "ui/ui_accessible.h"
#include "ui/ui_dispatch.h"
#include "ui/ui_events.h"
#include "ui/ui_qt.h"
#include "ui/ui_registry.h"

namespace solvanti::ui {

namespace {

bool g_quitRequested = false;
int g_quitCode = 0;
int g_loopDepth = 0;

// ---- is there a display? ----
// QApplication aborts the process when its platform plugin cannot start, so we check
// before creating it that the chosen plugin exists and, for the display servers, that a
// display answers.
bool PluginFileExists(const std::string& name) {
    const QString dir = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    for (const QString& pattern :
         {QStringLiteral("libq%1.so"), QStringLiteral("q%1.dll"), QStringLiteral("libq%1.dylib")}) {
        if (QFileInfo::exists(dir + "/" + pattern.arg(QString::fromStdString(name)))) return true;
    }
    return false;
}

// The connection that showed the display answers is held until the application object has
// made its own. An X server left with no client resets itself (Xvfb, a bare server without a
// desktop), and the application's connection, made a moment later, waited for that reset:
// 20-30 ms of every start there.
struct HeldDisplayConnection {
    void* lib = nullptr;
    void* connection = nullptr;
    void (*disconnect)(void*) = nullptr;

    void release() {
        if (connection != nullptr && disconnect != nullptr) disconnect(connection);
        connection = nullptr;
#if defined(__linux__)
        if (lib != nullptr) dlclose(lib);
#endif
        lib = nullptr;
    }
};
HeldDisplayConnection g_heldDisplay;

bool XDisplayAnswers() {
#if defined(__linux__)
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr) return false;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    if (!connect || !hasError || !disconnect) {
        dlclose(lib);
        return false;
    }
    void* connection = connect(nullptr, nullptr);
    const bool ok = connection != nullptr && hasError(connection) == 0;
    g_heldDisplay.release();  // an earlier answer, if the list named the display twice
    g_heldDisplay = {lib, connection, disconnect};
    if (!ok) g_heldDisplay.release();
    return ok;
#else
    return true;
#endif
}

bool PlatformUsable(std::string name) {
    if (auto colon = name.find(':'); colon != std::string::npos) name.resize(colon);
    if (name.empty()) return false;
    if (!PluginFileExists(name)) return false;
    if (name == "xcb") return XDisplayAnswers();
    if (name.rfind("wayland", 0) == 0) {
        const char* w = std::getenv("WAYLAND_DISPLAY");
        return w != nullptr && *w != '\0';
    }
    return true;
}

std::string RequestedPlatforms(int argc, char** argv) {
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
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        if (PlatformUsable(list.substr(start, end - start))) return true;
        start = end + 1;
    }
    return false;
}

// Fontconfig reads its configuration and its font caches when the first font is asked for:
// 5-7 ms of the first panel's load. Fontconfig may be called from any thread, so a thread of its
// own does that while the display is opened and the application object made, which wait on
// the display server for much of their time (fontconfig is already loaded with the toolkit;
// nothing is loaded for it here).
void LoadFontConfiguration() {
#if defined(__linux__)
    void* lib = dlopen("libfontconfig.so.1", RTLD_LAZY | RTLD_NOLOAD);
    if (lib == nullptr) return;
    if (auto init = reinterpret_cast<int (*)()>(dlsym(lib, "FcInit"))) init();
    dlclose(lib);
#endif
}

std::thread g_busConnect;  // see ConnectSessionBusAside

struct JoinOnExit {
    std::thread& thread;
    ~JoinOnExit() {
        if (thread.joinable()) thread.join();
    }
};

class DrainEvent : public QEvent {
  public:
    static QEvent::Type kind() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    DrainEvent() : QEvent(kind()) {}
};

// The last drain event posted. Qt's event queue hands an event over with its own locks, which
// ThreadSanitizer does not see (Qt is not instrumented); this store where the event is made,
// on the calling thread, and the load before it is read let it see the hand-over.
std::atomic<QEvent*> g_lastDrainPosted{nullptr};

class DrainReceiver : public QObject {
  public:
    using QObject::QObject;
    bool event(QEvent* e) override {
        (void)g_lastDrainPosted.load(std::memory_order_acquire);
        if (e->type() == DrainEvent::kind()) {
            Dispatcher::instance().drain();
            return true;
        }
        return QObject::event(e);
    }
};

QPointer<DrainReceiver> g_receiver;

void PaintAndServe() {
    Dispatcher::instance().drain();
    FlushTextBoxes();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Dispatcher::instance().drain();
}

class WakeEvent : public QEvent {
  public:
    static QEvent::Type kind() {
        static const int type = QEvent::registerEventType();
        return static_cast<QEvent::Type>(type);
    }
    WakeEvent() : QEvent(kind()) {}
};

// Blocking waits of the UI thread: one turn of the event loop that may sleep, with the port's
// descriptor and the deadline among what wakes it. The window system's connection, posted
// events (repaints, cross-thread calls, WakeEvent) and the cancel gestures wake it too; user
// input for the panels is held off by the InputGate as in any callback.
class QtWaiter : public QObject, public solvanti::platform::UiWaiter {
  public:
    using QObject::QObject;
    ~QtWaiter() override { solvanti::platform::set_ui_waiter(nullptr); }

    bool serves_this_thread() override { return AppReady() && IsUiThread(); }

    solvanti::platform::WaitEnd wait(int fd, bool for_write, double deadline_s) override {
        using solvanti::platform::WaitEnd;
        Dispatcher::instance().drain();
        auto& clock = solvanti::platform::clock();
        const double span_s = deadline_s - clock.now_s();
        if (!(span_s > 0)) return WaitEnd::Deadline;
        // The event loop's timers count whole milliseconds. A pause is owed to the protocol to
        // the tenth of a millisecond, so its last stretch is slept by the clock, exactly.
        constexpr double kExactTail_s = 0.002;
        if (fd < 0 && span_s <= kExactTail_s) {
            clock.sleep_s(span_s);
            return WaitEnd::Deadline;
        }
        bool ready = false;
        bool due = false;
        std::optional<QSocketNotifier> notifier;
        if (fd >= 0) {
            notifier.emplace(fd, for_write ? QSocketNotifier::Write : QSocketNotifier::Read);
            QObject::connect(&*notifier, &QSocketNotifier::activated, this, [&] {
                ready = true;
                notifier->setEnabled(false);
            });
        }
        QTimer timer;
        if (std::isfinite(span_s)) {
            timer.setTimerType(Qt::PreciseTimer);
            timer.setSingleShot(true);
            QObject::connect(&timer, &QTimer::timeout, this, [&] { due = true; });
            // A time-out rounded up, so it never ends early; a pause ends early and its tail is
            // slept exactly on the next turn. The kernel lets a long poll() wake up to 0.1 % of
            // its time-out late (its slack: 2 ms of the 2.0 s pause of a mode switch), so a
            // pause's timer ends twice that before the deadline, and a millisecond more.
            const double early_s = 0.001 + span_s * 0.002;
            const double ms =
                fd < 0 ? std::floor((span_s - early_s) * 1000.0) : std::ceil(span_s * 1000.0);
            timer.start(ms > 86400000.0 ? 86400000 : static_cast<int>(ms));
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        Dispatcher::instance().drain();
        if (ready) return WaitEnd::Ready;
        // A pause's timer fires before its deadline on purpose: the caller, told it was woken,
        // comes back for the tail, which the clock sleeps above. Reporting the deadline here
        // would end the pause up to a millisecond short of what the protocol owes.
        return due && clock.now_s() >= deadline_s ? WaitEnd::Deadline : WaitEnd::Woken;
    }

    void serve() override { PaintAndServe(); }

    void wake() override {
        // On the UI thread nothing sleeps: the code that calls this runs in place of a wait,
        // or inside one that ends after it.
        if (IsUiThread()) return;
        if (!wakePending_.exchange(true)) {
            auto* wake_event = new WakeEvent;
            // Qt's event queue hands the event over with its own locks, which ThreadSanitizer
            // does not see (Qt is not instrumented); this store and the load in event() let
            // it see the hand-over of the event made on this thread.
            lastPosted_.store(wake_event, std::memory_order_release);
            QCoreApplication::postEvent(this, wake_event, Qt::HighEventPriority);
        }
    }

  protected:
    bool event(QEvent* e) override {
        (void)lastPosted_.load(std::memory_order_acquire);
        if (e->type() == WakeEvent::kind()) {
            wakePending_ = false;
            return true;
        }
        return QObject::event(e);
    }

  private:
    std::atomic<bool> wakePending_{false};
    std::atomic<QEvent*> lastPosted_{nullptr};  // compared with nothing: see wake()
};

void ShowOperationRunning(bool running) {
    int panel = 0;
    int control = 0;
    CancelRef(panel, control);
    if (panel != 0) SetCtrlAttribute(panel, control, ATTR_DIMMED, running ? 0 : 1);
}

}  // namespace

namespace {

// The menu bar asks the style for the icon of its extension button (shown only when the bar is
// too narrow for its menus) the moment it is made. The style reads that icon from image files
// through a reader that, to learn their format, loads every image plugin of Qt's and asks it:
// GIF, ICO, JPEG (with libjpeg) and SVG (with Qt's SVG library), 4-6 ms of the panel's build
// and 0.6 MiB. This icon engine reads the style's icon when it is first drawn or measured.
class StyleIconWhenDrawn : public QIconEngine {
  public:
    StyleIconWhenDrawn(QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QIconEngine* clone() const override {
        auto* copy = new StyleIconWhenDrawn(style_, which_, widget_);
        copy->icon_ = icon_;
        copy->read_ = read_;
        return copy;
    }

  private:
    const QIcon& icon() {
        if (!read_) {
            read_ = true;
            if (style_) icon_ = style_->standardIcon(which_, nullptr, widget_);
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    QIcon icon_;
    bool read_ = false;
};

// The platform's style (as QApplication chose it), with the menu bar's extension icons read
// when first drawn; everything else is the style's own.
class ExtensionIconsWhenDrawn : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option == nullptr && (which == SP_ToolBarHorizontalExtensionButton ||
                                  which == SP_ToolBarVerticalExtensionButton)) {
            return QIcon(new StyleIconWhenDrawn(baseStyle(), which, widget));
        }
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

// The same reader behind QPixmap(fileName): the Fusion style draws every group box frame from
// a pixmap file of its own, and QPixmap reads a file without naming its format, so that its
// first group box loads every image plugin of Qt's (as above). QPixmap looks in the pixmap
// cache first, under a key of the file's path, time and size; read here as PNG only and put
// there under that key, the style's file is found in the cache. Should a later Qt make the key
// otherwise, the style reads the file itself, as before.
QString PixmapFileCacheKey(const QString& path) {
    // Each byte of the value, lowest first, as two hexadecimal digits, the lower nibble first.
    auto hex = [](auto value) {
        QString text;
        const auto* byte = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(value); ++i) {
            text += QLatin1Char("0123456789abcdef"[byte[i] & 0xf]);
            text += QLatin1Char("0123456789abcdef"[byte[i] >> 4]);
        }
        return text;
    };
    const QFileInfo info(path);
    constexpr unsigned kPixmapType = 0;  // a QPixmap made from a file, not a bitmap
    return QStringLiteral("qt_pixmap") + info.absoluteFilePath() +
           hex(static_cast<unsigned>(info.lastModified().toSecsSinceEpoch())) +
           hex(static_cast<quint64>(info.size())) + hex(kPixmapType);
}

// A PNG file read as PNG, and only as PNG: a reader left to find the format itself loads every
// image plugin of Qt's to ask it (the SVG one, with Qt's SVG library, among them). Null when the
// file is missing or not a PNG.
QImage ReadPngOnly(const QString& path) {
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

void CacheStylePixmaps() {
    const QString path =
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
    if (!QFileInfo::exists(path)) return;
    const QImage image = ReadPngOnly(path);
    if (!image.isNull()) QPixmapCache::insert(PixmapFileCacheKey(path), QPixmap::fromImage(image));
}

void ReadStyleImagesWithoutPlugins() {
    if (dynamic_cast<ExtensionIconsWhenDrawn*>(QApplication::style()) != nullptr) return;
    QApplication::setStyle(new ExtensionIconsWhenDrawn(QApplication::style()));
    CacheStylePixmaps();
}

// The PNGs rendered from the program's SVG icon at build time (NAME-SIZE.png in an icons folder
// beside the executable in the build tree, in the data directory once installed), each read as
// PNG only.
QIcon IconFromPngs(const QString& name) {
    QIcon icon;
    for (const QString& dir : {QCoreApplication::applicationDirPath() + QStringLiteral("/icons"),
                               QStringLiteral(SOLVANTI_DATA_DIR "/icons")}) {
        for (const int size : {16, 24, 32, 48, 64, 128}) {
            const QImage image =
                ReadPngOnly(QStringLiteral("%1/%2-%3.png").arg(dir, name).arg(size));
            if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
        }
        if (!icon.isNull()) break;
    }
    return icon;
}

}  // namespace

// The program's icon on its windows: its own PNGs; without them (a build that did not make
// them), the desktop theme's SVG (the hicolor one the package installs) or the SVG beside the
// executable.
static void SetApplicationIcon() {
    const QString name = QCoreApplication::applicationName();
    QIcon icon = IconFromPngs(name);
    if (icon.isNull()) icon = QIcon::fromTheme(name);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name + ".svg");
    if (icon.isNull() && QFileInfo::exists(beside)) icon = QIcon(beside);
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

namespace {

// The icon is not needed for the first paint: the window manager takes an icon set after the
// window is up as well. So reading it (six small PNGs, well under a millisecond; the theme
// lookup of a build without them tests a file name in each of the theme's folders, 8-12 ms)
// waits for the first window's first paint, and then for whatever else is already queued (a
// posted event of low priority), and is done once.
class IconAfterFirstPaint : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The receiver is asked first: the events other threads post (cross-thread calls, the
        // waiter's wake-ups) go to objects that are no widgets, and are not looked into here.
        if (watched->isWidgetType() && event->type() == QEvent::Paint &&
            static_cast<QWidget*>(watched)->isWindow()) {
            QCoreApplication::instance()->removeEventFilter(this);
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return false;
    }
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        SetApplicationIcon();
#if defined(__GLIBC__)
        // The start-up's temporaries (the panel file's text and what reading it took, the
        // first layouts and paints) are freed by now, but the allocator keeps their pages:
        // handed back to the system here, once.
        malloc_trim(0);
#endif
        deleteLater();
        return true;
    }
};

}  // namespace

}  // namespace solvanti::ui

using namespace solvanti::ui;

// The accessibility bridge connects to the session bus the first time a control changes (a
// title set while the panel file loads), and waits for it; without a session bus the bus
// library even tries to start one. Made on a thread of its own while the panel file loads, the
// connection is ready (or known to fail) when the bridge asks. The thread never outlives the
// load: a program that ended with it still connecting would have the bus library's globals
// destroyed under it at exit (a locked mutex destroyed, a crash that loses the exit code).
namespace solvanti::ui {
void ConnectSessionBusAside() {
    static bool started = false;
    if (started) return;
    started = true;
    g_busConnect = std::thread([] { QDBusConnection::sessionBus(); });
}

void AwaitSessionBus() {
    if (g_busConnect.joinable()) g_busConnect.join();
}
}  // namespace solvanti::ui

int InitUserInterface(int& argc, char** argv) {
    if (QCoreApplication::instance() != nullptr) {
        if (!AppReady()) return kUiNotInitialised;
        InstallAccessibility();  // an application object made by someone else (tests)
        ReadStyleImagesWithoutPlugins();
        return 0;
    }
    // Beside the display check, fontconfig's set-up slows the check's connection (0.2 ms alone,
    // 2-3.5 ms beside it); started after the check, it slows the application object by as
    // much: here it stays, as early as it can start.
    std::thread fonts(LoadFontConfiguration);
    const JoinOnExit join_fonts{fonts};
    if (!DisplayAvailable(argc, argv)) return kUiNotInitialised;
    QCoreApplication::setApplicationName("solvanti-config");
    auto* app = new QApplication(argc, argv);
    // Qt's painter cuts a fill taller than about a hundred lines (a scroll bar's groove, a
    // group box's edge) into pieces for the global thread pool and wakes a thread per piece,
    // up to one per core, for a few microseconds of work each: at every repaint of the log
    // that cost more than the fill (15 % of the processor a silent sensor's unanswered
    // commands take). One pool thread takes all the pieces.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    g_heldDisplay.release();  // the application has its own connection now
    fonts.join();             // before the first font is asked for
    // The program ends by its quit callback (which saves the panel state), never because a
    // window was closed.
    app->setQuitOnLastWindowClosed(false);
    app->installEventFilter(NewInputGate(app));
    InstallAccessibility();
    ReadStyleImagesWithoutPlugins();
    // The desktop file name lets a Wayland compositor match the windows to their desktop
    // entry; it must be known before the first window is made.
    QGuiApplication::setDesktopFileName(QCoreApplication::applicationName());
    app->installEventFilter(new IconAfterFirstPaint(app));
    g_receiver = new DrainReceiver(app);
    Dispatcher::instance().wake = [] {
        // Ahead of pending repaints: another thread waits for this, the window does not.
        if (g_receiver) {
            auto* drain_event = new DrainEvent;
            g_lastDrainPosted.store(drain_event, std::memory_order_release);
            QCoreApplication::postEvent(g_receiver, drain_event, Qt::HighEventPriority);
        }
    };
    solvanti::platform::set_ui_waiter(new QtWaiter(app));
    solvanti::platform::set_operation_observer(&ShowOperationRunning);
    return 0;
}

int RunUserInterface() {
    if (!AppReady()) return kUiNotInitialised;
    if (!IsUiThread()) return kUiBadHandle;
    if (g_quitRequested) {
        g_quitRequested = false;
        return g_quitCode;
    }
    AwaitSessionBus();
    ++g_loopDepth;
    const int code = QCoreApplication::exec();
    --g_loopDepth;
    g_quitRequested = false;
    return code;
}

int QuitUserInterface(int code) {
    return OnUi([code] {
        g_quitCode = code;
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

void WaitWhileServicingCalls(const std::function<bool()>& done, double poll_s) {
    if (!(poll_s > 0.0)) poll_s = 0.01;
    const bool serve = AppReady() && IsUiThread();
    while (!done()) {
        if (serve) {
            Dispatcher::instance().waitForWork(poll_s);
            PaintAndServe();
        } else {
            QThread::usleep(static_cast<unsigned long>(poll_s * 1e6));
        }
    }
    if (serve) Dispatcher::instance().drain();
}

void ServiceUiWhileBlocked() {
    if (!AppReady() || !IsUiThread()) return;
    PaintAndServe();
}

int SetCancelControl(int panel, int control) {
    return OnUi([panel, control] {
        int error = 0;
        if (FindControl(panel, control, error) == nullptr) return error;
        SetCancelRef(panel, control);
        return SetCtrlAttribute(panel, control, ATTR_DIMMED,
                                solvanti::platform::operation_running() ? 0 : 1);
    });
}

int SetQuitControl(int panel, int control) {
    return OnUi([panel, control] {
        int error = 0;
        if (FindControl(panel, control, error) == nullptr) return error;
        SetQuitRef(panel, control);
        return 0;
    });
}
