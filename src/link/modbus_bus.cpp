/*
 * Reads holding registers from sensors that share one line, singly or over a list of addresses. A
 * request is written in one call; Reader then appends the answer byte by byte to `response`, while
 * read_answer works out from the bytes so far how many more to wait for. A failure that brought
 * bytes drains the line before the exchange returns, so that leftovers do not meet the next
 * request. ask_modbus_registers needs an open port and leaves it open, which lets the scan use one
 * opening for its whole list.
 */
#include "link/modbus_bus.h"

#include "link/link_trace.h"
#include "link/modbus_dump.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/protocol_mode.h"
#include "platform/clock.h"
#include "platform/serial.h"

namespace {

constexpr int kServiceSlave = 253;  // answered by every sensor, whatever its own address

// Writes straight into the caller's ModbusRegisters, so the bytes of a failed step remain there
// for the trace and the dump.
struct Reader {
    int port;
    ModbusRegisters& r;

    bool byte() {
        const int b = ComRdByte(port);
        if (b < 0) {
            // A time-out is mere silence. Any other negative value marks the device as gone, which
            // skips the drain and the frame gap and ends a scan.
            r.device_gone = b != kComTimeout;
            return false;
        }
        r.response.push_back(static_cast<std::uint8_t>(b));
        return true;
    }
    // `n` is the total to hold, not a number of further bytes: with 2 bytes held, asking for 3
    // reads one.
    bool bytes_up_to(std::size_t n) {
        while (r.response.size() < n) {
            if (!byte()) return false;
        }
        return true;
    }
    // Reads on until the line has been quiet for kBusQuiet_s (or kBusQuietMax_s have passed).
    void drain(double timeout_s) {
        if (r.device_gone) return;
        auto& clk = solvanti::platform::clock();
        const double end_s = clk.now_s() + kBusQuietMax_s;
        for (;;) {
            const double left_s = end_s - clk.now_s();
            if (left_s <= 0) break;
            // The wait shrinks to the time left: with 5 ms to go it waits 5 ms, not 20. A line
            // that never falls quiet therefore cannot hold the loop much beyond kBusQuietMax_s.
            SetComTime(port, left_s < kBusQuiet_s ? left_s : kBusQuiet_s);
            if (!byte()) break;
        }
        SetComTime(port, timeout_s);
    }
};

// Reads and judges the answer to a function 3 request for `count` registers of `slave`.
void read_answer(int port, int slave, int count, double timeout_s, ModbusRegisters& r) {
    Reader read{port, r};
    LinkResult& res = r.result;
    const auto fail = [&](LinkFailure f) {
        res.failure = f;
        // Silence leaves no tail to wait out, so an address without a sensor costs a scan one
        // time-out and no more.
        if (!r.response.empty()) read.drain(timeout_s);
    };
    // Slave, function, byte count and two CRC bytes make 5, so a request for two registers expects
    // 5 + 4 = 9 bytes.
    const std::size_t whole = 5 + 2 * static_cast<std::size_t>(count);
    res.expected = whole;
    // These two bytes come first because they decide whether the frame is ours and which length it
    // has.
    if (!read.bytes_up_to(2)) {
        fail(r.response.empty() ? LinkFailure::kNoReply : LinkFailure::kCutShort);
        return;
    }
    const std::uint8_t slave_byte = r.response[kModbusAtSlave];
    const std::uint8_t function = r.response[kModbusAtFunction];
    const bool ours = slave == kServiceSlave || slave_byte == (slave & 0xFF);
    // An exception response repeats the function code with its top bit set: 0x83 for function 3.
    const bool exception = function == (kModbusReadHoldingRegisters | kModbusExceptionBit);
    if (!ours || (function != kModbusReadHoldingRegisters && !exception)) {
        fail(LinkFailure::kForeign);
        return;
    }
    if (exception) {
        res.expected = kModbusExceptionSize;
        if (!read.bytes_up_to(kModbusExceptionSize)) {
            fail(LinkFailure::kCutShort);
        } else if (!modbus_crc_ok(r.response)) {
            fail(LinkFailure::kBadCrc);
        } else {
            res.failure = LinkFailure::kException;
            res.exception_code = r.response[kModbusAtExceptionCode];
        }
        return;
    }
    if (!read.bytes_up_to(kModbusAtByteCount + 1)) {
        fail(LinkFailure::kCutShort);
        return;
    }
    // A byte count other than the one asked for: read what it announces, then judge.
    const std::size_t announced = 5U + r.response[kModbusAtByteCount];
    if (!read.bytes_up_to(announced)) {
        fail(LinkFailure::kCutShort);
        return;
    }
    // Judged before the byte count, so kBadByteCount is reported only for a frame whose CRC holds.
    // A damaged count byte that still lets enough bytes arrive shows up as a wrong CRC.
    if (!modbus_crc_ok(r.response)) {
        fail(LinkFailure::kBadCrc);
        return;
    }
    if (announced != whole) {
        fail(LinkFailure::kBadByteCount);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const std::size_t at = kModbusAtValue + 2 * static_cast<std::size_t>(i);
        // The high byte comes first: 0x01 followed by 0x2C gives 300.
        r.values.push_back(static_cast<std::uint16_t>(r.response[at] << 8 | r.response[at + 1]));
    }
}

}  // namespace

