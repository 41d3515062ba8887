/*
 * Loads the fixture panel for each test and routes its named callbacks into process-wide lists, so
 * a test can work a control and then compare what was raised. SetUp registers the callbacks, loads
 * the panel, fetches the handles of its two tab pages and only then empties the lists. Callbacks
 * append during the test, and TearDown discards the panel.
 */
#pragma once
// A loaded fixture panel (tests/platform/fixtures/ui_fixture.ui) and a recorder of the
// callbacks it raises.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <functional>
#include <string>

#include <vector>

#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace uitest {

struct Event {
    int panel, control, event, data1, data2;
    bool operator==(const Event&) const = default;
};
inline std::vector<Event>& Events() {
    static std::vector<Event> events;
    return events;
}
inline std::vector<std::string>& Plain() {
    static std::vector<std::string> names;
    return names;
}
// Optional work a test wants done inside the on_go callback.
inline std::function<void()>& OnGo() {
    static std::function<void()> work;
    return work;
}
inline int Record(int panel, int control, int event, void*, int d1, int d2) {
    Events().push_back({panel, control, event, d1, d2});
    return 0;
}
inline int Go(int panel, int control, int event, void* data, int d1, int d2) {
    // Recorded before the optional work runs, so this event precedes any that the work itself
    // raises.
    Record(panel, control, event, data, d1, d2);
    if (OnGo()) OnGo()();
    return 0;
}
inline int PlainButton(int, int, int, void*, int, int) {
    Plain().push_back("on_plain");
    return 0;
}

// Control numbers of the fixture.
constexpr int kGo = 2, kToggle = 3, kSpin = 4, kDouble = 5, kInput = 6, kLabel = 7, kLog = 8,
              kLed = 9, kReadOnly = 10, kTabs = 11, kUnbound = 12;
// Numbers repeat between panel and pages: 4 is kSpin with panel but kPageSpin with page0, so each
// constant needs its matching handle.
constexpr int kPageSpin = 4, kCalTable = 3;  // page 0
constexpr int kLogTable = 2, kGraph = 5;     // page 1

inline void InitUi() {
    // Static because Qt needs argc and argv to stay valid as long as the application object lives.
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(InitUserInterface(argc, argv), 0);
}

class UiFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        InitUi();
        solvanti::ui::ReopenCrossThreadCalls();
        static const CallbackEntry table[] = {
            {"on_go", Go},       {"on_toggle", Record}, {"on_spin", Record},
            {"on_text", Record}, {"on_table", Record},  {"on_plain", PlainButton},
        };
        RegisterCallbacks(table);
        SetPanelFileDirectory(UI_FIXTURE_DIR);
        SetPopupResponder(nullptr);
        panel = LoadPanel(0, "ui_fixture.ui", 1);
        ASSERT_GT(panel, 0);
        ASSERT_EQ(GetPanelHandleFromTabPage(panel, kTabs, 0, page0), 0);
        ASSERT_EQ(GetPanelHandleFromTabPage(panel, kTabs, 1, page1), 0);
        // Emptied after loading, so callbacks raised by the load itself do not count.
        Events().clear();
        Plain().clear();
        OnGo() = nullptr;
    }
    void TearDown() override {
        // The work may capture locals of the test body, which are gone by now.
        OnGo() = nullptr;
        SetPopupResponder(nullptr);
        DiscardPanel(panel);
        // Deferred deletions otherwise wait for an event loop; sending them here finishes them
        // before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget* widget(int p, int c) { return solvanti::ui::ControlWidget(p, c); }
    // Shows the panel and waits (bounded) until it can take input.
    void show() {
        ASSERT_EQ(DisplayPanel(panel), 0);
        QWidget* w = solvanti::ui::PanelWidget(panel);
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    }

    int panel = 0;
    int page0 = 0;
    int page1 = 0;
};

}  // namespace uitest
