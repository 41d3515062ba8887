/*
 * Turns the raw result of an exchange into one LineOutcome, the outcome into a sentence, and the
 * sentence into the StatusDetail text of the running operation. run_framed walks the first part of
 * that path for a framed command: send, classify, note. One shared Report carries the state from
 * begin_operation_report to end_operation_report, so what is noted in between decides what the end
 * shows.
 */
#include "operations/exchange_report.h"

#include <cstdio>
#include <cstring>

#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/port_hold.h"
#include "link/protocol_mode.h"
#include "link/zeta_exchange.h"
#include "panel/panel_contract.h"
#include "platform/com_ports.h"
#include "platform/datetime.h"
#include "platform/serial.h"
#include "platform/wait_hook.h"
#include "sensor/sensor_protocol.h"
#include "ui/ui.h"

namespace {

std::string time_of_day() {
    int h = 0, m = 0, s = 0;
    CVI_GetSystemTime(h, m, s);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
    return text;
}

// "COM 1 (/dev/ttyUSB0, FT232R USB UART)": the number the user chose and what it stands for.
std::string port_words(int port) {
    std::string text = "COM " + std::to_string(port);
    const std::string device = ComPortDevice(port);
    // A number with no device behind it gives just "COM 5", without brackets.
    if (device.empty()) return text;
    std::string what = device;
    for (const auto& listed : solvanti::serial::list_com_ports()) {
        if (listed.number == port && !listed.info.description.empty()) {
            what += ", " + listed.info.description;
        }
    }
    return text + " (" + what + ")";
}

// The state of the one operation being reported. outcome and why belong together: why is the
// sentence for the outcome that was kept. An empty name means the operation was not named, and its
// end then clears StatusDetail.
struct Report {
    std::string name;
    LineOutcome outcome = LineOutcome::kOk;
    std::string why;
    bool running = false;
    std::string before_waiting;  // StatusDetail when a question began to wait
};
Report report;

void show_detail(const std::string& text) {
    if (MainPanel != 0) SetCtrlVal(MainPanel, StatusDetail, text.c_str());
}

}  // namespace

// The count is per thread: the logger's tick and the window each see only their own bytes.
LineWatch::LineWatch() : start_(link_bytes_received_here()) {}

std::size_t LineWatch::received() const {
    // Must run on the thread that constructed the watch, because start_ was taken from that
    // thread's own count.
    return link_bytes_received_here() - start_;
}

LineOutcome classify_exchange(int port, const LinkResult& result, std::size_t received,
                              const char* reply) {
    // Cancellation is tested first, so it wins even over a result that succeeded.
    if (solvanti::platform::cancelled_here()) return LineOutcome::kCancelled;
    if (result.ok()) {
        // An exchange can succeed on the line and still carry a refusal as its reply text. A null
        // reply counts as no refusal.
        return reply != nullptr && std::strcmp(reply, solvanti::sensor::kRefusalReply) == 0
                   ? LineOutcome::kRefused
                   : LineOutcome::kOk;
    }
    if (result.failure == LinkFailure::kPortNotOpened) {
        return ComPortDevice(port).empty() ? LineOutcome::kNotPresent : LineOutcome::kNotOpened;
    }
    if (result.failure == LinkFailure::kNotWritten) return LineOutcome::kNotWritten;
    // Silence needs both conditions: kNoReply after 3 stray bytes falls through to kDamaged, since
    // something did arrive.
    if (received == 0 && result.failure == LinkFailure::kNoReply) return LineOutcome::kSilent;
    if (result.failure == LinkFailure::kDoesNotFit) return LineOutcome::kMisfit;
    return LineOutcome::kDamaged;
}

// The reply stays in the shared reply_buffer, so the caller must use or copy it before another
// exchange overwrites it.
FramedRun run_framed(int port, const char* command) {
    // Constructed before the exchange, so that the count covers the bytes of this exchange alone.
    const LineWatch watch;
    FramedRun run;
    run.result = zeta_exchange(port, command, reply_buffer, kReplyBufferSize);
    run.outcome = classify_exchange(port, run.result, watch.received(),
                                    run.result.ok() ? reply_buffer : nullptr);
    note_outcome(run.outcome, port, true);
    return run;
}

