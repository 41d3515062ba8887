#include "cli/cli_raw.h"

#include <cstdio>
#include <span>
#include <string>

#include "cli/cli_result.h"
#include "cli/port_session.h"
#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/zeta_exchange.h"
#include "platform/serial.h"
#include "sensor/sensor_protocol.h"

namespace {

std::string hex_line(const char* tag, std::span<const std::uint8_t> bytes) {
    std::string line(tag);
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    line += '\n';
    return line;
}

// Removes the trace observer however the request ends.
class TraceScope {
  public:
    TraceScope(bool on, std::ostream& err) : on_(on) {
        if (on_) {
            set_link_trace_observer([&err](LinkDirection d, std::span<const std::uint8_t> b) {
                err << hex_line(d == LinkDirection::kSent ? "TX:" : "RX:", b) << std::flush;
            });
        }
    }
    ~TraceScope() {
        if (on_) set_link_trace_observer({});
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

  private:
    bool on_;
};

int fail(std::ostream& err, int code) {
    err << "error: " << code << ' ' << link_error_text(code) << '\n';
    return kCliExitLinkFailed;
}

// A Modbus reader's failure, naming what came when it was not simply nothing.
int fail_modbus(std::ostream& err, int code) {
    const ModbusResponseNote note = last_modbus_response();
    if (code == kReplyIncomplete && note.exception_code != 0) {
        err << "error: " << code << ' ' << describe_modbus_exception(note.exception_code) << '\n';
        return kCliExitLinkFailed;
    }
    if (code == kReplyIncomplete && note.foreign) {
        err << "error: " << code << " response from another slave or to another function\n";
        return kCliExitLinkFailed;
    }
    return fail(err, code);
}

int run_zeta(const CliRequest& r, std::ostream& out, std::ostream& err) {
    if (r.no_reply) {
        const int sent = send_zeta_message(r.port, kZetaBaud, 0, 0, r.command.c_str());
        // The port stays open after a send; nobody here will read the reply.
        CloseCom(r.port);
        return sent == 0 ? kCliExitOk : fail(err, sent);
    }
    // A buffer of its own: reply_buffer is the window's, shared with the logger's tick.
    char reply[kReplyBufferSize] = {};
    const int result = SendZetaMessage(r.port, r.command.c_str(), reply);
    CloseCom(r.port);  // open after a hunt that timed out
    if (result != 0) return fail(err, result);
    out << reply << '\n';
    // The sensor's refusal is an answer, but not a success.
    return std::string(reply) == solvanti::sensor::kRefusalReply ? kCliExitRefused : kCliExitOk;
}

// Sends request bytes and reads the 8-byte response: the echo of function 6 or the
// confirmation of function 16.
int run_modbus_eight(int port, std::span<const std::uint8_t> request, std::ostream& out,
                     std::ostream& err) {
    const int sent = SendModbusRequest(port, request);
    if (sent != 0) {
        CloseCom(port);
        return fail(err, sent);
    }
    int first = 0, second = 0;
    const int got = ReceiveModbusTelegram(port, first, second);
    if (got != 0) return fail_modbus(err, got);
    out << first << ' ' << second << '\n';
    return kCliExitOk;
}

}  // namespace

int run_raw_request(const CliRequest& request, std::ostream& out, std::ostream& err) {
    CliRequest r = request;
    if (r.port == 0) {
        // A device path or an adapter's serial number: it gets a COM number of its own.
        const ResolvedPort port = resolve_ports(r.ports).front();
        if (port.com == 0) {
            err << "solvanti-cli: " << diagnose_open_failure(port).message << '\n';
            return kCliExitLinkFailed;
        }
        r.port = port.com;
    }
    TraceScope trace(r.trace, err);
    switch (r.action) {
        case CliAction::kZeta:
            return run_zeta(r, out, err);
        case CliAction::kModbusRead: {
            const int sent =
                SendModbusTelegram(r.port, r.slave, kModbusReadHoldingRegisters, r.reg, 1);
            if (sent != 0) {
                CloseCom(r.port);
                return fail(err, sent);
            }
            int value = 0, unused = 0;
            const int got = ReceiveModbusTelegram7(r.port, value, unused);
            if (got != 0) return fail_modbus(err, got);
            out << value << '\n';
            return kCliExitOk;
        }
        case CliAction::kModbusWrite: {
            const auto request =
                build_modbus_request(r.slave, kModbusWriteSingleRegister, r.reg, r.value);
            return run_modbus_eight(r.port, request, out, err);
        }
        case CliAction::kModbusWriteMultiple: {
            const auto request = build_modbus_write_multiple(r.slave, r.reg, r.values);
            return run_modbus_eight(r.port, request, out, err);
        }
        case CliAction::kModbusSelectZeta: {
            // As the window's switch does: the sensor changes mode and is not expected to
            // answer in the old one; the framed command that follows tells whether it worked.
            const auto request = build_zeta_mode_select_request();
            const int sent = SendModbusRequest(r.port, request);
            if (sent == 0) WaitOutQEmpty(r.port, kModbusTimeout_s);
            CloseCom(r.port);
            return sent == 0 ? kCliExitOk : fail(err, sent);
        }
        default:
            return kCliExitUsage;
    }
}