LinkResult open_modbus_port(int port) {
    LinkResult r;
    if (OpenComConfig(port, "", kModbusBaud, kParityEven, 8, 1, kModbusQueueSize,
                      kModbusQueueSize) < 0) {
        r.failure = LinkFailure::kPortNotOpened;
    }
    return r;
}

ModbusRegisters ask_modbus_registers(int port, int slave, int first, int count, double timeout_s) {
    ModbusRegisters r;
    // No byte that came before this request is part of its answer.
    FlushInQ(port);
    SetComTime(port, timeout_s);
    const auto request = build_modbus_request(slave, kModbusReadHoldingRegisters, first, count);
    // All bytes in one go: a gap between two of them would end the request for the slaves.
    const int queued = ComWrt(port, request.data(), static_cast<int>(request.size()));
    // A negative result counts as nothing written; cast directly it would become a huge length for
    // first() below.
    const std::size_t written = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    link_trace(LinkDirection::kSent, std::span(request).first(written));
    if (written != request.size()) {
        r.result.failure = LinkFailure::kNotWritten;
        return r;
    }
    modbus_dump(format_modbus_dump(kModbusRequestPrefix, request).c_str());
    read_answer(port, slave, count, timeout_s, r);
    // Taken after any drain, so the tail of a garbled answer is included and `received` can exceed
    // `expected`.
    r.result.received = r.response.size();
    if (!r.response.empty()) {
        link_trace(LinkDirection::kReceived, r.response);
        modbus_dump(format_modbus_dump(kModbusResponsePrefix, r.response).c_str());
        // A checked exception response shows that Modbus is spoken here just as well as a good
        // answer does. Garbled or foreign bytes do not, and note nothing.
        if (r.result.ok() || r.result.failure == LinkFailure::kException) {
            note_protocol_reply(port, ProtocolMode::kModbus);
        }
        if (!r.device_gone) Delay(kModbusFrameGap_s);
    }
    return r;
}

ModbusRegisters read_modbus_registers(int port, int slave, int first, int count, double timeout_s) {
    const LinkResult opened = open_modbus_port(port);
    if (!opened.ok()) {
        ModbusRegisters r;
        r.result = opened;
        return r;
    }
    ModbusRegisters r = ask_modbus_registers(port, slave, first, count, timeout_s);
    CloseCom(port);
    return r;
}

BusScanResult scan_modbus_bus(int port, std::span<const int> slaves, int first, int count,
                              double timeout_s, const BusScanFound& found,
                              const BusScanProgress& progress) {
    BusScanResult scan;
    scan.port = open_modbus_port(port);
    if (!scan.port.ok()) return scan;
    for (const int slave : slaves) {
        BusScanHit hit{slave, ask_modbus_registers(port, slave, first, count, timeout_s)};
        ++scan.asked;
        // Reported before the stop test, so bytes that arrived ahead of a device failure still
        // reach the caller.
        if (hit.read.answered() && found) found(hit);
        // A time-out, a wrong CRC or a foreign answer concerns one address, and the scan goes on.
        // These two conditions concern the port itself, so asking the remaining addresses would be
        // pointless.
        if (hit.read.result.failure == LinkFailure::kNotWritten || hit.read.device_gone) {
            scan.port = hit.read.result;
            scan.device_gone = hit.read.device_gone;
            break;
        }
        if (progress && !progress(scan.asked, slaves.size())) {
            scan.stopped = true;
            break;
        }
    }
    // Both breaks leave only the loop, so the port is closed here however the scan ended.
    CloseCom(port);
    return scan;
}
