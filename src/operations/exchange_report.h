#pragma once
// What the window says beside the one-word status: which operation ran last, how it ended and,
// when it failed, what happened on the line and what the technician can do about it
// (StatusDetail on MainPanel, and the dialogue). StatusText and the cells keep their own texts.
//
// An operation names itself when it starts (show_busy), reports the outcome of each exchange
// (classify_exchange, note_outcome) and ends with show_result, which writes StatusDetail. UI
// thread only, apart from LineWatch.

#include <cstddef>
#include <string>
#include <vector>

#include "link/link_result.h"

// How one exchange ended, as far as the technician can act on it.
enum class LineOutcome {
    kOk,
    kNotPresent,  // no device stands for the port number
    kNotOpened,   // the device is there but could not be opened (nothing was sent)
    kNotWritten,  // the command could not be written
    kSilent,      // not a byte came back on either try
    kDamaged,     // bytes came back, but no reply that passed its checks
    kCancelled,   // the user cancelled the operation
    kRefused,     // the sensor answered "ERROR"
    kMisfit,      // a whole reply came, but it cannot be the answer to the command
    kNotDone,     // the operation refused before anything was sent (its own sentence says why)
};

// Counts the bytes the line brings to the calling thread from its construction on (replies,
// bytes hunted past and late bytes thrown away alike). Any thread.
class LineWatch {
  public:
    LineWatch();
    std::size_t received() const;

  private:
    std::size_t start_;
};

// The outcome of an exchange on `port` that ended in `result` after the line brought
// `received` bytes (over all its tries); `reply` is the reply text when it succeeded.
LineOutcome classify_exchange(int port, const LinkResult& result, std::size_t received,
                              const char* reply);

// One framed exchange of the running operation: zeta_exchange into reply_buffer (the caller
// holds the link lock), its outcome classified and noted for the report.
struct FramedRun {
    LineOutcome outcome = LineOutcome::kOk;
    LinkResult result;
};
FramedRun run_framed(int port, const char* command);

// The outcome of a Modbus exchange on `port` that ended in the link code `code` (0, or -1 to -4
// of link/link_errors.h) after the line brought `received` bytes: an exception response is a
// refusal, a response from another slave or to another function a misfit.
LineOutcome classify_modbus(int port, int code, std::size_t received);
// "the sensor answered Modbus exception 2: illegal data address" after such a refusal, else
// outcome_text(outcome, port, false).
std::string modbus_outcome_text(LineOutcome outcome, int port);

// Whether the operation should stop before its next command: nothing came back for the first
// one, so the rest would only wait the same way; or the user cancelled.
bool stop_after(LineOutcome outcome, bool first_command);

// One sentence for the user; framed tells the protocol the exchange spoke (for what to do).
// "No answer on COM 1 (/dev/ttyUSB0, FT232R USB UART) within 2 s: check cable and port; the
// sensor was last seen in Modbus mode: use Switch to Zeta"; "COM 5 is not present: ...".
std::string outcome_text(LineOutcome outcome, int port, bool framed);

// The dialogue's line after a command that failed: the tool's own words where no reply came
// ("(no reply)\n\n", "(not sent: the port did not open)\n\n", "(cancelled)\n\n"), else
// `reply_failed`, the operation's own text for a reply that failed its checks.
const char* failure_line(LineOutcome outcome, const char* reply_failed);
// "(not sent: GetIDN!, GetFamily!)\n\n" for the commands an operation left out; "" for none.
std::string not_sent_text(const std::vector<std::string>& commands);

// ---- the operation's report (UI thread) ----
// Starts the report of the operation `name` ("Read settings"): StatusDetail says it runs.
void begin_operation_report(const char* name);
// Keeps what an exchange of the running operation ended in: the first failure wins, a refusal
// is kept when nothing failed.
void note_outcome(LineOutcome outcome, int port, bool framed);
// The same with the operation's own sentence for it.
void note_outcome_text(LineOutcome outcome, const std::string& why);
// Ends the report: StatusDetail "Read settings: OK, 12:41:07", or the failure's sentence in
// place of OK. An operation that was not named shows the status alone.
void end_operation_report(bool ok);
// StatusDetail when the user answered No before anything was sent: "<name>: not done, nothing
// was sent, 12:41:07". The status itself stays as it was.
void report_declined(const char* name);
// StatusDetail while the operation waits for the user's answer to a question, and back to what
// it said before. Nothing happens while no operation runs.
void report_waiting_for_user(bool waiting);
// StatusDetail for an operation that leaves the status alone (a file saved or loaded, a list
// shown): "Save curve: OK, 12:41:07; /home/tech/curve.txt" or "Save curve at 12:41:07: <what>".
// `what` may be empty.
void report_finished(const char* name, bool ok, const std::string& what);
