#include "link/modbus_exchange.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "link/late_input.h"
#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/modbus_dump.h"
#include "link/modbus_telegram.h"
#include "link/protocol_mode.h"
#include "platform/serial.h"

namespace {

// What the last request asked, so the reader can tell its answer from another's, and what the
// reader found. Per thread, as text_buffer is: an exchange runs on one thread from its request
// to its response (the window's under the link lock, the CLI's one thread per port).
struct Asked {
    bool known = false;
    std::uint8_t slave = 0;
    std::uint8_t function = 0;
    std::size_t registers = 0;  // function 3: how many registers were asked for
};
thread_local Asked g_asked;
std::atomic<double> g_timeout_s{kModbusTimeout_s};
thread_local ModbusResponseNote g_note;

// An RTU frame is at most this long; a foreign answer is shown up to here.
constexpr std::size_t kMaxShownResponse = 256;

enum class Got { kAnswer, kException, kMissing, kForeign };

// A function 3 response says how many data bytes follow; any other number than two per
// register asked for is not the answer, whatever its CRC says.
bool byte_count_ok(const std::vector<std::uint8_t>& bytes) {
    if (!g_asked.known || g_asked.function != kModbusReadHoldingRegisters) return true;
    return bytes.size() > kModbusAtByteCount && bytes[kModbusAtByteCount] == 2 * g_asked.registers;
}

// Reads the response to the last request in steps, as a Modbus master does: slave address and
// function code first, which tell whether it is the answer (then `n` bytes in all), an
// exception response to it (5 bytes) or something else; then the rest. After anything but a
// whole answer or exception, the line is listened to until it is quiet (late_input.h). Closes
// the port in every outcome.
Got read_response(int port, std::size_t n, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    bool device_gone = false;
    auto read = [&]() {
        const int b = ComRdByte(port);
        if (b < 0) {
            device_gone = b != kComTimeout;
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(b));
        return true;
    };
    auto end = [&](Got got, bool listen_on) {
        if (got == Got::kForeign && !device_gone) {
            // The rest of the foreign frame belongs in its dump line and its trace.
            discard_late_input(port, modbus_timeout_s(), &bytes, kMaxShownResponse);
            link_trace(LinkDirection::kReceived, bytes);
        } else {
            link_trace(LinkDirection::kReceived, bytes);
            if (listen_on && !device_gone) discard_late_input(port, modbus_timeout_s());
        }
        CloseCom(port);
        return got;
    };
    if (!read() || !read()) return end(Got::kMissing, true);
    const std::uint8_t slave = g_asked.known ? g_asked.slave : bytes[kModbusAtSlave];
    const std::uint8_t function =
        g_asked.known ? g_asked.function : bytes[kModbusAtFunction] & ~kModbusExceptionBit;
    const bool exception = bytes[kModbusAtFunction] == (function | kModbusExceptionBit);
    if (bytes[kModbusAtSlave] != slave || (bytes[kModbusAtFunction] != function && !exception)) {
        return end(Got::kForeign, true);
    }
    const std::size_t want = exception ? kModbusExceptionSize : n;
    while (bytes.size() < want) {
        if (!read()) return end(Got::kMissing, true);
    }
    // A whole frame with a wrong CRC or byte count may be the start of something longer:
    // listen on.
    return end(exception ? Got::kException : Got::kAnswer,
               !modbus_crc_ok(bytes) || (!exception && !byte_count_ok(bytes)));
}

// Shows the response's dump line and judges it. kNone when it is the answer with a right CRC
// and byte count. Notes what it says of the sensor's mode: an exception is the sensor's Modbus
// answer too.
LinkResult judge_response(int port, Got got, std::size_t n, const std::vector<std::uint8_t>& bytes,
                          char* line_buffer, std::size_t capacity) {
    LinkResult r;
    r.received = bytes.size();
    r.expected = got == Got::kException ? kModbusExceptionSize : n;
    if (got == Got::kMissing) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        r.failure = bytes.empty() ? LinkFailure::kNoReply : LinkFailure::kCutShort;
        return r;  // no dump line: nothing whole came
    }
    if (line_buffer != nullptr) {
        modbus_dump(format_modbus_dump(line_buffer, capacity, kModbusResponsePrefix, bytes));
    } else {
        modbus_dump(format_modbus_dump(kModbusResponsePrefix, bytes).c_str());
    }
    if (got == Got::kForeign) {
        g_note.foreign = true;
        note_protocol_failure(port, ProtocolMode::kModbus);
        r.failure = LinkFailure::kForeign;  // not the answer: as if none had come
        return r;
    }
    if (!modbus_crc_ok(bytes)) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        r.failure = LinkFailure::kBadCrc;
        return r;
    }
    if (got == Got::kException) {
        g_note.exception_code = bytes[kModbusAtExceptionCode];
        note_protocol_reply(port, ProtocolMode::kModbus);
        r.failure = LinkFailure::kException;
        r.exception_code = g_note.exception_code;
        return r;
    }
    if (!byte_count_ok(bytes)) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        r.failure = LinkFailure::kBadByteCount;
        return r;
    }
    return r;
}

}  // namespace

