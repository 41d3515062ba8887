#include "cli/port_session.h"

#include <cstdio>

#include "link/link_errors.h"
#include "link/link_trace.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/zeta_exchange.h"
#include "link/zeta_frame.h"
#include "platform/serial.h"
#include "sensor/sensor_protocol.h"

namespace {

thread_local PortSession* t_session = nullptr;

// A reply text is held in the link's size of reply buffer, as the window holds it.
constexpr std::size_t kReplyCapacity = 1000;

std::string seconds_text(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

}  // namespace

PortSession::PortSession(const ResolvedPort& port, TraceSink& trace) : port_(port), trace_(trace) {
    t_session = this;
}

PortSession::~PortSession() {
    close();
    if (t_session == this) t_session = nullptr;
}

PortSession* PortSession::current() {
    return t_session;
}

void PortSession::close() {
    if (port_.com > 0) CloseCom(port_.com);
}

void PortSession::observe(bool sent, const std::uint8_t* bytes, std::size_t size, bool discarded) {
    // Bytes thrown away after a failed reception are shown, but they are not the reply.
    if (!sent && !discarded) {
        received_ += size;
        if (size > 0 && bytes[0] != kZetaStartByte) noise_ += size;
        last_received_.assign(bytes, bytes + size);
    }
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

Outcome PortSession::link_failure(int code, bool modbus, std::size_t expected) {
    const std::string& dev = port_.device;
    if (code == kPortNotOpened) return open_failure();
    if (code == kByteNotWritten) {
        return {1, "write_failed", "the request could not be written to " + dev};
    }
    if (modbus) {
        if (code == kReplyIncomplete) {
            if (received_ == 0) {
                return {1, "no_reply",
                        "no reply from " + dev + " within " + seconds_text(kModbusTimeout_s) +
                            " (is the sensor in Modbus mode, at this slave address?)"};
            }
            const ModbusResponseNote note = last_modbus_response();
            if (note.exception_code != 0) {
                return {
                    3, "modbus_exception",
                    "Modbus " + describe_modbus_exception(note.exception_code) + " from " + dev};
            }
            if (note.foreign) {
                return {1, "foreign_reply",
                        "response from another slave or to another function (from " + dev + ")"};
            }
            return {1, "reply_cut_short",
                    "reply from " + dev + " cut short after " + std::to_string(received_) + " of " +
                        std::to_string(expected) + " bytes"};
        }
        return {1, "bad_crc", "reply CRC wrong (from " + dev + ")"};
    }
    if (code == kNoStartByteOrBadCrc) {
        std::string message = "no reply from " + dev + " within " + seconds_text(kZetaTimeout_s);
        if (noise_ > 0) message += " (only noise on the line)";
        return {1, "no_reply", message};
    }
    // kBadCheckValue: the frame after its start byte failed. Its bytes tell how.
    const auto& f = last_received_;
    if (f.size() >= kZetaHeaderSize) {
        const std::size_t n = static_cast<std::size_t>(f[9]) * 256U + f[10];
        if (n > kReplyCapacity - 1) {
            return {1, "reply_too_long",
                    "reply from " + dev + " announces " + std::to_string(n) +
                        " bytes, more than a reply can hold (999)"};
        }
        if (f.size() < kZetaHeaderSize + n + 2) {
            return {1, "reply_cut_short",
                    "reply from " + dev + " cut short after " + std::to_string(f.size()) + " of " +
                        std::to_string(kZetaHeaderSize + n + 2) + " bytes"};
        }
        return {1, "bad_check_value", "reply check value wrong (from " + dev + ")"};
    }
    return {1, "reply_cut_short",
            "reply from " + dev + " cut short after " + std::to_string(f.size()) + " bytes"};
}

Outcome PortSession::zeta(const std::string& command, std::string& reply) {
    reply.clear();
    received_ = noise_ = 0;
    last_received_.clear();
    if (port_.com <= 0) return open_failure();
    char buffer[kReplyCapacity];
    std::size_t length = 0;
    const int result = SendZetaMessage(port_.com, command.c_str(), buffer, sizeof buffer, &length);
    if (result != 0) return link_failure(result, false, 0);
    reply.assign(buffer, length);
    return {};
}

Outcome PortSession::zeta_send_only(const std::string& command) {
    received_ = noise_ = 0;
    last_received_.clear();
    if (port_.com <= 0) return open_failure();
    const int result = send_zeta_message(port_.com, kZetaBaud, 0, 0, command.c_str());
    return result == 0 ? Outcome{} : link_failure(result, false, 0);
}

Outcome PortSession::modbus_read(int slave, int reg, int& value) {
    value = 0;
    received_ = noise_ = 0;
    last_received_.clear();
    if (port_.com <= 0) return open_failure();
    const int sent =
        SendModbusTelegram(port_.com, slave, solvanti::sensor::kReadHoldingRegisters, reg, 1);
    if (sent != 0) return link_failure(sent, true, 7);
    int unused = 0;
    const int got = ReceiveModbusTelegram7(port_.com, value, unused);
    return got == 0 ? Outcome{} : link_failure(got, true, 7);
}

Outcome PortSession::modbus_exchange8(const std::vector<std::uint8_t>& request, int& first,
                                      int& second) {
    first = second = 0;
    received_ = noise_ = 0;
    last_received_.clear();
    if (port_.com <= 0) return open_failure();
    const int sent = SendModbusRequest(port_.com, request);
    if (sent != 0) return link_failure(sent, true, 8);
    const int got = ReceiveModbusTelegram(port_.com, first, second);
    return got == 0 ? Outcome{} : link_failure(got, true, 8);
}

Outcome PortSession::modbus_send_only(const std::vector<std::uint8_t>& request) {
    received_ = noise_ = 0;
    last_received_.clear();
    if (port_.com <= 0) return open_failure();
    const int sent = SendModbusRequest(port_.com, request);
    if (sent != 0) return link_failure(sent, true, 0);
    // Nothing answers: the request must be on the line before the port is let go.
    WaitOutQEmpty(port_.com, kModbusTimeout_s);
    return {};
}

void install_session_observer() {
    set_link_trace_observer([](LinkDirection d, std::span<const std::uint8_t> bytes) {
        if (PortSession* s = PortSession::current()) {
            s->observe(d == LinkDirection::kSent, bytes.data(), bytes.size(),
                       d == LinkDirection::kDiscarded);
        }
    });
}

void remove_session_observer() {
    set_link_trace_observer({});
}
