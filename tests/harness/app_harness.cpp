/*
 * Stands in for the sensor and the user around one running program. Suite set-up starts the
 * program once per process; SetUp then clears the records and installs a line responder, a clock
 * and pop-up answers that all point into the current fixture. Bytes the program writes reach the
 * responder, which cuts out one request, records it, and hands it to the handler the test chose;
 * the handler's answer goes back as the reply. TearDown unhooks all this before the fixture dies.
 * A mutex guards the handlers and recorded requests, since the line may be served on another
 * thread.
 */
#include "harness/app_harness.h"

#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "app/app.h"
#include "panel/capture_settings.h"
#include "panel/panel_contract.h"
#include "platform/datetime.h"
#include "support/scratch_dir.h"
#include "ui/ui.h"
#include "ui/ui_qt.h"

namespace harness {

Bytes modbus_read_response(std::uint8_t slave, std::uint16_t value) {
    // Address, function 3, byte count 2, then the register high byte first: 0x1234 goes out as 12
    // 34. The CRC brings it to 7 bytes.
    return with_modbus_crc({slave, 0x03, 0x02, static_cast<std::uint8_t>(value >> 8),
                            static_cast<std::uint8_t>(value & 0xFF)});
}

std::string hex(const Bytes& bytes) {
    std::string text;
    // Room for the longest piece, a space, two digits and the terminator.
    char digits[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, text.empty() ? "%02X" : " %02X", byte);
        text += digits;
    }
    return text;
}

namespace {

std::size_t modbus_request_length(const Bytes& bytes) {
    // Function 0x10 gives its data length in byte 6: seven leading bytes, the data and two CRC
    // bytes, so 4 data bytes make 13. With fewer than 7 bytes the fallback of 8 still exceeds what
    // has arrived, so the caller waits for more.
    if (bytes.size() >= 7 && bytes[1] == 0x10) {
        return 9u + bytes[6];
    }
    return 8;
}

// Shuts the program down after the last test, while the toolkit is still whole (an atexit
// handler would run after the toolkit's own statics are gone).
class ShutDownAfterLastTest : public ::testing::Environment {
  public:
    void TearDown() override { shut_down(); }
};

}  // namespace

void AppHarness::SetUpTestSuite() {
    // GoogleTest calls this for each suite built on the fixture, but start-up may happen once per
    // process.
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    // The program's own state file must not leak in from (or out to) the developer's account.
    // Both are removed when the process exits.
    setenv("XDG_CONFIG_HOME",
           testsupport::ScratchDir::for_process("solvanti-harness").string().c_str(), 1);
    // Backups of programming go to a scratch folder too.
    setenv("XDG_DATA_HOME",
           testsupport::ScratchDir::for_process("solvanti-harness-data").string().c_str(), 1);
    // Static because Qt's application object needs argc and argv to stay valid for its whole life.
    static int argc = 1;
    static char name[] = "solvanti-config";
    static char* argv[] = {name, nullptr};
    if (start_up(argc, argv) != 0) {
        std::fprintf(stderr, "harness: start-up failed\n");
        std::abort();
    }
    ::testing::AddGlobalTestEnvironment(new ShutDownAfterLastTest);
}

