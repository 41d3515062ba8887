// Calls from another thread, shutdown of such calls, input made while a callback runs, and
// pauses on the UI thread.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/serial.h"
#include "platform/wait_hook.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {
// Waits on the UI thread, serving calls, until done or 10 s have passed.
bool ServeUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    WaitWhileServicingCalls([&] { return done() || std::chrono::steady_clock::now() > deadline; },
                            0.005);
    return done();
}
}  // namespace

TEST_F(UiFixture, CallsFromAnotherThreadRunOnTheUiThread) {
    std::atomic<bool> finished{false};
    std::vector<int> results;
    std::thread worker([&] {
        EXPECT_FALSE(IsUiThread());
        for (int i = 1; i <= 100; ++i) {
            std::vector<std::string> row{std::to_string(i), "05.03.2017"};
            results.push_back(AppendTableRow(page1, kLogTable, row, VAL_CENTER_CENTER_JUSTIFIED));
            results.push_back(SetCtrlVal(panel, kSpin, i % 50));
            results.push_back(SetCtrlVal(panel, kLog, "."));
        }
        int rows = 0;
        results.push_back(GetNumTableRows(page1, kLogTable, rows));
        results.push_back(rows == 100 ? 0 : -100);
        finished = true;
    });
    const bool done = ServeUntil([&] { return finished.load(); });
    worker.join();
    ASSERT_TRUE(done);
    for (int rc : results) EXPECT_EQ(rc, 0);
    std::string text;
    GetTableCellVal(page1, kLogTable, MakePoint(1, 100), text);
    EXPECT_EQ(text, "100");
    GetCtrlVal(panel, kLog, text);
    EXPECT_EQ(text, std::string(100, '.'));
    EXPECT_TRUE(Events().empty());
}

TEST_F(UiFixture, ClosingCrossThreadCallsReleasesAWaitingCaller) {
    std::promise<int> first;
    std::future<int> result = first.get_future();
    std::thread worker([&] { first.set_value(SetCtrlVal(panel, kSpin, 5)); });
    // The UI thread does not serve: the worker waits until the calls are closed.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    CloseCrossThreadCalls();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(result.get(), kUiShutDown);
    worker.join();
    int value = -1;
    GetCtrlVal(panel, kSpin, value);
    EXPECT_EQ(value, 0) << "a refused call changes nothing";

    std::promise<int> later;
    std::future<int> laterResult = later.get_future();
    std::thread late([&] { later.set_value(SetCtrlVal(panel, kSpin, 6)); });
    ASSERT_EQ(laterResult.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(laterResult.get(), kUiShutDown);
    late.join();
    EXPECT_EQ(SetCtrlVal(panel, kSpin, 7), 0) << "the UI thread itself goes on";
}

TEST_F(UiFixture, InputMadeWhileACallbackRunsIsDiscardedNotReplayed) {
    show();
    QWidget* toggle = widget(panel, kToggle);
    auto* plain = solvanti::ui::PanelWidget(panel)->findChild<QAbstractButton*>("plainButton");
    ASSERT_NE(plain, nullptr);
    int clicks = 0;  // any click that reaches a button, whether a callback runs or not
    QObject::connect(static_cast<QAbstractButton*>(toggle), &QAbstractButton::clicked,
                     [&] { ++clicks; });
    QObject::connect(plain, &QAbstractButton::clicked, [&] { ++clicks; });
    std::atomic<bool> workerDone{false};
    int served = -1;
    OnGo() = [&] {
        // Clicks that arrive while the operation runs, both queued and sent at once.
        const QPoint centre = toggle->rect().center();
        const QPoint global = toggle->mapToGlobal(centre);
        QCoreApplication::postEvent(
            toggle, new QMouseEvent(QEvent::MouseButtonPress, centre, global, Qt::LeftButton,
                                    Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(
            toggle, new QMouseEvent(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier));
        QTimer::singleShot(0, plain, [plain] { QTest::mouseClick(plain, Qt::LeftButton); });
        // The operation waits as a sensor exchange does; meanwhile a cross-thread call runs.
        std::thread worker([&] {
            served = SetCtrlVal(panel, kLabel, "from the timer thread");
            workerDone = true;
        });
        for (int i = 0; i < 20; ++i) {
            ProcessDrawEvents();
            solvanti::platform::run_blocked_wait_hook();
        }
        ServeUntil([&] { return workerDone.load(); });
        worker.join();
    };
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(Events(), (std::vector<Event>{{panel, kGo, EVENT_COMMIT, 0, 0}}));
    int checked = -1;
    GetCtrlVal(panel, kToggle, checked);
    EXPECT_EQ(checked, 0) << "the click made during the operation was not delivered";
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(Plain().empty());
    EXPECT_EQ(served, 0);
    std::string label;
    GetCtrlVal(panel, kLabel, label);
    EXPECT_EQ(label, "from the timer thread");
    // Afterwards input is delivered again.
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_EQ(Events().size(), 2u);
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiFixture, PopupOpenedByACallbackStillTakesInput) {
    show();
    bool answered = false;
    OnGo() = [&] {
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            QTest::keyClick(box, Qt::Key_Return);  // input to the pop-up, during the callback
            answered = true;
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(0);
        });
        guard.start(10000);
        MessagePopup("Error", "Cannot open file");
    };
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    EXPECT_TRUE(answered);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(UiFixture, NoCallbackRunsInsideAnother) {
    show();
    OnGo() = [&] {
        // A nested event loop would deliver this synchronous click if nothing stopped it.
        QTest::mouseClick(widget(panel, kToggle), Qt::LeftButton);
        EXPECT_TRUE(solvanti::ui::CallbackRunning());
    };
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_FALSE(solvanti::ui::CallbackRunning());
}

TEST_F(UiFixture, EventLoopEndsWithTheCodeGivenToQuit) {
    QTimer::singleShot(0, [] { QuitUserInterface(3); });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QuitUserInterface(-99); });
    guard.start(10000);
    EXPECT_EQ(RunUserInterface(), 3);
    // A quit from another thread while the loop runs.
    std::thread quitter;
    QTimer::singleShot(0, [&] { quitter = std::thread([] { QuitUserInterface(4); }); });
    EXPECT_EQ(RunUserInterface(), 4);
    quitter.join();
}

// A pause on the UI thread sleeps in the event loop, whose timers count whole milliseconds and
// are set to wake it early; the protocol owes the whole pause before the next request, so none
// may end before it is over, also for lengths between two milliseconds.
TEST_F(UiFixture, APauseOnTheUiThreadLastsAtLeastWhatWasAsked) {
    show();
    for (double asked_s : {0.0005, 0.0021, 0.0105, 0.0333, 0.1}) {
        const auto begin = std::chrono::steady_clock::now();
        Delay(asked_s);
        const double took_s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        EXPECT_GE(took_s, asked_s) << "Delay(" << asked_s << ")";
    }
}