bool stop_after(LineOutcome outcome, bool first_command) {
    switch (outcome) {
        case LineOutcome::kCancelled:
            return true;
        case LineOutcome::kNotPresent:
        case LineOutcome::kNotOpened:
        case LineOutcome::kSilent:
            // Silence after the first command does not stop the operation; from then on only
            // cancellation does.
            return first_command;
        default:
            return false;
    }
}

LineOutcome classify_modbus(int port, int code, std::size_t received) {
    if (solvanti::platform::cancelled_here()) return LineOutcome::kCancelled;
    if (code == 0) return LineOutcome::kOk;
    if (code == kPortNotOpened) {
        return ComPortDevice(port).empty() ? LineOutcome::kNotPresent : LineOutcome::kNotOpened;
    }
    if (code == kByteNotWritten) return LineOutcome::kNotWritten;
    if (received == 0) return LineOutcome::kSilent;
    // Bytes came, so the note on the last response tells the cases apart. The exception code is
    // tested before foreign, so a response with both counts as a refusal. Classify before the next
    // Modbus exchange, or the note may describe another response.
    const ModbusResponseNote note = last_modbus_response();
    if (note.exception_code != 0) return LineOutcome::kRefused;
    if (note.foreign) return LineOutcome::kMisfit;
    return LineOutcome::kDamaged;
}

std::string modbus_outcome_text(LineOutcome outcome, int port) {
    if (outcome == LineOutcome::kRefused) {
        // The outcome does not carry the exception code, so it is fetched again here; build the
        // text before another Modbus exchange runs.
        return "the sensor answered Modbus " +
               describe_modbus_exception(last_modbus_response().exception_code);
    }
    return outcome_text(outcome, port, false);
}

std::string outcome_text(LineOutcome outcome, int port, bool framed) {
    const std::string com = "COM " + std::to_string(port);
    switch (outcome) {
        case LineOutcome::kOk:
            return "OK";
        case LineOutcome::kNotPresent:
            return com +
                   " is not present: check the port number and that the adapter is plugged in";
        case LineOutcome::kNotOpened:
            // Taken at once: a later exchange of the operation may find the port free again.
            if (std::string busy = port_in_use_text(port); !busy.empty()) return busy;
            return port_words(port) + " could not be opened: is another program using it?";
        case LineOutcome::kNotWritten:
            return "The command could not be written to " + port_words(port) +
                   ": is the adapter still plugged in?";
        case LineOutcome::kSilent: {
            char seconds[16];
            // %g drops trailing zeros, so a timeout of 2.0 reads "2 s" and one of 2.5 reads "2.5
            // s".
            std::snprintf(seconds, sizeof seconds, "%g", kZetaTimeout_s);
            std::string text = "No answer on " + port_words(port) + " within " + seconds +
                               " s: check cable and port";
            if (!framed) text += " and the Modbus address";
            // The hint about switching appears only when the mode last seen is the opposite of the
            // one just spoken; any other mode adds nothing.
            const ProtocolMode seen = last_seen_protocol_mode(port);
            if (framed && seen == ProtocolMode::kModbus) {
                text += "; the sensor was last seen in Modbus mode: use Switch to Zeta";
            } else if (!framed && seen == ProtocolMode::kZeta) {
                text += "; the sensor was last seen in Zeta mode: use Switch to Modbus";
            }
            return text;
        }
        case LineOutcome::kDamaged:
            return "A reply came on " + com + " but its check value is wrong: noise on the line?";
        case LineOutcome::kCancelled:
            return "Cancelled";
        case LineOutcome::kRefused:
            return "the sensor answered ERROR";
        case LineOutcome::kMisfit:
            return "A reply came on " + com +
                   " but it cannot be the answer to the command: another device on the line?";
        case LineOutcome::kNotDone:
            return "nothing was sent";
    }
    // Reached only by a value outside the enumeration, since every listed outcome returns above.
    return "";
}