void AppHarness::SetUp() {
    {
        // The lock must end with this block: answer_zeta() and answer_modbus() below take the same
        // non-recursive mutex.
        std::lock_guard lock(mutex_);
        commands_.clear();
        requests_.clear();
    }
    popups.clear();
    status_while_asked.clear();
    file_popup_titles.clear();
    file_answers.clear();
    questions.clear();
    confirm_answers.clear();
    // Batch work: a test that wants the question before programming turns it on.
    SetPreference("programming/askFirst", 0);  // kAskBeforeProgrammingKey
    list_popups.clear();
    list_answers.clear();
    list_buttons.clear();
    list_button_answers.clear();
    capture_settings.reset();
    prompts.clear();
    prompt_answers.clear();
    cancel_progress_at = -1;
    // Until a test installs its own handlers, both protocols meet silence.
    answer_zeta([](const std::string&) { return std::optional<std::string>{}; });
    answer_modbus([](const Bytes&) { return Bytes{}; });
    // The line hands over every byte written since the last reply; a request met with silence
    // stays in it (a port kept open for several requests, as a bus scan does): `consumed`
    // skips the requests already taken.
    auto consumed = std::make_shared<std::size_t>(0);
    // Copies of this callback share one count through the pointer. For example, after one
    // unanswered 8-byte request the count is 8; when 16 bytes are handed over next, the second
    // request is read from offset 8. A reply sets the count back to 0.
    port_.set_responder([this, consumed](const Bytes& written) -> Bytes {
        if (written.size() < *consumed) *consumed = 0;  // the line started a new request
        const Bytes bytes(written.begin() + static_cast<std::ptrdiff_t>(*consumed), written.end());
        if (bytes.empty()) {
            return {};
        }
        // Slave 129 (0x81) begins a Modbus request with the framed start byte: a whole
        // request with its CRC right is taken as Modbus.
        const bool modbus_at_129 = bytes.size() >= 8 && modbus_request_length(bytes) == 8 &&
                                   modbus_crc(bytes.data(), 6) == (bytes[6] | (bytes[7] << 8));
        Bytes reply;
        if (bytes[0] == 0x81 && !modbus_at_129) {
            const std::optional<std::string> command = zeta_command(bytes);
            // An incomplete frame leaves the count alone, so its bytes are looked at again
            // together with those that follow.
            if (!command) {
                return {};
            }
            ZetaHandler handler;
            {
                // The handler is copied under the lock and called outside it, so a handler may
                // itself read the records or install another handler without deadlocking.
                std::lock_guard lock(mutex_);
                commands_.push_back(*command);
                handler = zeta_;
            }
            *consumed += zeta_frame(*command).size();
            const std::optional<std::string> text = handler(*command);
            if (text) reply = zeta_frame(*text);
        } else {
            const std::size_t length = modbus_request_length(bytes);
            // A partial request is neither recorded nor consumed.
            if (bytes.size() < length) {
                return {};
            }
            const Bytes request(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
            ModbusHandler handler;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(request);
                handler = modbus_;
            }
            *consumed += length;
            reply = handler(request);
        }
        if (!reply.empty()) *consumed = 0;  // a reply empties what the line hands over
        return reply;
    });
    // Both calls hand out pointers to members of this fixture, which is why TearDown() has to
    // withdraw them.
    solvanti::platform::set_clock(&clock_);
    solvanti::serial::set_backend(&port_);

    // One responder object serves all tests, while the callbacks capture the current fixture, so
    // each SetUp() must assign them anew.
    static PopupResponder responder;
    responder.messageWithDetail = [this](const std::string& title, const std::string& message,
                                         const std::string& detail) {
        // Noted here and in the confirm callback alike, so status_while_asked follows the merged
        // order of messages and questions, not the index of either list.
        note_status_while_asked();
        popups.push_back({title, message, detail});
    };
    responder.message = [this](const std::string& title, const std::string& message) {
        note_status_while_asked();
        popups.push_back({title, message, ""});
    };
    responder.fileSelect = [this](const FileSelectRequest& request, std::string& path) {
        file_popup_titles.push_back(request.title);
        // With no answer queued, or a queued cancel, the caller's path stays as it was.
        if (file_answers.empty()) {
            return VAL_NO_FILE_SELECTED;
        }
        const auto [result, chosen] = file_answers.front();
        file_answers.pop_front();
        if (result != VAL_NO_FILE_SELECTED) {
            path = chosen;
        }
        return result;
    };
    responder.confirm = [this](const std::string& title, const std::string& message) {
        note_status_while_asked();
        questions.push_back({title, message, {}});
        if (confirm_answers.empty()) {
            return 0;
        }
        const int answer = confirm_answers.front();
        confirm_answers.pop_front();
        return answer;
    };
    responder.listSelect = [this](const std::string&, const std::vector<std::string>& items) {
        list_popups.push_back(items);
        if (list_answers.empty()) {
            return -1;
        }
        const int answer = list_answers.front();
        list_answers.pop_front();
        return answer;
    };
    responder.listAction = [this](const std::string& title, const std::vector<std::string>& items,
                                  const std::vector<std::string>& buttons, int& button) {
        // The button answer is used up even when the list is then cancelled: with button 1 queued
        // and no list answer, the caller gets button 1 and index -1. Lines and index go through
        // listSelect, so both kinds of list share one queue.
        list_buttons.push_back(buttons);
        button = 0;
        if (!list_button_answers.empty()) {
            button = list_button_answers.front();
            list_button_answers.pop_front();
        }
        return responder.listSelect(title, items);
    };
    SetCaptureSettingsResponder([this](int& count, double& pause_s) {
        // Unlike the queued answers, this one is not used up: it serves each later pop-up until
        // the test changes it.
        if (!capture_settings) {
            return 0;
        }
        count = capture_settings->first;
        pause_s = capture_settings->second;
        return 1;
    });
    responder.prompt = [this](const std::string& title, const std::string& message,
                              std::string& text) {
        prompts.push_back({title, message, {}});
        // A queued nullopt cancels one prompt and is removed, so {nullopt, "abc"} cancels the
        // first and answers the second with "abc".
        if (prompt_answers.empty() || !prompt_answers.front()) {
            if (!prompt_answers.empty()) prompt_answers.pop_front();
            return 0;
        }
        text = *prompt_answers.front();
        prompt_answers.pop_front();
        return 1;
    };
    responder.progress = [this](int done, int, const std::string&) {
        // With cancel_progress_at at 3, steps 0 to 2 go on and step 3 or any later one reports
        // Cancel, even if 3 itself is skipped.
        return cancel_progress_at >= 0 && done >= cancel_progress_at ? 1 : 0;
    };
    SetPopupResponder(&responder);
    // The window is shared, so a port chosen by an earlier test would otherwise still be selected.
    SetCtrlVal(MainPanel, ComPortSelector, 1);
    // The operations' own bytes and texts: a test of programming with backup and read-back
    // turns it on itself.
    SetCtrlVal(ProgrammingPage, GuardedProgrammingToggle, 0);
}

