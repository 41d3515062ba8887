// Values, attributes and the events that only the user's own actions raise.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSpinBox>

#include <utility>
#include <vector>

#include "ui/ui_widgets.h"
#include "ui_fixture.h"

using namespace uitest;

// Sets a number as double and reads it back as int and as double. What lies outside a control's
// range is moved to its nearest end and the call still succeeds: 99 in the spin box becomes 50,
// and -5 becomes 0.
TEST_F(UiFixture, NumericValuesConvertAndStayWithinRange) {
    // The decimal box shows how a fraction is read as int: 2.5 comes back as 3, rounded and not
    // cut, while the double keeps 2.5.
    struct Case {
        int control;
        double set;
        int asInt;
        double asDouble;
    } cases[] = {
        {kSpin, 30, 30, 30},      {kSpin, 99, 50, 50}, {kSpin, -5, 0, 0},  {kDouble, 2.5, 3, 2.5},
        {kDouble, -20, -10, -10}, {kToggle, 1, 1, 1},  {kToggle, 0, 0, 0}, {kLed, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SetCtrlVal(panel, c.control, c.set), 0) << c.control;
        // No case expects -99, so a read that returned 0 without writing its result would be
        // noticed.
        int i = -99;
        double d = -99;
        ASSERT_EQ(GetCtrlVal(panel, c.control, i), 0);
        ASSERT_EQ(GetCtrlVal(panel, c.control, d), 0);
        EXPECT_EQ(i, c.asInt) << c.control << " set " << c.set;
        EXPECT_DOUBLE_EQ(d, c.asDouble) << c.control << " set " << c.set;
    }
    ASSERT_EQ(SetCtrlVal(panel, kSpin, 12), 0);  // the int overload
    EXPECT_EQ(static_cast<QSpinBox*>(widget(panel, kSpin))->value(), 12);
    // NaN cannot be moved into a range, so it is refused, unlike numbers that are merely too large
    // or too small.
    EXPECT_EQ(SetCtrlVal(panel, kSpin, std::nan("")), kUiWrongType);
    EXPECT_EQ(SetCtrlVal(panel, kLabel, 3), kUiWrongType);
    // Text is not converted for a numeric control, even when it reads as a number.
    EXPECT_EQ(SetCtrlVal(panel, kSpin, "3"), kUiWrongType);
}

TEST_F(UiFixture, TextBoxAppendsWhileOtherTextControlsReplace) {
    // The pieces are joined as they come. A line ends only where a text brings its own newline,
    // which is why the expected text has "GetIDN!" on the first line.
    ASSERT_EQ(SetCtrlVal(panel, kLog, "PC --> Sensor: "), 0);
    ASSERT_EQ(SetCtrlVal(panel, kLog, "GetIDN!\n"), 0);
    ASSERT_EQ(SetCtrlVal(panel, kLog, "OK"), 0);
    ASSERT_EQ(SetCtrlVal(panel, kLabel, "first"), 0);
    ASSERT_EQ(SetCtrlVal(panel, kLabel, "Communication\nin progress!"), 0);
    ASSERT_EQ(SetCtrlVal(panel, kReadOnly, "a"), 0);
    ASSERT_EQ(SetCtrlVal(panel, kReadOnly, "b"), 0);
    // Eleven characters for a field of eight: the first eight are kept and the call still returns
    // 0, so a caller is not told about the cut.
    ASSERT_EQ(SetCtrlVal(panel, kInput, "abcdefghijk"), 0);  // maxLength 8 in the file
    std::string text;
    ASSERT_EQ(GetCtrlVal(panel, kLog, text), 0);
    EXPECT_EQ(text, "PC --> Sensor: GetIDN!\nOK");
    EXPECT_EQ(static_cast<QLabel*>(widget(panel, kLabel))->text(), "Communication\nin progress!");
    ASSERT_EQ(GetCtrlVal(panel, kReadOnly, text), 0);
    EXPECT_EQ(text, "b");
    ASSERT_EQ(GetCtrlVal(panel, kInput, text), 0);
    EXPECT_EQ(text, "abcdefgh");
    // Replaces the three pieces in one call, and the closing newline is part of what is read back.
    ASSERT_EQ(ResetTextBox(panel, kLog, "Title\n"), 0);
    ASSERT_EQ(GetCtrlVal(panel, kLog, text), 0);
    EXPECT_EQ(text, "Title\n");
    // A label takes text through SetCtrlVal, but resetting is for text boxes alone among the two.
    EXPECT_EQ(ResetTextBox(panel, kLabel, "x"), kUiWrongType);
    ASSERT_EQ(SetCtrlVal(panel, kLabel, "Grüße"), 0);  // UTF-8 both ways
    ASSERT_EQ(GetCtrlVal(panel, kLabel, text), 0);
    EXPECT_EQ(text, "Grüße");
}

