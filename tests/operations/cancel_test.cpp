// Cancelling an operation that waits on a silent sensor, in virtual time: Escape, the Cancel
// button and Quit end its waits at once; it ends as a failed exchange with the texts a silent
// sensor gives, the port is closed, and the next operation works.
#include <gmock/gmock.h>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>

#include "operations/ops_fixture.h"
#include "platform/wait_hook.h"
#include "ui/ui_qt.h"

namespace {

using harness::hex;
using opstest::Bytes;
using opstest::OpsTest;

// Carries out a user gesture once virtual time has reached a set point inside an operation's
// waits (the waits run the slice hook between slices of virtual time).
struct Gesture {
    static inline Gesture* current = nullptr;
    solvanti::platform::FakeClock* clock = nullptr;
    double at_s = 0;
    std::function<void()> act;
    double done_at_s = -1;

    static void hook() {
        Gesture* g = current;
        if (g == nullptr || g->done_at_s >= 0 || g->clock->now_s() < g->at_s) return;
        g->done_at_s = g->clock->now_s();
        g->act();
    }
};

class Cancel : public OpsTest {
  protected:
    void TearDown() override {
        solvanti::platform::set_blocked_wait_hook(nullptr);
        Gesture::current = nullptr;
        OpsTest::TearDown();
    }

    // Runs the click with the gesture made `after_s` into it; returns the virtual seconds from
    // the gesture to the end of the operation.
    double click_and(int panel, int control, double after_s, std::function<void()> act) {
        gesture_ = Gesture{&clock(), clock().now_s() + after_s, std::move(act)};
        Gesture::current = &gesture_;
        solvanti::platform::set_blocked_wait_hook(&Gesture::hook);
        click(panel, control);
        solvanti::platform::set_blocked_wait_hook(nullptr);
        Gesture::current = nullptr;
        EXPECT_GE(gesture_.done_at_s, 0) << "the operation ended before the gesture";
        return clock().now_s() - gesture_.done_at_s;
    }

  public:
    static void press_escape() {
        QTest::keyClick(solvanti::ui::ControlWidget(MainPanel, MainTabs), Qt::Key_Escape);
    }
    static void press_cancel() {
        QWidget* button = solvanti::ui::ControlWidget(MainPanel, CancelButton);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << "Cancel must be usable while an operation runs";
        QTest::mouseClick(button, Qt::LeftButton);
    }

  private:
    Gesture gesture_;
};

TEST_F(Cancel, TheButtonIsUsableOnlyWhileAnOperationRuns) {
    EXPECT_TRUE(dimmed(MainPanel, CancelButton));
    bool usable_during = false;
    answer_zeta([&](const std::string&) -> std::optional<std::string> {
        usable_during = !dimmed(MainPanel, CancelButton);
        return "812";
    });
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_TRUE(usable_during);
    EXPECT_TRUE(dimmed(MainPanel, CancelButton));
    EXPECT_EQ(status_text(), "OK!");
}

struct FramedCase {
    const char* name;
    void (*gesture)();
};

void PrintTo(const FramedCase& c, std::ostream* os) {
    *os << c.name;
}

class CancelFramed : public Cancel, public ::testing::WithParamInterface<FramedCase> {};

TEST_P(CancelFramed, ReadingTheSettingsEndsAtOnceAsFailedExchanges) {
    answer_zeta([](const std::string&) { return std::nullopt; });  // silent
    // 1.0 s into the first try's 2.0 s wait for a reply.
    const double took_s = click_and(SettingsPage, ReadSettingsButton, 1.1, GetParam().gesture);
    EXPECT_LE(took_s, 0.2);

    // Every row failed; the dialogue says the wait was cancelled and the rest never sent.
    EXPECT_EQ(comm_log(),
              "Read all parameters from Solvanti:\n\n"
              "PC --> Sensor: GetFirmwareVersion!\n(cancelled)\n\n"
              "(not sent: GetSerialNumber!, GetIDN!, GetFamily!, GetAddress!)\n\n");
    EXPECT_THAT(text(MainPanel, StatusDetail),
                ::testing::MatchesRegex("Read settings at [0-9]{2}:[0-9]{2}:[0-9]{2}: Cancelled"));
    for (int row = 1; row <= 5; ++row)
        EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, row), "Error!");
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"GetFirmwareVersion!"});
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_FALSE(line().is_open());
    EXPECT_FALSE(dimmed(SettingsPage, ReadSettingsButton));
    EXPECT_TRUE(dimmed(MainPanel, CancelButton));

    // The next operation runs as usual.
    answer_zeta([](const std::string&) { return std::optional<std::string>("0C"); });
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 5), "0C");
}

