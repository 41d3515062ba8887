#pragma once
// Runs the real program offscreen inside a test process: the real panel file, the real
// start-up, an in-memory sensor line behind every COM port, virtual time behind every wait, and
// a recorder in place of the pop-ups. The toolkit allows one start-up per process, so every
// test of a binary shares one window; SetUp() gives each test a fresh line, clock and pop-up
// record, and tests set the control values they rely on.
//
// The sensor side decodes and encodes frames with code of its own (not the link's), so a
// mistake in the link shows up as a failed test rather than as two wrongs agreeing.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "support/frame_codec.h"

namespace harness {

using Bytes = testframes::Bytes;

// The tests' codec of both wire formats (tests/support/frame_codec.h).
using testframes::modbus_crc;
using testframes::with_modbus_crc;
using testframes::zeta_check;
using testframes::zeta_command;
using testframes::zeta_frame;
// A 7-byte Read Holding Registers response for one register.
Bytes modbus_read_response(std::uint8_t slave, std::uint16_t value);
std::string hex(const Bytes& bytes);  // "01 03 00 ..."

struct Popup {
    std::string title;
    std::string message;
    std::string detail;  // shown below the message (file errors: path and reason)
};

class AppHarness : public ::testing::Test {
  public:
    static void SetUpTestSuite();

  protected:
    void SetUp() override;
    void TearDown() override;

    // ---- the sensor side ----------------------------------------------------------
    // A framed sensor: called with each complete command; a reply text is sent back framed,
    // nullopt stays silent. Modbus requests go to the Modbus handler.
    using ZetaHandler = std::function<std::optional<std::string>(const std::string& command)>;
    // A Modbus slave: called with each complete request (8 bytes, or 13 for the "ZETA" write);
    // returns the response bytes, empty for silence.
    using ModbusHandler = std::function<Bytes(const Bytes& request)>;
    // For tests against a real device (the simulator on a pseudo-terminal): the real serial
    // layer and the real clock in place of the in-memory line and the fake clock, until TearDown.
    void use_real_line_and_clock();
    void answer_zeta(ZetaHandler handler);
    void answer_modbus(ModbusHandler handler);
    // Every framed command the tool has sent since SetUp, in order (both tries count).
    std::vector<std::string> zeta_commands() const;
    // Every Modbus request the tool has sent since SetUp.
    std::vector<Bytes> modbus_requests() const;
    solvanti::serial::MemoryPort& line() { return port_; }
    solvanti::platform::FakeClock& clock() { return clock_; }

    // ---- the user side -------------------------------------------------------------
    // Clicks the real widget as a user would (the callbacks run inside this call).
    void click(int panel, int control);
    std::string text(int panel, int control);
    int led_colour();           // StatusLed
    std::string status_text();  // StatusText
    bool dimmed(int panel, int control);
    std::string cell(int panel, int control, int column, int row);
    // Sets a numeric or text input from the test (no event), as restored state would.
    void set_value(int panel, int control, int value);
    void set_value(int panel, int control, double value);
    void set_value(int panel, int control, const char* value);

    // ---- pop-ups -------------------------------------------------------------------
    std::vector<Popup> popups;  // MessagePopup calls, in order
    // StatusText and StatusDetail as each MessagePopup or ConfirmPopup found them, in order.
    std::vector<std::pair<std::string, std::string>> status_while_asked;
    std::vector<std::string> file_popup_titles;  // FileSelectPopup titles, in order
    // Answers for the next FileSelectPopup calls: (result, path). None left: cancelled (0).
    std::deque<std::pair<int, std::string>> file_answers;
    std::vector<Popup> questions;  // ConfirmPopup calls, in order
    // Answers for the next ConfirmPopup calls (1 Yes, 0 No). None left: No.
    std::deque<int> confirm_answers;
    std::vector<std::vector<std::string>> list_popups;  // the lines of each ListSelectPopup
    // Answers for the next ListSelectPopup calls (an index, -1 cancel). None left: cancelled.
    std::deque<int> list_answers;
    // The buttons of ListActionPopup calls (each list's buttons), and the button the next ones
    // press (an index into them; none left: the first). Their lines go to list_popups.
    std::vector<std::vector<std::string>> list_buttons;
    std::deque<int> list_button_answers;
    // The capture settings the next CaptureSettingsPopup answers (nothing: cancelled).
    std::optional<std::pair<int, double>> capture_settings;
    std::vector<Popup> prompts;  // PromptPopup calls
    // Answers for the next PromptPopup calls (nothing: cancelled). None left: cancelled.
    std::deque<std::optional<std::string>> prompt_answers;
    // The progress step (done) at which Cancel is pressed; -1 never.
    int cancel_progress_at = -1;
    void clear_commands();

  private:
    void note_status_while_asked();
    solvanti::serial::MemoryPort port_;
    solvanti::platform::FakeClock clock_;
    ZetaHandler zeta_;
    ModbusHandler modbus_;
    // The line is served on whichever thread talks to it (the UI thread, the logger's timer).
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;
    std::vector<Bytes> requests_;
};

}  // namespace harness
