// Loading panels, finding pages and controls, showing and closing windows.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "ui_fixture.h"

using namespace uitest;

// Drives the panel API through integer handles and checks return codes, outputs and the Qt widgets
// behind them. The fixture supplies a loaded panel and its two pages as panel, page0 and page1;
// tests that need a second panel load their own and discard it. Success is 0, except that
// LoadPanel gives a positive handle, and outputs are often preset to a value that shows whether a
// call wrote them. The UiInit tests start a separate probe process instead, because Qt picks its
// platform from the environment when the application object is made.
TEST_F(UiFixture, PanelIsATopLevelWindowWithItsTitleAndSize) {
    QWidget* w = solvanti::ui::PanelWidget(panel);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowTitle(), "Fixture main");
    EXPECT_EQ(w->size(), QSize(640, 480));
    int visible = -1;
    ASSERT_EQ(GetPanelVisible(panel, visible), 0);
    EXPECT_EQ(visible, 0);
    show();
    ASSERT_EQ(GetPanelVisible(panel, visible), 0);
    EXPECT_EQ(visible, 1);
    ASSERT_EQ(HidePanel(panel), 0);
    ASSERT_EQ(GetPanelVisible(panel, visible), 0);
    EXPECT_EQ(visible, 0);
}

TEST_F(UiFixture, ControlsBelongToTheirNearestPageOrPanel) {
    // Number 4 is a spin box on the panel (0) and another on page 0 (7).
    int onPanel = -1, onPage = -1;
    // The handle decides where number 4 is looked up: panel gives the spin box holding 0, page0
    // the one holding 7. A search from the panel that also went down into its pages could pick the
    // wrong one.
    ASSERT_EQ(GetCtrlVal(panel, kSpin, onPanel), 0);
    ASSERT_EQ(GetCtrlVal(page0, kPageSpin, onPage), 0);
    EXPECT_EQ(onPanel, 0);
    EXPECT_EQ(onPage, 7);
    EXPECT_TRUE(ControlExists(page0, kCalTable));
    EXPECT_FALSE(ControlExists(page0, kGo));  // the panel's button is not on the page
    EXPECT_TRUE(ControlExists(page1, kGraph));
    int rows = -1;
    // Number 3 is a toggle on the panel and a table on page 0. A lookup that carried on into the
    // page after the type mismatch would find the table and return a row count instead of the
    // error.
    EXPECT_EQ(GetNumTableRows(panel, kCalTable, rows), kUiWrongType);  // 3 on the panel: toggle
    EXPECT_EQ(rows, -1);
    EXPECT_NE(page0, page1);
    EXPECT_NE(page0, panel);
}

