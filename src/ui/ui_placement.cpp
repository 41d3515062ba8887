// Window places and the other per-user preferences (last folders of the file dialogs, options
// of the communication window), kept apart from the panel state: they describe this desktop,
// not the sensor work, and a panel-state file copied to another machine must not carry them.
#include "ui/ui_placement.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>

#include "ui/ui_dispatch.h"
#include "ui/ui_registry.h"

namespace solvanti::ui {

namespace splitters {
void Save(QWidget* root, QSettings& settings);
}  // namespace splitters

namespace {

constexpr int kGap = 8;  // between the two frames, so that their borders do not touch

// The room on one side of the anchor, within the work area.
QRect Room(const QRect& anchor, const QRect& available, int side) {
    switch (side) {
        case 0:  // right
            return QRect(QPoint(anchor.right() + 1 + kGap, available.top()),
                         available.bottomRight());
        case 1:  // below
            return QRect(QPoint(available.left(), anchor.bottom() + 1 + kGap),
                         available.bottomRight());
        case 2:  // left
            return QRect(available.topLeft(), QPoint(anchor.left() - 1 - kGap, available.bottom()));
        default:  // above
            return QRect(available.topLeft(), QPoint(available.right(), anchor.top() - 1 - kGap));
    }
}

int Clamp(int value, int low, int high) {
    return high < low ? low : std::clamp(value, low, high);
}

// A frame of `size` in `room`, as close to the anchor's top (or left) edge as the room allows.
QRect Inside(const QRect& room, QSize size, const QRect& anchor, int side) {
    QRect frame(QPoint(0, 0), size);
    const bool besideIt = side == 0 || side == 2;
    const int x = side == 2  ? room.right() - size.width() + 1
                  : besideIt ? room.left()
                             : Clamp(anchor.left(), room.left(), room.right() - size.width() + 1);
    const int y = side == 3  ? room.bottom() - size.height() + 1
                  : besideIt ? Clamp(anchor.top(), room.top(), room.bottom() - size.height() + 1)
                             : room.top();
    frame.moveTo(x, y);
    return frame;
}

bool Fits(const QRect& room, QSize size) {
    return room.width() >= size.width() && room.height() >= size.height();
}

QString PreferencesFile() {
    QCoreApplication::setApplicationName("solvanti-config");
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return QDir(dir).filePath(QStringLiteral("preferences.ini"));
}

// Frame margins of a window: known once it has been shown; before that, those of the window
// it opens beside (the same window manager draws both).
QMargins FrameMargins(const QWidget* w, const QWidget* like) {
    auto margins = [](const QWidget* x) {
        const QRect f = x->frameGeometry();
        const QRect g = x->geometry();
        return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                        f.bottom() - g.bottom());
    };
    const QMargins own = margins(w);
    if (!own.isNull() || like == nullptr) return own;
    return margins(like);
}

// Room for a title bar and a border while a window's frame is not known yet.
constexpr QSize kFrameAllowance(16, 48);

// A place as QWidget::saveGeometry keeps it (its third version): the frame's rectangle, the
// window's rectangle when neither maximised nor full screen, the screen, the states, that
// screen's width, the window's rectangle.
struct SavedPlace {
    quint32 magic = 0;
    quint16 major = 0, minor = 0;
    QRect frame, normal;
    qint32 screen = 0;
    quint8 maximized = 0, fullScreen = 0;
    qint32 screenWidth = 0;
    QRect window;
};

bool ReadPlace(const QByteArray& bytes, SavedPlace& p) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_4_0);
    in >> p.magic >> p.major >> p.minor >> p.frame >> p.normal >> p.screen >> p.maximized >>
        p.fullScreen >> p.screenWidth >> p.window;
    return in.status() == QDataStream::Ok && p.major == 3 && p.window.isValid() &&
           p.frame.contains(p.window);
}

QByteArray WritePlace(const SavedPlace& p) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << p.magic << p.major << p.minor << p.frame << p.normal << p.screen << p.maximized
        << p.fullScreen << p.screenWidth << p.window;
    return bytes;
}

