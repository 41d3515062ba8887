// Services for a window on a desktop: placing a second window, hexadecimal inputs, round graph
// ticks, the look of pop-ups and what the file dialog offers.
#include <QApplication>
#include <QByteArray>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>

#include <cstdlib>
#include <string>

#include "ui/ui_placement.h"
#include "ui/ui_widgets.h"
#include "ui_fixture.h"

using namespace uitest;
using solvanti::ui::PlaceBeside;

namespace {

struct PlaceCase {
    const char* name;
    QRect anchor, available;
    QSize wanted, minimum;
    bool room;       // whether it must leave the anchor free
    QRect expected;  // empty: only the rules are checked
};

TEST(PlaceBeside, BesideOrBelowTheAnchorWhollyOnItsScreen) {
    const QRect hd(0, 0, 1920, 1040);
    const QRect small(0, 0, 1024, 570);
    const QRect second(1920, 0, 1280, 1024);
    const PlaceCase cases[] = {
        {"room to the right",
         QRect(0, 0, 980, 700),
         hd,
         {640, 480},
         {420, 260},
         true,
         QRect(988, 0, 640, 480)},
        {"wide anchor: below",
         QRect(0, 0, 1800, 500),
         hd,
         {640, 480},
         {420, 260},
         true,
         QRect(0, 508, 640, 480)},
        {"centred anchor: narrower, to the right",
         QRect(470, 170, 980, 700),
         hd,
         {640, 480},
         {420, 260},
         true,
         QRect(1458, 170, 462, 480)},
        {"anchor at the right edge: to its left",
         QRect(1000, 300, 920, 600),
         hd,
         {640, 480},
         {420, 260},
         true,
         QRect(352, 300, 640, 480)},
        {"anchor low on the screen: it is moved up",
         QRect(0, 800, 980, 240),
         hd,
         {640, 480},
         {420, 260},
         true,
         QRect(988, 560, 640, 480)},
        {"second screen",
         QRect(1920, 0, 600, 500),
         second,
         {640, 480},
         {420, 260},
         true,
         QRect(2528, 0, 640, 480)},
        {"no room: the corner, still on the screen",
         QRect(0, 0, 1024, 560),
         small,
         {640, 480},
         {420, 260},
         false,
         QRect(384, 90, 640, 480)},
        {"larger than the screen",
         QRect(0, 0, 1024, 560),
         small,
         {2000, 900},
         {420, 260},
         false,
         QRect(0, 0, 1024, 570)},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = PlaceBeside(c.anchor, c.wanted, c.minimum, c.available);
        EXPECT_TRUE(c.available.contains(frame));
        if (c.room) {
            EXPECT_FALSE(frame.intersects(c.anchor));
        }
        EXPECT_GE(frame.width(), std::min(c.minimum.width(), c.available.width()));
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(frame, c.expected)
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        }
    }
}

// A window's place as QWidget::saveGeometry keeps it: frame and window rectangles and the
// width of the screen it was on.
QByteArray SavedPlace(QRect frame, QRect window, int screenWidth) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_4_0);
    out << quint32(0x1D9D0CB) << quint16(3) << quint16(0) << frame << window << qint32(0)
        << quint8(0) << quint8(0) << qint32(screenWidth) << window;
    return bytes;
}

// A technician moves from a large screen to a small one: whatever was saved, the window opens
// no larger than the screen, so its lowest buttons can be reached; a window that filled this
// screen comes back at its size.
TEST_F(UiFixture, ARecalledWindowFitsTheScreenItOpensOn) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    QWidget* w = solvanti::ui::PanelWidget(panel);
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize larger = room.size() + QSize(200, 120);
    const QSize filling = room.size() - QSize(2, 21);  // a frame of 1 px, a 20 px title bar
    struct Case {
        const char* name;
        int screen_width;  // of the screen the place was saved on; 0: nothing saved
        QPoint at;         // the window's place then
        QSize size;
        int recalled;
        bool same_size;  // the size comes back as saved
    };
    const Case cases[] = {
        {"larger, from a screen of another width", room.width() * 2, {40, 60}, larger, 0, false},
        {"larger, from a screen of this width", room.width(), {40, 60}, larger, 1, false},
        {"filling this screen", room.width(), {1, 20}, filling, 1, true},
        {"nothing saved", 0, {}, larger, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string key = "place" + std::to_string(++n);
        if (c.screen_width > 0) {
            QSettings settings(QString::fromStdString(PreferencesPath()), QSettings::IniFormat);
            const QRect window(room.topLeft() + c.at, c.size);
            settings.setValue(QStringLiteral("windows/%1").arg(QString::fromStdString(key)),
                              SavedPlace(window.adjusted(-1, -20, 1, 1), window, c.screen_width));
        }
        w->resize(larger);  // as large as the panel file may make it
        EXPECT_EQ(RecallPanelPlacement(panel, key.c_str()), c.recalled);
        EXPECT_LE(w->width(), room.width()) << w->width() << "x" << w->height();
        EXPECT_LE(w->height(), room.height()) << w->width() << "x" << w->height();
        if (c.same_size) {
            EXPECT_EQ(w->size(), c.size) << w->width() << "x" << w->height();
        }
        // A place taken from the file is moved wholly into the work area; without one the
        // window manager places the window.
        if (c.recalled == 1) {
            EXPECT_TRUE(room.contains(QRect(w->pos(), w->size()))) << w->x() << "," << w->y();
        }
    }
}