TEST_F(UiFixture, BadHandlesAndNumbersAreReportedAndLeaveOutputs) {
    int value = 42;
    std::string text = "kept";
    int page = 99;
    // The calls run while the array is built, in the order written, so the loop below just
    // compares stored codes. The tab control has pages 0 and 1, which makes 2 the first index out
    // of range.
    struct Case {
        const char* what;
        int rc;
        int expected;
    } cases[] = {
        {"unknown panel", GetCtrlVal(9999, kSpin, value), kUiBadHandle},
        {"zero handle", SetCtrlVal(0, kSpin, 1), kUiBadHandle},
        {"unknown control", GetCtrlVal(panel, 99, value), kUiBadControl},
        {"text of a spin box", GetCtrlVal(panel, kSpin, text), kUiWrongType},
        {"number of a label", GetCtrlVal(panel, kLabel, value), kUiWrongType},
        {"page index out of range", GetPanelHandleFromTabPage(panel, kTabs, 2, page), kUiBadCell},
        {"negative page index", GetPanelHandleFromTabPage(panel, kTabs, -1, page), kUiBadCell},
        {"not a tab control", GetPanelHandleFromTabPage(panel, kGo, 0, page), kUiWrongType},
        {"page is not a window", HidePanel(page0), kUiBadHandle},
        {"close callback on page", SetPanelCloseCallback(page0, Record), kUiBadHandle},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;
    EXPECT_EQ(value, 42);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(page, 99);
    EXPECT_FALSE(ControlExists(panel, 1 << 24));  // the numbers given to unnumbered buttons
}

TEST_F(UiFixture, MissingDamagedOrForeignPanelFilesFailCleanly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are written out before LoadPanel
    // opens it. A failed assertion in here leaves the lambda, not the test.
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    QFile fixture(QString(UI_FIXTURE_DIR) + "/ui_fixture.ui");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray good = fixture.readAll();
    write("truncated.ui", good.left(good.size() / 2));
    write("garbage.ui", QByteArray("\x01\x02 not xml <<<"));
    write("empty.ui", QByteArray());
    SetPanelFileDirectory(dir.path().toStdString());
    EXPECT_EQ(LoadPanel(0, "absent.ui", 1), kUiFileError);
    EXPECT_EQ(LoadPanel(0, "truncated.ui", 1), kUiFileError);
    EXPECT_EQ(LoadPanel(0, "garbage.ui", 1), kUiFileError);
    EXPECT_EQ(LoadPanel(0, "empty.ui", 1), kUiFileError);
    EXPECT_EQ(LoadPanel(0, nullptr, 1), kUiFileError);
    // An absolute path bypasses the directory set above, which does not hold this file. The file
    // is good, so the next two codes come from the arguments: it has no panel 7, and 5 is not a
    // valid handle.
    const std::string absolute = std::string(UI_FIXTURE_DIR) + "/ui_fixture.ui";
    EXPECT_EQ(LoadPanel(0, absolute.c_str(), 7), kUiPanelNotFound);
    EXPECT_EQ(LoadPanel(5, absolute.c_str(), 1), kUiBadHandle);
    // The failed loads must leave the loader usable: a good file still gives a panel.
    const int second = LoadPanel(0, absolute.c_str(), 2);
    ASSERT_GT(second, 0);
    EXPECT_TRUE(ControlExists(second, 3));
    EXPECT_EQ(DiscardPanel(second), 0);
}

TEST_F(UiFixture, RelativeNamesAreFoundBesideTheExecutableByDefault) {
    // The process id keeps test programs that run at the same time from sharing a file name.
    const QString name = QString("ui_fixture_copy_%1.ui").arg(QCoreApplication::applicationPid());
    const QString copy = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    // QFile::copy refuses to overwrite, so a leftover from a run with the same process id would
    // make it fail.
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(QString(UI_FIXTURE_DIR) + "/ui_fixture.ui", copy));
    SetPanelFileDirectory("");
    const int p = LoadPanel(0, name.toUtf8().constData(), 2);
    // The copy is removed before the assertion, which would otherwise leave it beside the
    // executable on failure.
    QFile::remove(copy);
    ASSERT_GT(p, 0);
    EXPECT_EQ(DiscardPanel(p), 0);
    SetPanelFileDirectory(UI_FIXTURE_DIR);
    EXPECT_EQ(LoadPanel(0, name.toUtf8().constData(), 2), kUiFileError);  // not in that folder
}

TEST_F(UiFixture, SamePanelLoadedTwiceGivesTwoIndependentWindows) {
    const int other = LoadPanel(0, "ui_fixture.ui", 1);
    ASSERT_GT(other, 0);
    ASSERT_NE(other, panel);
    // The first panel's spin box holds 0, so a 9 that reached a value shared by both panels would
    // show up there.
    ASSERT_EQ(SetCtrlVal(other, kSpin, 9), 0);
    int mine = -1;
    ASSERT_EQ(GetCtrlVal(panel, kSpin, mine), 0);
    EXPECT_EQ(mine, 0);
    EXPECT_NE(solvanti::ui::PanelWidget(other), solvanti::ui::PanelWidget(panel));
    EXPECT_EQ(DiscardPanel(other), 0);
}