// A text box takes what it is given on the next turn of the event loop, in the order given: a
// title that replaces the text drops what came before it, and what follows it stays.
TEST_F(UiFixture, TextBoxShowsEveryTextByTheNextTurnOfTheEventLoop) {
    show();
    auto* log = static_cast<QPlainTextEdit*>(widget(panel, kLog));
    // A case is a series of calls and the text the box must show after them. The calls are made
    // without serving the event loop in between, so they have to keep their order while they wait.
    struct Case {
        const char* name;
        std::vector<std::pair<bool, const char*>> calls;  // true: ResetTextBox
        const char* shown;
    } cases[] = {
        {"appends",
         {{false, "PC --> Sensor: "}, {false, "GetIDN!\n"}, {false, "OK"}},
         "before\nPC --> Sensor: GetIDN!\nOK"},
        {"a title between",
         {{false, "old line\n"}, {true, "Program IDN:\n\n"}, {false, "PC"}},
         "Program IDN:\n\nPC"},
        {"emptied last", {{false, "a\n"}, {true, ""}}, ""},
        {"emptied, then a line", {{true, ""}, {false, ""}, {false, "b\n"}}, "b\n"},
    };
    for (const Case& c : cases) {
        // Puts a known text into the widget itself before the case begins. In the first case it
        // has to survive the appends; in the other three the reset must drop it.
        ResetTextBox(panel, kLog, "before\n");
        QCoreApplication::processEvents();
        for (const auto& [reset, text] : c.calls) {
            // The flag picks the call: with true the text replaces what is there, with false it is
            // added at the end.
            ASSERT_EQ(reset ? ResetTextBox(panel, kLog, text) : SetCtrlVal(panel, kLog, text), 0);
        }
        // One turn must be enough, and the text is then read from the widget, which is what the
        // user sees.
        QCoreApplication::processEvents();
        EXPECT_EQ(log->toPlainText().toStdString(), c.shown) << c.name;
    }
}