// The saved place made to fit the work area of the screen it lies on (of the first screen
// when that one is gone): no larger than it with the frame the window had then, at least the
// window's minimum size, and moved wholly into it. A place that fits comes back as it was.
QByteArray FitPlace(const QByteArray& saved, QSize minimum) {
    SavedPlace p;
    if (!ReadPlace(saved, p) || p.maximized != 0 || p.fullScreen != 0) return saved;
    QScreen* screen = QGuiApplication::screenAt(p.frame.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return saved;
    const QRect work = screen->availableGeometry();
    const QMargins margins(p.window.left() - p.frame.left(), p.window.top() - p.frame.top(),
                           p.frame.right() - p.window.right(),
                           p.frame.bottom() - p.window.bottom());
    const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize size = p.window.size().boundedTo(work.size() - extra).expandedTo(minimum);
    const QSize outer = size + extra;
    const QPoint at(std::clamp(p.frame.x(), work.left(),
                               std::max(work.left(), work.right() + 1 - outer.width())),
                    std::clamp(p.frame.y(), work.top(),
                               std::max(work.top(), work.bottom() + 1 - outer.height())));
    if (size == p.window.size() && at == p.frame.topLeft()) return saved;
    p.frame = QRect(at, outer);
    p.window = p.frame.marginsRemoved(margins);
    p.normal = p.window;
    return WritePlace(p);
}

}  // namespace

// How the user divided each splitter, under its objectName: kept with the window places, as
// part of how this desktop shows the window. A splitter on a page not built yet is restored
// when the page is built.
namespace splitters {

QString Key(const QSplitter* s) {
    return QStringLiteral("splitters/%1").arg(s->objectName());
}

void Restore(QWidget* root) {
    const QList<QSplitter*> all = root->findChildren<QSplitter*>();
    if (all.isEmpty()) return;
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    for (QSplitter* s : all) {
        if (s->objectName().isEmpty()) continue;
        const QByteArray state = settings.value(Key(s)).toByteArray();
        if (!state.isEmpty()) s->restoreState(state);
    }
}

void Save(QWidget* root, QSettings& settings) {
    for (QSplitter* s : root->findChildren<QSplitter*>()) {
        if (!s->objectName().isEmpty()) settings.setValue(Key(s), s->saveState());
    }
}

}  // namespace splitters

namespace {

// A window's place depends on its size and its smallest size, so a panel still kept as text
// is built first, unless `build` says not to.
PanelRecord* TopLevel(int panel, bool build = true) {
    PanelRecord* record = FindPanel(panel);
    if (record == nullptr || record->owner != record->handle) return nullptr;
    if (build) BuildPage(*record);
    return record;
}

}  // namespace

QRect PlaceBeside(const QRect& anchor, QSize wanted, QSize minimum, const QRect& available) {
    minimum = minimum.boundedTo(available.size());
    wanted = wanted.expandedTo(minimum).boundedTo(available.size());
    for (int side = 0; side < 4; ++side) {
        const QRect room = Room(anchor, available, side);
        if (Fits(room, wanted)) return Inside(room, wanted, anchor, side);
    }
    for (int side = 0; side < 4; ++side) {
        const QRect room = Room(anchor, available, side);
        if (Fits(room, minimum)) return Inside(room, wanted.boundedTo(room.size()), anchor, side);
    }
    QRect frame(QPoint(0, 0), wanted);
    frame.moveBottomRight(available.bottomRight());
    return frame;
}

QSize FirstStartSize(QSize panel, QSize room, bool& fill) {
    fill = panel.width() > room.width() || panel.height() > room.height();
    if (fill) return room;
    const QSize share(room.width() * 3 / 4, room.height() * 3 / 4);
    return share.boundedTo(QSize(1600, 1000)).expandedTo(panel);
}

}  // namespace solvanti::ui

using namespace solvanti::ui;

std::string PreferencesPath() {
    return PreferencesFile().toStdString();
}