// The first start on a screen: a large one is used (not the panel file's 960 x 640 in a
// corner of 1920 x 1080), a small one to its edge.
TEST(FirstStartSize, UsesALargeScreenAndFillsASmallOne) {
    struct Case {
        const char* name;
        QSize room;  // work area less title bar and border
        QSize size;
        bool fill;
    };
    const QSize panel(960, 640);
    const Case cases[] = {
        {"1920 x 1080", {1904, 1032}, {1428, 774}, false},
        {"1024 x 600, lower than the panel file", {1008, 552}, {1008, 552}, true},
        {"1280 x 720, three quarters would be smaller", {1264, 672}, {960, 640}, false},
        {"3840 x 2160, not wider than a tool needs", {3824, 2112}, {1600, 1000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool fill = !c.fill;
        const QSize size = solvanti::ui::FirstStartSize(panel, c.room, fill);
        EXPECT_EQ(size, c.size) << size.width() << "x" << size.height();
        EXPECT_EQ(fill, c.fill);
    }
}

TEST(HexSpinBox, ShowsUpperCaseZeroPaddedToTheFieldWidth) {
    InitUi();
    solvanti::ui::HexSpinBox box;
    box.setRange(0, 0xFFFFFF);
    box.setHexDigits(6);
    struct Case {
        int value;
        const char* shown;
    };
    for (const Case& c : {Case{0xABCD, "00ABCD"}, Case{0, "000000"}, Case{0x2A, "00002A"},
                          Case{0xFFFFFF, "FFFFFF"}}) {
        box.setValue(c.value);
        EXPECT_EQ(box.text().toStdString(), c.shown);
    }
    auto* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, "2a");  // typed in lower case
    box.interpretText();
    EXPECT_EQ(box.value(), 0x2A);
    const QAbstractSpinBox& spin = box;
    struct Typed {
        QString text;
        QValidator::State state;
    };
    for (Typed t : {Typed{"abcdef", QValidator::Acceptable}, Typed{"1000000", QValidator::Invalid},
                    Typed{"G1", QValidator::Invalid}, Typed{"", QValidator::Intermediate}}) {
        int pos = 0;
        EXPECT_EQ(spin.validate(t.text, pos), t.state) << t.text.toStdString();
    }
}

TEST_F(UiFixture, GraphTicksFallOnRoundValuesAndTheEndsHaveAMargin) {
    ASSERT_EQ(SetAxisScalingMode(page1, kGraph, VAL_XAXIS, VAL_MANUAL, 3850, 6900), 0);
    int mode = -1;
    double low = 0, high = 0;
    ASSERT_EQ(GetAxisScalingMode(page1, kGraph, VAL_XAXIS, mode, low, high), 0);
    EXPECT_DOUBLE_EQ(low, 3850);  // the range as asked for
    EXPECT_DOUBLE_EQ(high, 6900);
    // The chart is built when the graph is first shown.
    show();
    ASSERT_EQ(DisplayPanel(page1), 0);
    QCoreApplication::processEvents();
    auto* view = widget(page1, kGraph)->findChild<QChartView*>();
    ASSERT_NE(view, nullptr);
    auto* x = qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Horizontal).first());
    ASSERT_NE(x, nullptr);
    EXPECT_LT(x->min(), 3850);  // a point on either end is drawn whole
    EXPECT_GT(x->max(), 6900);
    EXPECT_EQ(x->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(x->tickAnchor(), 0.0);
    EXPECT_DOUBLE_EQ(x->tickInterval(), 500.0);
    EXPECT_EQ(x->labelFormat().toStdString(), "%.0f");
}

