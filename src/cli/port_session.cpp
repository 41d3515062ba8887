/*
 * Runs one port's exchanges through the link and turns each result into an Outcome. An exchange
 * method notes in modbus_ which protocol is under way, turns an unresolved port away through
 * open_failure, then passes what the link returned to link_failure, which gives an ok Outcome for
 * a success. Tracing takes another path: RunPorts installs one observer for the whole run, and it
 * finds the session through a thread-local pointer. A session must therefore be constructed on the
 * thread that runs its exchanges, while the RunPorts object lives.
 */
#include "cli/port_session.h"

#include <cstdio>

#include "link/link_errors.h"
#include "link/link_trace.h"
#include "link/modbus_bus.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/zeta_exchange.h"
#include "link/zeta_frame.h"
#include "link/zeta_reply.h"
#include "platform/serial.h"
#include "sensor/sensor_protocol.h"

namespace {

// Set by the constructor and cleared by the destructor. The trace observer is handed bytes but no
// port, so the calling thread is what ties them to a session.
thread_local PortSession* t_session = nullptr;

// A reply text is held in the link's size of reply buffer, as the window holds it.
constexpr std::size_t kReplyCapacity = 1000;

// What a send's int result stands for.
LinkResult sent_failure(int code) {
    // Call with a nonzero code: 0 would come out as kNotWritten, so the callers test for success
    // first.
    LinkResult r;
    r.failure = code == kPortNotOpened ? LinkFailure::kPortNotOpened : LinkFailure::kNotWritten;
    return r;
}

std::string seconds_text(double s) {
    char text[32];
    // The choice is made before rounding: 0.15 gives "150 ms", 2.0 gives "2.0 s", and 0.9996 still
    // gives "1000 ms".
    if (s < 1.0) {
        std::snprintf(text, sizeof text, "%.0f ms", s * 1000.0);  // --timeout 150: "150 ms"
    } else {
        std::snprintf(text, sizeof text, "%.1f s", s);
    }
    return text;
}

}  // namespace