INSTANTIATE_TEST_SUITE_P(Gestures, CancelFramed,
                         ::testing::Values(FramedCase{"Escape", &Cancel::press_escape},
                                           FramedCase{"CancelButton", &Cancel::press_cancel}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Cancel, AModbusReadingEndsAtOnceWithTheSilentSensorsTexts) {
    set_value(ModbusPage, ModbusAddressInput, 1);
    answer_modbus([](const Bytes&) { return Bytes{}; });  // silent
    SetCtrlVal(ModbusPage, ModbusCountsDisplay, "old");
    const double took_s = click_and(ModbusPage, ReadCountsButton, 0.5, &Cancel::press_cancel);
    EXPECT_LE(took_s, 0.2);

    const Bytes request = harness::with_modbus_crc({0x01, 0x03, 0x00, 0x03, 0x00, 0x01});
    EXPECT_EQ(modbus_log(),
              "Reading counts via MODBUS protocol...\n\nPC     --> Sensor: " + hex(request) +
                  "\n\nError during reading counts! Errorcode:-3"
                  "\nPlease check if sensor is in MODBUS mode!"
                  "\nPlease check for correct MODBUS address!");
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "error");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_FALSE(line().is_open());
    EXPECT_FALSE(dimmed(ModbusPage, ReadCountsButton));

    const Bytes response = harness::modbus_read_response(1, 812);
    answer_modbus([&](const Bytes&) { return response; });
    click(ModbusPage, ReadCountsButton);
    EXPECT_EQ(text(ModbusPage, ModbusCountsDisplay), "812");
    EXPECT_EQ(status_text(), "OK!");
}

// The Quit button, the menu's Quit and its shortcut all do the same during an operation.
class QuitDuring : public Cancel, public ::testing::WithParamInterface<FramedCase> {};

TEST_P(QuitDuring, AnOperationIsCancelledThenTheProgramQuits) {
    answer_zeta([](const std::string&) { return std::nullopt; });
    const double took_s = click_and(SettingsPage, ReadSettingsButton, 1.1, GetParam().gesture);
    EXPECT_LE(took_s, 0.2);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_FALSE(line().is_open());
    // quit_program runs once the operation has returned: the event loop then ends at once.
    QCoreApplication::processEvents();
    QTimer guard;  // against a hang
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QuitUserInterface(99); });
    guard.start(5000);
    EXPECT_EQ(RunUserInterface(), 0);
}

QAction* quit_action() {
    return solvanti::ui::PanelWidget(MainPanel)->findChild<QAction*>("QuitAction");
}

INSTANTIATE_TEST_SUITE_P(
    Ways, QuitDuring,
    ::testing::Values(
        FramedCase{"QuitButton",
                   [] {
                       QTest::mouseClick(solvanti::ui::ControlWidget(MainPanel, QuitButton),
                                         Qt::LeftButton);
                   }},
        FramedCase{"CtrlQ",
                   [] {
                       QTest::keyClick(solvanti::ui::ControlWidget(MainPanel, MainTabs), Qt::Key_Q,
                                       Qt::ControlModifier);
                   }},
        FramedCase{"MenuEntry",
                   [] {
                       // What the menu shows while the operation runs: Quit only.
                       auto* menu =
                           solvanti::ui::PanelWidget(MainPanel)->findChild<QMenu*>("FileMenu");
                       emit menu->aboutToShow();
                       for (QAction* a : menu->actions()) {
                           if (!a->isSeparator()) {
                               EXPECT_EQ(a->isEnabled(), a == quit_action())
                                   << a->text().toStdString();
                           }
                       }
                       quit_action()->trigger();
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