// The graph is drawn in the window's colours, not in a chart theme's white card: under a dark
// theme its background, labels and titles follow the palette, before and after it is built.
TEST_F(UiFixture, TheGraphFollowsTheThemesColours) {
    QWidget* graph = widget(page1, kGraph);
    show();
    ASSERT_EQ(DisplayPanel(page1), 0);
    QCoreApplication::processEvents();
    for (const auto& [base, text] : {std::pair{QColor(QRgb{0x2D2D2D}), QColor(QRgb{0xFFFFFF})},
                                     std::pair{QColor(QRgb{0xFFFFFF}), QColor(QRgb{0x000000})}}) {
        QPalette palette = graph->palette();
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        graph->setPalette(palette);
        QCoreApplication::processEvents();
        auto* view = graph->findChild<QChartView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->chart()->backgroundBrush().color(), base);
        for (QAbstractAxis* axis : view->chart()->axes()) {
            EXPECT_EQ(axis->labelsBrush().color(), text);
            EXPECT_EQ(axis->titleBrush().color(), text);
        }
    }
}

TEST_F(UiFixture, ErrorPopupsShowTheStandardIconTheDetailAndBelongToTheWindow) {
    show();
    struct Seen {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString text, detail;
        QWidget* parent = nullptr;
    };
    auto look = [](Seen& seen) {
        QTimer::singleShot(50, [&seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            seen = {box->icon(), box->text(), box->informativeText(), box->parentWidget()};
            box->accept();
        });
    };
    Seen error, warning;
    look(error);
    ASSERT_EQ(MessagePopupWithDetail("Error", "Cannot write!", "File: /x\nReason: Disk full"), 0);
    EXPECT_EQ(error.icon, QMessageBox::Critical);
    EXPECT_EQ(error.text.toStdString(), "Cannot write!");
    EXPECT_EQ(error.detail.toStdString(), "File: /x\nReason: Disk full");
    EXPECT_EQ(error.parent, solvanti::ui::PanelWidget(panel));
    look(warning);
    ASSERT_EQ(MessagePopup("Warning", "Careful"), 0);
    EXPECT_EQ(warning.icon, QMessageBox::Warning);
    EXPECT_TRUE(warning.detail.isEmpty());
}

// What the user meets in the file dialog: described filters, the kind's extension added to a
// bare name, Save for a file to write (without "replace?" for one that is appended to), and
// the folder of the last file chosen.
TEST_F(UiFixture, FileDialogOffersFiltersSuffixSaveAndTheLastFolder) {
    QTemporaryDir config, work;
    ASSERT_TRUE(config.isValid() && work.isValid());
    setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    show();
    struct Seen {
        QStringList filters;
        QString suffix, directory;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        bool confirms = true;
        QWidget* parent = nullptr;
    };
    auto answer = [](Seen& seen, const QString& name) {
        QTimer::singleShot(50, [&seen, name] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (d == nullptr) return;
            seen = {d->nameFilters(),
                    d->defaultSuffix(),
                    d->directory().absolutePath(),
                    d->acceptMode(),
                    !d->testOption(QFileDialog::DontConfirmOverwrite),
                    d->parentWidget()};
            if (auto* edit = d->findChild<QLineEdit*>("fileNameEdit")) edit->setText(name);
            QMetaObject::invokeMethod(d, "accept");
        });
    };
    const std::string folder = work.path().toStdString();
    Seen first, second;
    std::string path;
    answer(first, "curve1");
    ASSERT_EQ(FileSelectPopup(folder.c_str(), "*.txt", "Calibration curve (*.txt)", "Save",
                              VAL_SAVE_BUTTON, 0, 0, 1, 1, path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(path, work.filePath("curve1.txt").toStdString());
    EXPECT_EQ(first.filters, (QStringList{"Calibration curve (*.txt)", "All files (*)"}));
    EXPECT_EQ(first.suffix.toStdString(), "txt");
    EXPECT_EQ(first.mode, QFileDialog::AcceptSave);
    EXPECT_TRUE(first.confirms);
    EXPECT_EQ(first.parent, solvanti::ui::PanelWidget(panel));

    // No folder given: the one used last for this kind of file.
    answer(second, "log");
    ASSERT_EQ(FileSelectPopup("", "*.txt", "Log file (*.csv)", "Log", VAL_WRITE_INTO_BUTTON, 0, 0,
                              1, 1, path),
              VAL_NEW_FILE_SELECTED);
    EXPECT_EQ(second.directory, work.path());
    EXPECT_EQ(second.mode, QFileDialog::AcceptSave);
    EXPECT_FALSE(second.confirms);
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