std::string shown_reply(const std::string& text) {
    std::string out;
    char hex[8];
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test below as
        // control characters; as unsigned they are copied unchanged. ESC (0x1B) becomes the four
        // characters \x1B.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

PortSession::PortSession(const ResolvedPort& port, TraceSink& trace) : port_(port), trace_(trace) {
    t_session = this;
}

PortSession::~PortSession() {
    close();
    // A later session on this thread may have taken the pointer over; it must not lose its trace
    // when this one ends.
    if (t_session == this) t_session = nullptr;
}

PortSession* PortSession::current() {
    return t_session;
}

void PortSession::close() {
    // A com of 0 marks a port that was never resolved, so there is nothing to close.
    if (port_.com > 0) CloseCom(port_.com);
}

void PortSession::observe(bool sent, const std::uint8_t* bytes, std::size_t size) {
    // The whole line is built before the lock is taken, so threads hold each other up just for the
    // write and their lines cannot mix. With several ports, 01 03 sent on COM3 gives "COM3 TX: 01
    // 03".
    if (trace_.err == nullptr) return;
    std::string line = trace_.name_ports ? port_.label + " " : std::string();
    line += sent ? "TX:" : "RX:";
    char hex[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
        line += hex;
    }
    line += '\n';
    std::lock_guard lock(trace_.mutex);
    *trace_.err << line << std::flush;
}

Outcome PortSession::open_failure() {
    const OpenFailure f = diagnose_open_failure(port_);
    return {1, f.code, f.message};
}

// Also called with successful results: kNone yields the default Outcome, whose status is 0. A
// Modbus exception gets status 3, because the sensor did answer and refused; the other failures
// get 1.
Outcome PortSession::link_failure(const LinkResult& r, const std::string& command) {
    const std::string& dev = port_.device;
    const std::string got = std::to_string(r.received);
    switch (r.failure) {
        case LinkFailure::kNone:
            return {};
        case LinkFailure::kPortNotOpened:
            return open_failure();
        case LinkFailure::kNotWritten:
            return {1, "write_failed", "the request could not be written to " + dev};
        case LinkFailure::kNoReply: {
            // Depends on modbus_ being set by the exchange method beforehand: the two protocols
            // have different time-outs, and the hint about Modbus mode suits one of them.
            if (modbus_) {
                return {1, "no_reply",
                        "no reply from " + dev + " within " + seconds_text(modbus_timeout_s()) +
                            " (is the sensor in Modbus mode, at this slave address?)"};
            }
            std::string message =
                "no reply from " + dev + " within " + seconds_text(kZetaTimeout_s);
            if (r.noise > 0) message += " (only noise on the line)";
            return {1, "no_reply", message};
        }
        case LinkFailure::kCutShort:
            // With no expected length in the result, the "of N bytes" part is left out rather than
            // showing 0.
            if (r.expected == 0) {
                return {1, "reply_cut_short",
                        "reply from " + dev + " cut short after " + got + " bytes"};
            }
            return {1, "reply_cut_short",
                    "reply from " + dev + " cut short after " + got + " of " +
                        std::to_string(r.expected) + " bytes"};
        case LinkFailure::kTooLong:
            // r.expected counts the whole frame, so the overhead is taken off to give the size of
            // the text, comparable with the limit of 1000 - 1 = 999.
            return {1, "reply_too_long",
                    "reply from " + dev + " announces " +
                        std::to_string(r.expected - kZetaOverhead) +
                        " bytes, more than a reply can hold (" +
                        std::to_string(kReplyCapacity - 1) + ")"};
        case LinkFailure::kBadCheckValue:
            return {1, "bad_check_value", "reply check value wrong (from " + dev + ")"};
        case LinkFailure::kBadCrc:
            return {1, "bad_crc", "reply CRC wrong (from " + dev + ")"};
        case LinkFailure::kBadByteCount:
            return {
                1, "bad_byte_count",
                "reply byte count wrong: not two bytes per register asked for (from " + dev + ")"};
        case LinkFailure::kException:
            return {3, "modbus_exception",
                    "Modbus " + describe_modbus_exception(r.exception_code) + " from " + dev};
        case LinkFailure::kForeign:
            return {1, "foreign_reply",
                    "response from another slave or to another function (from " + dev + ")"};
        case LinkFailure::kDoesNotFit: {
            // Quotes the last of the misfits, with control characters escaped; the list may be
            // empty, and back() on an empty vector is undefined.
            const std::string came =
                r.misfits.empty() ? std::string() : shown_reply(r.misfits.back());
            return {1, "reply_does_not_fit",
                    "reply \"" + came + "\" from " + dev + " is no answer to " + command + " (" +
                        reply_shape_text(zeta_reply_shape(command)) +
                        " expected): a late answer to an earlier command?"};
        }
    }
    // Reached by a failure value that has no case above, so it still gets a code and words.
    return {1, "link_failure", std::string(link_failure_text(r.failure)) + " (" + dev + ")"};
}

Outcome PortSession::zeta(const std::string& command, std::string& reply) {
    // Cleared before anything can fail, so a caller never finds an earlier reply after a failure.
    reply.clear();
    modbus_ = false;
    if (port_.com <= 0) return open_failure();
    char buffer[kReplyCapacity];
    const LinkResult r = zeta_exchange(port_.com, command.c_str(), buffer, sizeof buffer);
    if (!r.ok()) return link_failure(r, command);
    // Copied by length, so a zero byte inside the reply does not end the text early.
    reply.assign(buffer, r.length);
    return {};
}

Outcome PortSession::zeta_send_only(const std::string& command) {
    modbus_ = false;
    if (port_.com <= 0) return open_failure();
    const int result = send_zeta_message(port_.com, kZetaBaud, 0, 0, command.c_str());
    // Success here means sent, not obeyed, as no reply is read. The port is not closed on this
    // path; close() or the destructor does that.
    return result == 0 ? Outcome{} : link_failure(sent_failure(result), command);
}

Outcome PortSession::modbus_read(int slave, int reg, int& value) {
    value = 0;
    modbus_ = true;
    if (port_.com <= 0) return open_failure();
    const int sent =
        SendModbusTelegram(port_.com, slave, solvanti::sensor::kReadHoldingRegisters, reg, 1);
    // If the request did not go out, the receive is skipped: it would wait for an answer to a
    // request that was never sent.
    if (sent != 0) return link_failure(sent_failure(sent), {});
    return link_failure(receive_modbus_register(port_.com, value), {});
}

Outcome PortSession::modbus_exchange8(const std::vector<std::uint8_t>& request, int& first,
                                      int& second) {
    // Both outputs are zeroed first, so a failure before the reception leaves no values from an
    // earlier exchange.
    first = second = 0;
    modbus_ = true;
    if (port_.com <= 0) return open_failure();
    const int sent = SendModbusRequest(port_.com, request);
    if (sent != 0) return link_failure(sent_failure(sent), {});
    return link_failure(receive_modbus_echo(port_.com, first, second), {});
}

Outcome PortSession::modbus_send_only(const std::vector<std::uint8_t>& request) {
    modbus_ = true;
    if (port_.com <= 0) return open_failure();
    const int sent = SendModbusRequest(port_.com, request);
    if (sent != 0) return link_failure(sent_failure(sent), {});
    // Nothing answers: the request must be on the line before the port is let go.
    WaitOutQEmpty(port_.com, modbus_timeout_s());
    return {};
}

Outcome PortSession::modbus_read_registers(int slave, int first, int count,
                                           std::vector<std::uint16_t>& values) {
    values.clear();
    modbus_ = true;
    if (port_.com <= 0) return open_failure();
    ModbusRegisters read =
        read_modbus_registers(port_.com, slave, first, count, modbus_timeout_s());
    if (!read.result.ok()) return link_failure(read.result, {});
    // Reached on success alone; after a failure `values` stays empty, even if the link returned
    // some registers.
    values = std::move(read.values);
    return {};
}

// Words a result obtained elsewhere. Setting modbus_ makes a missing reply show the Modbus
// time-out, and on an unresolved port the open failure takes precedence over `result`.
Outcome PortSession::modbus_outcome(const LinkResult& result) {
    modbus_ = true;
    if (port_.com <= 0) return open_failure();
    return link_failure(result, {});
}

// The ports are held before the observer goes in. The observer is global to the link, so two
// RunPorts alive together would replace each other's.
RunPorts::RunPorts(const std::vector<ResolvedPort>& ports, std::ostream* trace) : holds_(ports) {
    sink_.err = trace;
    sink_.name_ports = ports.size() > 1;
    set_link_trace_observer([](LinkDirection d, std::span<const std::uint8_t> bytes) {
        // Bytes from a thread without a session are dropped.
        if (PortSession* s = PortSession::current()) {
            s->observe(d == LinkDirection::kSent, bytes.data(), bytes.size());
        }
    });
}

RunPorts::~RunPorts() {
    // Runs before the members are destroyed, so the observer is gone before holds_ and sink_ are.
    set_link_trace_observer({});
}
