// The window callbacks, reached by clicking the real widgets of the loaded panel file.
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <string>

#include "app/window_callbacks.h"
#include "app_run.h"
#include "link/link_state.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"
#include "ui/ui.h"

namespace {

class WindowCallbacks : public AppRun {
  protected:
    void SetUp() override {
        AppRun::SetUp();
        current_com_port = 0;
        start();
    }
    void TearDown() override {
        solvanti::serial::set_backend(nullptr);
        current_com_port = 0;
        AppRun::TearDown();
    }
    static int toggle() {
        int value = -1;
        GetCtrlVal(MainPanel, CommWindowToggle, value);
        return value;
    }
    static int commVisible() {
        int visible = -1;
        GetPanelVisible(CommPanel, visible);
        return visible;
    }
};

TEST_F(WindowCallbacks, ToggleShowsAndHidesTheCommunicationWindow) {
    QWidget* button = widget("CommWindowToggle");
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(toggle(), 1);
    EXPECT_EQ(commVisible(), 1);
    EXPECT_TRUE(widget("CommPanel")->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    EXPECT_EQ(toggle(), 0);
    EXPECT_EQ(commVisible(), 0);
    EXPECT_FALSE(widget("CommPanel")->isVisible());
}

TEST_F(WindowCallbacks, CloseButtonAndTitleBarHideTheWindowAndTurnTheToggleOff) {
    for (const bool titleBar : {false, true}) {
        SCOPED_TRACE(titleBar ? "title bar" : "CommCloseButton");
        QTest::mouseClick(widget("CommWindowToggle"), Qt::LeftButton);
        settle();
        ASSERT_EQ(commVisible(), 1);
        if (titleBar) {
            widget("CommPanel")->close();
        } else {
            QTest::mouseClick(widget("CommCloseButton"), Qt::LeftButton);
        }
        settle();
        EXPECT_EQ(commVisible(), 0);
        EXPECT_EQ(toggle(), 0);
        EXPECT_FALSE(static_cast<QPushButton*>(widget("CommWindowToggle"))->isChecked());
        // The next click opens it again: the toggle is really off, not just drawn so.
    }
    QTest::mouseClick(widget("CommWindowToggle"), Qt::LeftButton);
    settle();
    EXPECT_EQ(commVisible(), 1);
}

TEST_F(WindowCallbacks, EventsOtherThanCommitChangeNothing) {
    ASSERT_EQ(SetCtrlVal(MainPanel, CommWindowToggle, 1), 0);
    for (const int event : {EVENT_VAL_CHANGED, EVENT_CLOSE, 0, 99}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(
            check_communication_window_button(MainPanel, CommWindowToggle, event, nullptr, 0, 0),
            0);
        EXPECT_EQ(commVisible(), 0);
        EXPECT_EQ(quit_program(MainPanel, 14, event, nullptr, 0, 0), 0);
        EXPECT_TRUE(readFile(statePath()).empty());
    }
    ASSERT_EQ(DisplayPanel(CommPanel), 0);
    for (const int event : {EVENT_VAL_CHANGED, EVENT_CLOSE, 0, 99}) {
        SCOPED_TRACE(event);
        EXPECT_EQ(hide_communication_panel(CommPanel, 4, event, nullptr, 0, 0), 0);
        EXPECT_EQ(commVisible(), 1);
        EXPECT_EQ(toggle(), 1);
    }
    // No quit was asked for: the loop runs until something ends it.
    EXPECT_EQ(idleLoop(300), -99);
}

struct QuitCase {
    const char* name;
    int portUsed;  // what the last operation read from ComPortSelector; 0: none ran
    bool portOpen;
};

TEST_F(WindowCallbacks, QuitSavesTheStateClosesTheLastPortAndEndsTheLoop) {
    const QuitCase cases[] = {
        {"before any operation", 0, false},
        {"after an operation on COM 3, port left open", 3, true},
        {"after an operation on COM 5, port already closed", 5, false},
    };
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.name);
        solvanti::serial::MemoryPort line;
        solvanti::serial::set_backend(&line);
        if (c.portOpen) {
            ASSERT_EQ(OpenComConfig(c.portUsed, "/dev/solvanti-test-line", 9600, kParityNone, 8, 1,
                                    512, 512),
                      0);
        }
        current_com_port = c.portUsed;
        ASSERT_EQ(SetCtrlVal(MainPanel, ComPortSelector, 12), 0);

        EXPECT_EQ(clickInLoop(widget("QuitButton")), 0);
        EXPECT_FALSE(line.is_open());
        EXPECT_EQ(line.close_count(), c.portOpen ? 1 : 0);
        EXPECT_FALSE(readFile(statePath()).empty());

        // The state written is the one the next run finds.
        stop();
        solvanti::serial::set_backend(nullptr);
        std::filesystem::remove(statePath());
        start();
    }
}

TEST_F(WindowCallbacks, ClosingTheMainWindowQuitsAsTheQuitButtonDoes) {
    ASSERT_EQ(SetCtrlVal(MainPanel, ComPortSelector, 9), 0);
    EXPECT_EQ(closeInLoop(widget("MainPanel")), 0);
    EXPECT_FALSE(readFile(statePath()).empty());
    stop();
    start();
    int port = 0;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    EXPECT_EQ(port, 9);
}

TEST_F(WindowCallbacks, TheDeviceBesideTheSelectorFollowsWhatTheUserEnters) {
    const std::string device = configDir_ + "/ttyFAKE9";
    setenv("SOLVANTI_COM9", device.c_str(), 1);
    std::string shown;
    GetCtrlVal(MainPanel, 6, shown);
    EXPECT_EQ(shown, DescribeComPort(1));

    QWidget* selector = widget("ComPortSelector");
    selector->setFocus();
    QTest::keyClick(selector, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(selector, "9");
    QTest::keyClick(selector, Qt::Key_Return);
    settle();
    int port = 0;
    GetCtrlVal(MainPanel, ComPortSelector, port);
    ASSERT_EQ(port, 9);
    GetCtrlVal(MainPanel, 6, shown);
    EXPECT_EQ(shown, DescribeComPort(9));
    EXPECT_NE(shown.find("ttyFAKE9"), std::string::npos) << shown;

    QTest::keyClick(selector, Qt::Key_Down);
    settle();
    GetCtrlVal(MainPanel, 6, shown);
    EXPECT_EQ(shown, DescribeComPort(8));
    unsetenv("SOLVANTI_COM9");
}

}  // namespace