int GetPreference(const char* key, int& value) {
    if (key == nullptr || *key == '\0') return kUiBadCell;
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    bool ok = false;
    const int v = settings.value(QString::fromUtf8(key)).toInt(&ok);
    if (!ok) return kUiBadCell;
    value = v;
    return 0;
}

int SetPreference(const char* key, int value) {
    if (key == nullptr || *key == '\0') return kUiBadCell;
    QSettings settings(PreferencesFile(), QSettings::IniFormat);
    settings.setValue(QString::fromUtf8(key), value);
    settings.sync();
    return settings.status() == QSettings::NoError ? 0 : kUiFileError;
}

int RecallPanelPlacement(int panel, const char* key) {
    return OnUi([&]() -> int {
        PanelRecord* record = TopLevel(panel);
        if (record == nullptr) return kUiBadHandle;
        QSettings settings(PreferencesFile(), QSettings::IniFormat);
        const QByteArray saved =
            settings.value(QStringLiteral("windows/%1").arg(QString::fromUtf8(key))).toByteArray();
        // restoreGeometry moves a window saved on a screen that is gone back onto one that is
        // here, but keeps the size it had there; so the place is first made to fit its
        // screen's work area, so that the window's lowest buttons stay on the screen. It
        // refuses a place saved on a screen more than a quarter narrower or wider than this
        // one (a 1920-pixel desktop, then a 1024 x 600 service notebook) and leaves the window
        // as it is: then, as when no place was saved, the window takes the size of a first
        // start on this screen (FirstStartSize).
        QWidget* w = record->widget;
        const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
        const bool recalled = !saved.isEmpty() && w->restoreGeometry(FitPlace(saved, minimum));
        QScreen* screen = w->screen() != nullptr ? w->screen() : QGuiApplication::primaryScreen();
        if (!recalled && screen != nullptr) {
            const QRect work = screen->availableGeometry();
            bool fill = false;
            w->resize(
                FirstStartSize(w->size(), work.size() - kFrameAllowance, fill).expandedTo(minimum));
            if (fill) w->move(work.topLeft());  // a window's position is that of its frame
        }
        splitters::Restore(w);
        return recalled ? 1 : 0;
    });
}

int SavePanelPlacement(int panel, const char* key) {
    return OnUi([&]() -> int {
        PanelRecord* record = TopLevel(panel, false);
        if (record == nullptr) return kUiBadHandle;
        // A window never shown in this run (a panel still kept as text among them, which is
        // not built for this) has no place of its own to keep.
        if (!record->built || record->widget->windowHandle() == nullptr) return 0;
        QSettings settings(PreferencesFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("windows/%1").arg(QString::fromUtf8(key)),
                          record->widget->saveGeometry());
        splitters::Save(record->widget, settings);
        settings.sync();
        return settings.status() == QSettings::NoError ? 0 : kUiFileError;
    });
}

int PlacePanelBeside(int panel, int anchorPanel, int keepIfFree) {
    return OnUi([&]() -> int {
        PanelRecord* record = TopLevel(panel);
        PanelRecord* anchor = TopLevel(anchorPanel);
        if (record == nullptr || anchor == nullptr) return kUiBadHandle;
        QWidget* w = record->widget;
        QWidget* a = anchor->widget;
        QScreen* screen = a->screen() != nullptr ? a->screen() : QGuiApplication::primaryScreen();
        if (screen == nullptr) return kUiNotInitialised;
        const QMargins margins = FrameMargins(w, a);
        const QSize extra(margins.left() + margins.right(), margins.top() + margins.bottom());
        const QRect available = screen->availableGeometry();
        const QRect now(w->pos(), w->size() + extra);
        if (keepIfFree && available.contains(now) && !now.intersects(a->frameGeometry())) return 0;
        const QRect frame =
            PlaceBeside(a->frameGeometry(), w->size() + extra,
                        w->minimumSizeHint().expandedTo(w->minimumSize()) + extra, available);
        w->resize(frame.size() - extra);
        w->move(frame.topLeft());  // a window's position is that of its frame
        return 0;
    });
}
