#include "link/modbus_exchange.h"

#include <array>
#include <cstddef>
#include <string>

#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/modbus_dump.h"
#include "link/modbus_telegram.h"
#include "link/protocol_mode.h"
#include "platform/serial.h"

int SendModbusRequest(int port, std::span<const std::uint8_t> request) {
    const int opened =
        OpenComConfig(port, "", kModbusBaud, kParityEven, 8, 1, kModbusQueueSize, kModbusQueueSize);
    SetComTime(port, kModbusTimeout_s);
    if (opened < 0) {
        return kPortNotOpened;
    }
    // A late answer to an earlier exchange would otherwise be read as this response.
    FlushInQ(port);
    std::size_t written = 0;
    for (; written < request.size(); ++written) {
        if (ComWrtByte(port, request[written]) != 1) {
            break;
        }
    }
    link_trace(LinkDirection::kSent, request.first(written));
    if (written != request.size()) {
        return kByteNotWritten;
    }
    modbus_dump(format_modbus_dump(kModbusRequestPrefix, request).c_str());
    return 0;
}

int SendModbusTelegram(int port, int slave, int function, int reg, int value) {
    const auto request = build_modbus_request(slave, function, reg, value);
    return SendModbusRequest(port, request);
}

namespace {

// Reads N bytes; closes the port in every outcome. 0, or kReplyIncomplete.
template <std::size_t N>
int read_response(int port, std::array<std::uint8_t, N>& response) {
    std::size_t got = 0;
    for (; got < N; ++got) {
        const int b = ComRdByte(port);
        if (b < 0) {
            break;
        }
        response[got] = static_cast<std::uint8_t>(b);
    }
    CloseCom(port);
    link_trace(LinkDirection::kReceived, std::span(response).first(got));
    return got == N ? 0 : kReplyIncomplete;
}

}  // namespace

int ReceiveModbusTelegram(int port, int& first, int& second) {
    first = 0;
    second = 0;
    std::array<std::uint8_t, 8> r{};
    if (read_response(port, r) != 0) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        return kReplyIncomplete;
    }
    modbus_dump(format_modbus_dump(kModbusResponsePrefix, r).c_str());
    if (!modbus_crc_ok(r)) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        return kNoStartByteOrBadCrc;
    }
    first = r[2] * 256 + r[3];
    second = r[4] * 256 + r[5];
    note_protocol_reply(port, ProtocolMode::kModbus);
    return 0;
}

int ReceiveModbusTelegram7(int port, int& value, int& second) {
    value = 0;
    second = 0;
    std::array<std::uint8_t, 7> r{};
    if (read_response(port, r) != 0) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        return kReplyIncomplete;
    }
    modbus_dump(format_modbus_dump(text_buffer, kTextBufferSize, kModbusResponsePrefix, r));
    if (!modbus_crc_ok(r)) {
        note_protocol_failure(port, ProtocolMode::kModbus);
        return kNoStartByteOrBadCrc;
    }
    value = r[3] * 256 + r[4];
    note_protocol_reply(port, ProtocolMode::kModbus);
    return 0;
}