const char* failure_line(LineOutcome outcome, const char* reply_failed) {
    switch (outcome) {
        case LineOutcome::kSilent:
            return "(no reply)\n\n";
        case LineOutcome::kNotPresent:
        case LineOutcome::kNotOpened:
            return "(not sent: the port did not open)\n\n";
        case LineOutcome::kCancelled:
            return "(cancelled)\n\n";
        default:
            return reply_failed;
    }
}

std::string not_sent_text(const std::vector<std::string>& commands) {
    if (commands.empty()) return "";
    std::string text = "(not sent: ";
    // The comma goes before each command except the first, so none trails: "(not sent: A, B)".
    for (std::size_t i = 0; i < commands.size(); ++i) text += (i > 0 ? ", " : "") + commands[i];
    return text + ")\n\n";
}

void begin_operation_report(const char* name) {
    // Clears what the previous operation left; its failure would otherwise count as the first one
    // and keep out those of the new operation.
    report = Report{};
    // Without a name the report stays not running, so report_waiting_for_user leaves StatusDetail
    // alone.
    if (name == nullptr) {
        show_detail("");
        return;
    }
    report.name = name;
    report.running = true;
    show_detail(report.name + ": running since " + time_of_day());
}

void note_outcome(LineOutcome outcome, int port, bool framed) {
    if (outcome == LineOutcome::kOk) return;
    note_outcome_text(outcome, outcome_text(outcome, port, framed));
}

// Ranks outcomes: a refusal gives way to a failure, the first failure stays, and cancellation
// replaces either. Noting kRefused, kSilent, kDamaged and kCancelled in turn keeps the refusal,
// then the silence, ignores the damage, and ends as cancelled.
void note_outcome_text(LineOutcome outcome, const std::string& why) {
    if (outcome == LineOutcome::kOk) return;
    const bool failure = outcome != LineOutcome::kRefused;
    const bool kept_failure =
        report.outcome != LineOutcome::kOk && report.outcome != LineOutcome::kRefused;
    // Cancelling after a failure says more than the failure: the user ended the wait.
    if (kept_failure && outcome != LineOutcome::kCancelled) return;
    // A kept failure has already returned above, so this is for a second refusal, which must not
    // replace the first.
    if (!failure && report.outcome != LineOutcome::kOk) return;
    report.outcome = outcome;
    report.why = why;
}

// The outcome and its sentence are read here, so note them before this call. A failure for which
// nothing was noted reads "failed".
void end_operation_report(bool ok) {
    report.running = false;
    if (report.name.empty()) {
        show_detail("");
        return;
    }
    std::string text = report.name + ": ";
    if (ok) {
        text += "OK, " + time_of_day();
        // An operation can succeed as a whole although the sensor refused one command; the refusal
        // is then added after the time, as in "Read settings: OK, 12:41:07; the sensor answered
        // ERROR".
        if (report.outcome == LineOutcome::kRefused) text += "; " + report.why;
    } else {
        // The time first: the sentence after it may be long.
        text = report.name + " at " + time_of_day() + ": " +
               (report.why.empty() ? std::string("failed") : report.why);
    }
    show_detail(text);
}

void report_declined(const char* name) {
    report = Report{};
    show_detail(std::string(name) + ": not done, nothing was sent, " + time_of_day());
}

void report_waiting_for_user(bool waiting) {
    if (!report.running || report.name.empty() || MainPanel == 0) return;
    if (waiting) {
        // Saves the shown text so that the answer brings back "running since" with its original
        // time. Calls must alternate: a second true in a row would save the waiting sentence
        // itself.
        GetCtrlVal(MainPanel, StatusDetail, report.before_waiting);
        show_detail(report.name + ": waiting for your answer");
    } else {
        show_detail(report.before_waiting);
    }
}

void report_finished(const char* name, bool ok, const std::string& what) {
    // Discards the shared report, so calling this between the begin and end of another operation
    // would lose that operation's name and noted outcomes.
    report = Report{};
    const std::string text =
        ok ? std::string(name) + ": OK, " + time_of_day() + (what.empty() ? "" : "; " + what)
           : std::string(name) + " at " + time_of_day() + ": " + (what.empty() ? "failed" : what);
    show_detail(text);
}