double modbus_timeout_s() {
    return g_timeout_s.load();
}

void set_modbus_timeout_s(double seconds) {
    g_timeout_s.store(seconds);
}

ModbusResponseNote last_modbus_response() {
    return g_note;
}

int SendModbusRequest(int port, std::span<const std::uint8_t> request) {
    const int opened =
        OpenComConfig(port, "", kModbusBaud, kParityEven, 8, 1, kModbusQueueSize, kModbusQueueSize);
    SetComTime(port, modbus_timeout_s());
    if (opened < 0) {
        return kPortNotOpened;
    }
    // Empty the input first: no byte that came before this request is part of its answer.
    FlushInQ(port);
    g_note = {};
    g_asked = {};
    if (request.size() > kModbusAtFunction) {
        g_asked = {true, request[kModbusAtSlave], request[kModbusAtFunction], 0};
        if (request.size() > kModbusAtCountOrValue + 1) {
            g_asked.registers = static_cast<std::size_t>(request[kModbusAtCountOrValue]) * 256U +
                                request[kModbusAtCountOrValue + 1];
        }
    }
    // All bytes in one go: a pause of this thread between two of them would be a gap on the
    // line that a slave takes for the end of the request. A failed write stops the request
    // where it failed, as a failed byte would.
    const int queued = ComWrt(port, request.data(), static_cast<int>(request.size()));
    const std::size_t written = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    link_trace(LinkDirection::kSent, request.first(written));
    if (written != request.size()) {
        // No reader follows: the port is not left open on a device that refused the bytes.
        CloseCom(port);
        return kByteNotWritten;
    }
    modbus_dump(format_modbus_dump(kModbusRequestPrefix, request).c_str());
    return 0;
}

int SendModbusTelegram(int port, int slave, int function, int reg, int value) {
    const auto request = build_modbus_request(slave, function, reg, value);
    return SendModbusRequest(port, request);
}

LinkResult receive_modbus_echo(int port, int& first, int& second) {
    first = 0;
    second = 0;
    std::vector<std::uint8_t> r;
    const Got got = read_response(port, kModbusEchoSize, r);
    LinkResult result = judge_response(port, got, kModbusEchoSize, r, nullptr, 0);
    if (!result.ok()) return result;
    first = r[2] * 256 + r[3];
    second = r[4] * 256 + r[5];
    note_protocol_reply(port, ProtocolMode::kModbus);
    return result;
}

LinkResult receive_modbus_register(int port, int& value) {
    value = 0;
    std::vector<std::uint8_t> r;
    const Got got = read_response(port, kModbusReadOneSize, r);
    // The 7-byte line is formatted in text_buffer; a longer foreign answer does not fit there.
    const bool fits = r.size() <= kModbusReadOneSize;
    LinkResult result = judge_response(port, got, kModbusReadOneSize, r,
                                       fits ? text_buffer : nullptr, kTextBufferSize);
    if (!result.ok()) return result;
    value = r[kModbusAtValue] * 256 + r[kModbusAtValue + 1];
    note_protocol_reply(port, ProtocolMode::kModbus);
    return result;
}

int ReceiveModbusTelegram(int port, int& first, int& second) {
    return modbus_link_code(receive_modbus_echo(port, first, second));
}

int ReceiveModbusTelegram7(int port, int& value, int& second) {
    second = 0;
    return modbus_link_code(receive_modbus_register(port, value));
}