void AppHarness::TearDown() {
    // Pop-ups are unhooked first; their callbacks hold a pointer to this fixture, which GoogleTest
    // destroys after TearDown().
    SetPopupResponder(nullptr);
    SetCaptureSettingsResponder({});
    solvanti::serial::set_backend(nullptr);
    solvanti::platform::set_clock(nullptr);
    SetLocalTimeSource({});
}

void AppHarness::use_real_line_and_clock() {
    // Call it after AppHarness::SetUp(), which would otherwise put the in-memory line and fake
    // clock back.
    solvanti::serial::set_backend(nullptr);
    solvanti::platform::set_clock(nullptr);
}

void AppHarness::note_status_while_asked() {
    std::string status, detail;
    // Without a main panel an entry of two empty strings is still added, keeping the entries in
    // step with the pop-ups.
    if (MainPanel != 0) {
        GetCtrlVal(MainPanel, StatusText, status);
        GetCtrlVal(MainPanel, StatusDetail, detail);
    }
    status_while_asked.emplace_back(status, detail);
}

void AppHarness::answer_zeta(ZetaHandler handler) {
    // A request already being served on another thread may still finish with the previous handler,
    // because the responder works on its own copy.
    std::lock_guard lock(mutex_);
    zeta_ = std::move(handler);
}
void AppHarness::answer_modbus(ModbusHandler handler) {
    std::lock_guard lock(mutex_);
    modbus_ = std::move(handler);
}
void AppHarness::clear_commands() {
    std::lock_guard lock(mutex_);
    commands_.clear();
    requests_.clear();
}
std::vector<std::string> AppHarness::zeta_commands() const {
    // Returns a copy, so the test can walk it while the line goes on recording.
    std::lock_guard lock(mutex_);
    return commands_;
}
std::vector<Bytes> AppHarness::modbus_requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void AppHarness::click(int panel, int control) {
    QWidget* widget = solvanti::ui::ControlWidget(panel, control);
    // A failed ASSERT leaves click() but not the calling test, which runs on without the click
    // having happened.
    ASSERT_NE(widget, nullptr) << "no control " << control << " on panel " << panel;
    ASSERT_TRUE(widget->isEnabled()) << "control " << control << " is dimmed";
    QTest::mouseClick(widget, Qt::LeftButton);
}

std::string AppHarness::text(int panel, int control) {
    std::string value;
    // EXPECT rather than ASSERT, because GoogleTest's fatal checks cannot be used in a function
    // that returns a value.
    EXPECT_EQ(GetCtrlVal(panel, control, value), 0) << "control " << control;
    return value;
}

int AppHarness::led_colour() {
    int colour = -1;
    EXPECT_EQ(GetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, colour), 0);
    return colour;
}

std::string AppHarness::status_text() {
    return text(MainPanel, StatusText);
}

bool AppHarness::dimmed(int panel, int control) {
    // Starting at -1 makes a failed read that leaves it unset report "not dimmed" besides the
    // recorded failure.
    int value = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, control, ATTR_DIMMED, value), 0) << "control " << control;
    return value == 1;
}

std::string AppHarness::cell(int panel, int control, int column, int row) {
    std::string value;
    // The column comes before the row, in the arguments as in the point.
    EXPECT_EQ(GetTableCellVal(panel, control, MakePoint(column, row), value), 0);
    return value;
}

void AppHarness::set_value(int panel, int control, int value) {
    EXPECT_EQ(SetCtrlVal(panel, control, value), 0) << "control " << control;
}
void AppHarness::set_value(int panel, int control, double value) {
    // The argument's type picks the overload: 0.2 lands here, while a plain 7 goes to the int
    // version.
    EXPECT_EQ(SetCtrlVal(panel, control, value), 0) << "control " << control;
}
void AppHarness::set_value(int panel, int control, const char* value) {
    EXPECT_EQ(SetCtrlVal(panel, control, value), 0) << "control " << control;
}

}  // namespace harness
