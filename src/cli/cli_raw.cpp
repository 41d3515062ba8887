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
#include "link/zeta_reply.h"
#include "platform/serial.h"
#include "sensor/curve_echo.h"
#include "sensor/sensor_protocol.h"
#include "sensor/zeta_commands.h"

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

// A link result's failure with the link's code and what it found. An exception response is
// the slave's refusal: an answer, but not a success.
int fail_result(std::ostream& err, const LinkResult& r, int code, const std::string& command) {
    if (r.failure == LinkFailure::kException) {
        err << "error: " << code << ' ' << describe_modbus_exception(r.exception_code) << '\n';
        return kCliExitRefused;
    }
    if (r.failure == LinkFailure::kForeign) {
        err << "error: " << code << " response from another slave or to another function\n";
        return kCliExitLinkFailed;
    }
    if (r.failure == LinkFailure::kBadByteCount) {
        err << "error: " << code << " wrong Modbus byte count\n";
        return kCliExitLinkFailed;
    }
    if (r.failure == LinkFailure::kDoesNotFit) {
        err << "error: " << code << ' ' << link_error_text(code) << ": \""
            << (r.misfits.empty() ? std::string() : shown_reply(r.misfits.back())) << "\" ("
            << reply_shape_text(zeta_reply_shape(command)) << " expected)\n";
        return kCliExitLinkFailed;
    }
    return fail(err, code);
}

// True when `command` is one of the sensor's Set commands and `reply` does not echo it as the
// operations demand: the value exactly, the curve by its own rules (sensor/curve_echo.h).
bool set_echo_differs(const std::string& command, const std::string& reply) {
    if (command.rfind("SetCPs!", 0) == 0)
        return !solvanti::sensor::curve_echo_confirms(command, reply);
    for (const char* set : {"SetIDN!", "SetAddress!", "SetFamily!"}) {
        const std::string prefix(set);
        if (command.rfind(prefix, 0) == 0) {
            return !solvanti::sensor::echo_confirms(reply, command.substr(prefix.size()));
        }
    }
    return false;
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
    const LinkResult result = zeta_exchange(r.port, r.command.c_str(), reply, sizeof reply);
    CloseCom(r.port);  // open after a hunt that timed out
    if (!result.ok()) return fail_result(err, result, zeta_link_code(result), r.command);
    const std::string text(reply, result.length);
    out << reply << '\n';
    // The sensor's refusal is an answer, but not a success; so is an echo that differs.
    if (text == solvanti::sensor::kRefusalReply) return kCliExitRefused;
    if (set_echo_differs(r.command, text)) {
        err << "error: the echo differs from what was sent\n";
        return kCliExitRefused;
    }
    return kCliExitOk;
}

// Sends request bytes and reads the 8-byte response: the echo of function 6 or the
// confirmation of function 16, which must repeat the request's register and value (or count).
int run_modbus_eight(int port, std::span<const std::uint8_t> request, std::ostream& out,
                     std::ostream& err) {
    const int sent = SendModbusRequest(port, request);
    if (sent != 0) {
        CloseCom(port);
        return fail(err, sent);
    }
    int first = 0, second = 0;
    const LinkResult got = receive_modbus_echo(port, first, second);
    if (!got.ok()) return fail_result(err, got, modbus_link_code(got), {});
    out << first << ' ' << second << '\n';
    const int asked_register = request[kModbusAtRegister] * 256 + request[kModbusAtRegister + 1];
    const int asked_value =
        request[kModbusAtCountOrValue] * 256 + request[kModbusAtCountOrValue + 1];
    if (first != asked_register || second != asked_value) {
        err << "error: the echo differs from what was sent (" << asked_register << ' '
            << asked_value << ")\n";
        return kCliExitRefused;
    }
    return kCliExitOk;
}

}  // namespace

int run_raw_request(const CliRequest& request, std::ostream& out, std::ostream& err) {
    CliRequest r = request;
    // A device path or an adapter's serial number gets a COM number of its own.
    const ResolvedPort port = resolve_ports(r.ports).front();
    if (port.com == 0) {
        err << "solvanti-cli: " << diagnose_open_failure(port).message << '\n';
        return kCliExitLinkFailed;
    }
    r.port = port.com;
    // Told at once, before a byte is sent: another program has the port.
    const PortHolds holds({port});
    if (const std::string busy = port_in_use_message(port); !busy.empty()) {
        err << "solvanti-cli: " << busy << '\n';
        return kCliExitLinkFailed;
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
            int value = 0;
            const LinkResult got = receive_modbus_register(r.port, value);
            if (!got.ok()) return fail_result(err, got, modbus_link_code(got), {});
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