TEST_F(UiFixture, DiscardInvalidatesThePanelAndItsPages) {
    const int other = LoadPanel(0, "ui_fixture.ui", 1);
    int page = 0;
    // The page handle has to be fetched while the panel is alive; it becomes invalid together with
    // the panel.
    ASSERT_EQ(GetPanelHandleFromTabPage(other, kTabs, 0, page), 0);
    ASSERT_EQ(DiscardPanel(other), 0);
    int value = 0;
    EXPECT_EQ(GetCtrlVal(other, kSpin, value), kUiBadHandle);
    EXPECT_EQ(GetCtrlVal(page, kPageSpin, value), kUiBadHandle);
    EXPECT_EQ(DiscardPanel(other), kUiBadHandle);
}

TEST_F(UiFixture, NamesWithoutAFunctionAreListedOnce) {
    const int other = LoadPanel(0, "ui_fixture.ui", 1);
    ASSERT_GT(other, 0);
    // The fixture's own load and the one above both meet the unbound name, yet it appears once.
    EXPECT_EQ(UnboundCallbackNames(), std::vector<std::string>{"missing_function"});
    DiscardPanel(other);
}

TEST_F(UiFixture, TitleBarCloseGoesToTheCallbackAndTheWindowStays) {
    show();
    QWidget* w = solvanti::ui::PanelWidget(panel);
    // sendEvent delivers at once, without the event loop. The second close uses a new event
    // because the accepted flag is stored in the event object and the first delivery may have
    // changed it.
    QCloseEvent close;
    QCoreApplication::sendEvent(w, &close);  // no callback yet: the window stays too
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(SetPanelCloseCallback(panel, Record), 0);
    QCloseEvent again;
    QCoreApplication::sendEvent(w, &again);
    EXPECT_TRUE(w->isVisible());
    // The single entry shows two things: the close sent before the callback was set recorded
    // nothing, and the second was recorded once.
    EXPECT_EQ(Events(), (std::vector<Event>{{panel, 0, EVENT_CLOSE, 0, 0}}));
}

TEST(UiInit, WithoutADisplayInitFailsInsteadOfAborting) {
    // Qt aborts the process when no platform plugin can start, so the attempt is made in a child
    // process, where an abort would not take the test program with it.
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    probe.setProcessEnvironment(env);
    probe.start(UI_INIT_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    // An abort would appear as CrashExit, so this tells a reported failure from a crash.
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("init -1"));

    // The same probe must succeed on a platform that needs no display, which ties the -1 above to
    // the absent display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    probe.start(UI_INIT_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("init 0"));
}

// A display that is named but does not answer: the connection that found so is given up, and
// the program goes on to the next platform of the list.
TEST(UiInit, ADisplayThatDoesNotAnswerIsPassedOver) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", ":4093");  // no server there
    env.remove("WAYLAND_DISPLAY");
    // Qt tries the platforms of a semicolon-separated list in order. With xcb alone nothing is
    // left after the failure and init gives -1; with offscreen behind it init gives 0.
    for (const auto& [platforms, expected] :
         {std::pair{"xcb", "init -1"}, std::pair{"xcb;offscreen", "init 0"}}) {
        env.insert("QT_QPA_PLATFORM", platforms);
        probe.setProcessEnvironment(env);
        probe.start(UI_INIT_PROBE, {});
        ASSERT_TRUE(probe.waitForFinished(30000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << platforms;
        EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray(expected)) << platforms;
    }
}

// The icon is read once the first window has been painted: it must still reach it, at every
// size rendered for it at build time, without Qt's SVG library.
TEST(UiInit, TheFirstWindowShownGetsTheProgramsIcon) {
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(env);
    // With this argument the probe also reports on a window's icon. trimmed() strips just the ends
    // of the output, so the order of the four lines is part of the check.
    probe.start(UI_INIT_PROBE, {"window"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(),
              QByteArray("init 0\nicon set\nsizes 16 24 32 48 64 128\nsvg not loaded"));
}