TEST_F(UiFixture, TextBoxKeepsTheNewestLineInView) {
    show();
    auto* log = static_cast<QPlainTextEdit*>(widget(panel, kLog));
    // Far more lines than the box can show, so that it has to scroll.
    for (int i = 0; i < 200; ++i)
        SetCtrlVal(panel, kLog, ("line " + std::to_string(i) + "\n").c_str());
    ProcessDrawEvents();
    QScrollBar* bar = log->verticalScrollBar();
    // Without a scroll range, value and maximum would both be 0 and the next check would pass
    // without any scrolling.
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(UiFixture, AttributesChangeWhatTheUserSees) {
    auto* go = static_cast<QAbstractButton*>(widget(panel, kGo));
    // Dimmed is the reverse of Qt's enabled: 1 switches the button off, 0 switches it on again.
    ASSERT_EQ(SetCtrlAttribute(panel, kGo, ATTR_DIMMED, 1), 0);
    EXPECT_FALSE(go->isEnabled());
    int dimmed = -1;
    ASSERT_EQ(GetCtrlAttribute(panel, kGo, ATTR_DIMMED, dimmed), 0);
    EXPECT_EQ(dimmed, 1);
    ASSERT_EQ(SetCtrlAttribute(panel, kGo, ATTR_DIMMED, 0), 0);
    EXPECT_TRUE(go->isEnabled());

    ASSERT_EQ(SetCtrlAttribute(panel, kGo, ATTR_LABEL_TEXT, "Stop Logging!"), 0);
    EXPECT_EQ(go->text(), "Stop Logging!");
    std::string label;
    ASSERT_EQ(GetCtrlAttribute(panel, kGo, ATTR_LABEL_TEXT, label), 0);
    EXPECT_EQ(label, "Stop Logging!");

    // Colours are 0xRRGGBB numbers, and the same number must come back from the widget and from
    // the getter.
    ASSERT_EQ(SetCtrlAttribute(panel, kLed, ATTR_ON_COLOR, 0xFFFF00), 0);
    EXPECT_EQ(static_cast<solvanti::ui::Led*>(widget(panel, kLed))->onColor(), 0xFFFF00);
    int colour = 0;
    ASSERT_EQ(GetCtrlAttribute(panel, kLed, ATTR_ON_COLOR, colour), 0);
    EXPECT_EQ(colour, 0xFFFF00);

    // The limit set here takes the place of the eight characters from the panel file, so "12345"
    // is cut to "123".
    ASSERT_EQ(SetCtrlAttribute(panel, kInput, ATTR_MAX_ENTRY_LENGTH, 3), 0);
    SetCtrlVal(panel, kInput, "12345");
    std::string text;
    GetCtrlVal(panel, kInput, text);
    EXPECT_EQ(text, "123");
    // A length of -1 is accepted and must come back as -1, not as some length the widget uses
    // inside.
    ASSERT_EQ(SetCtrlAttribute(panel, kInput, ATTR_MAX_ENTRY_LENGTH, -1), 0);
    int length = 0;
    ASSERT_EQ(GetCtrlAttribute(panel, kInput, ATTR_MAX_ENTRY_LENGTH, length), 0);
    EXPECT_EQ(length, -1);

    // The calls run while the list is filled. kUiWrongType means that the control lacks the
    // attribute or the value has the wrong type, such as a label given as int; kUiBadCell means an
    // unknown attribute or a value out of range, where 0x1000000 is one above the highest colour.
    struct Case {
        const char* what;
        int rc, expected;
    } cases[] = {
        {"colour of a button", SetCtrlAttribute(panel, kGo, ATTR_ON_COLOR, 0xFF0000), kUiWrongType},
        {"colour out of range", SetCtrlAttribute(panel, kLed, ATTR_ON_COLOR, 0x1000000),
         kUiBadCell},
        {"unknown attribute", SetCtrlAttribute(panel, kGo, 999, 1), kUiBadCell},
        {"label as int", SetCtrlAttribute(panel, kGo, ATTR_LABEL_TEXT, 1), kUiWrongType},
        {"label of a spin box", SetCtrlAttribute(panel, kSpin, ATTR_LABEL_TEXT, "x"), kUiWrongType},
        {"entry length of a label", SetCtrlAttribute(panel, kLabel, ATTR_MAX_ENTRY_LENGTH, 3),
         kUiWrongType},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;
}

// One series of user actions in a fixed order; the recorded events must match it one for one.
TEST_F(UiFixture, UserActionsRaiseOneCommitEach) {
    show();
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    QTest::mouseClick(widget(panel, kToggle), Qt::LeftButton);
    int toggled = 0;
    GetCtrlVal(panel, kToggle, toggled);
    EXPECT_EQ(toggled, 1);

    auto* spin = static_cast<QSpinBox*>(widget(panel, kSpin));
    spin->setFocus();
    // Selects the number shown, so that the typed "12" replaces it.
    spin->selectAll();
    QTest::keyClicks(spin, "12");
    EXPECT_EQ(Events().size(), 2u) << "typing alone commits nothing";
    // Return commits the 12 and the arrow then steps to 13, which is why the spin box appears
    // twice in the expected events and ends at 13.
    QTest::keyClick(spin, Qt::Key_Return);
    QTest::keyClick(spin, Qt::Key_Up);  // an arrow step commits at once

    auto* input = static_cast<QLineEdit*>(widget(panel, kInput));
    input->setFocus();
    QTest::keyClicks(input, "hi");
    QTest::keyClick(input, Qt::Key_Return);

    // Outside tables the last two fields, row and column in a table's events, are 0. The spin box
    // has no third entry, so losing the focus to the line edit did not commit it again.
    const std::vector<Event> expected{{panel, kGo, EVENT_COMMIT, 0, 0},
                                      {panel, kToggle, EVENT_COMMIT, 0, 0},
                                      {panel, kSpin, EVENT_COMMIT, 0, 0},
                                      {panel, kSpin, EVENT_COMMIT, 0, 0},
                                      {panel, kInput, EVENT_COMMIT, 0, 0}};
    EXPECT_EQ(Events(), expected);
    int value = 0;
    GetCtrlVal(panel, kSpin, value);
    EXPECT_EQ(value, 13);

    // A button without a number still calls its callback.
    auto* plain = solvanti::ui::PanelWidget(panel)->findChild<QAbstractButton*>("plainButton");
    // Having no number, the button is looked up by its object name, and its calls are read from
    // Plain() instead of Events().
    ASSERT_NE(plain, nullptr);
    QTest::mouseClick(plain, Qt::LeftButton);
    EXPECT_EQ(Plain().size(), 1u);
}

// Sets a value in each of several kinds of control and in a table cell. If such changes raised
// events, a callback that sets a value would trigger callbacks in turn.
TEST_F(UiFixture, ChangesFromCodeRaiseNoEvents) {
    show();
    SetCtrlVal(panel, kSpin, 20);
    SetCtrlVal(panel, kDouble, 1.5);
    SetCtrlVal(panel, kToggle, 1);
    SetCtrlVal(panel, kInput, "typed by code");
    SetTableCellVal(page0, kCalTable, MakePoint(1, 1), "5");
    SetCtrlVal(panel, kLog, "x");
    ProcessDrawEvents();
    // Focus leaving the line edit must not take the code's text for the user's.
    widget(panel, kInput)->setFocus();
    // Qt reports the end of editing when a line edit loses the focus, so this step is the one that
    // could raise a false commit.
    widget(panel, kSpin)->setFocus();
    ProcessDrawEvents();
    EXPECT_TRUE(Events().empty());
}

TEST_F(UiFixture, DimmedControlsTakeNoClicks) {
    show();
    // The click is sent to the button although it is dimmed; the empty event list shows that it
    // had no effect.
    SetCtrlAttribute(panel, kGo, ATTR_DIMMED, 1);
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    EXPECT_TRUE(Events().empty());
}

namespace {
// Installed is a plain function and cannot capture a test's variables, so it leaves its results in
// these two globals.
int g_installedCalls = 0;
void* g_installedData = nullptr;
int Installed(int, int, int, void* data, int, int) {
    ++g_installedCalls;
    g_installedData = data;
    return 0;
}
}  // namespace

TEST_F(UiFixture, CallbackInstalledFromCodeRunsAfterThePanelFilesOne) {
    show();
    // Just the address matters here. The variable must live as long as the callback is installed,
    // which ends further down in this test.
    int data = 0;
    // Globals keep their value when the test is repeated in one process, so the count starts
    // afresh here.
    g_installedCalls = 0;
    ASSERT_EQ(InstallCtrlCallback(panel, kGo, Installed, &data), 0);
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    // One click reaches both callbacks: the fixture records its event and the installed one counts
    // once, with the data pointer passed through unchanged.
    EXPECT_EQ(Events().size(), 1u);
    EXPECT_EQ(g_installedCalls, 1);
    EXPECT_EQ(g_installedData, &data);
    // A null callback takes the installed one away and leaves the panel file's in place, so the
    // second click raises the events to 2 and the count stays at 1.
    ASSERT_EQ(InstallCtrlCallback(panel, kGo, nullptr, nullptr), 0);
    QTest::mouseClick(widget(panel, kGo), Qt::LeftButton);
    EXPECT_EQ(g_installedCalls, 1);
    EXPECT_EQ(Events().size(), 2u);
    // There is no control 99 on the panel, and the call says so at once, before any click.
    EXPECT_EQ(InstallCtrlCallback(panel, 99, Installed, nullptr), kUiBadControl);
}
