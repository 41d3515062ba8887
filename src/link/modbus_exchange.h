#pragma once
// Modbus RTU request/response pairs over a COM port. Results use the link's vocabulary
// (link/link_errors.h). Every telegram sent or received is shown as a dump line
// (link/modbus_dump.h) and traced (link/link_trace.h).
//
// Serial settings of every Modbus exchange: 9600 baud, even parity, 8 data bits, 1 stop bit,
// queues of 512 bytes, a read and write time-out of 2.0 s (modbus_timeout_s()).
//
// Port life: the send opens the port and leaves it open for the reader (it closes it again
// after kByteNotWritten, since no reader follows); the readers close it in every outcome. No
// routine here takes a lock: one exchange on a port must end before the next begins.

#include <cstdint>
#include <span>

#include "link/link_result.h"

constexpr double kModbusTimeout_s = 2.0;

// The read time-out of the Modbus exchanges: kModbusTimeout_s unless set otherwise
// (solvanti-cli --timeout). One setting for the whole process: set it before exchanges start.
double modbus_timeout_s();
void set_modbus_timeout_s(double seconds);
constexpr int kModbusBaud = 9600;
constexpr int kModbusQueueSize = 512;

// Opens the port with the Modbus settings, discards stale input, writes `request` one byte at
// a time and shows its dump line ("PC     --> Sensor: ..."). 0 when every byte was written;
// kPortNotOpened when the open failed (nothing written, no dump line); kByteNotWritten when a
// write failed (the rest is not written, no dump line, the port closed).
[[nodiscard]] int SendModbusRequest(int port, std::span<const std::uint8_t> request);

// The 8-byte request for (slave, function, register, value or count), sent as above.
[[nodiscard]] int SendModbusTelegram(int port, int slave, int function, int reg, int value);

// Reads an 8-byte response (the echo of a write), closes the port, shows its dump line and
// checks its CRC. The response is read in steps: slave address and function code first.
// 0 with first = bytes 2-3 and second = bytes 4-5 (high byte first);
// kReplyIncomplete when a byte did not come within the time-out or its read failed (no dump
// line); also, with the dump line shown, for an exception response to the request (5 bytes,
// right CRC: it ends the reading at once, and last_modbus_response() gives its code) and for a
// response from another slave or to another function (it is not the answer; the line shows
// every byte of it);
// kNoStartByteOrBadCrc when the CRC is wrong (dump line shown), and likewise for a function 3
// response whose byte count is not twice the registers asked for. On failure both outputs are 0.
// After every failure but an exception response, the line is listened to until it is quiet
// and what came is discarded (late_input.h), before the port closes.
[[nodiscard]] int ReceiveModbusTelegram(int port, int& first, int& second);

// The same for a 7-byte response to a one-register read: 0 with value = bytes 3-4 as an
// unsigned 16-bit number. The dump line is formatted in text_buffer (a longer foreign response
// in a buffer of its own). second is always 0; on failure value is 0 too.
[[nodiscard]] int ReceiveModbusTelegram7(int port, int& value, int& second);

// The two readers as typed results: kNoReply (nothing came), kCutShort, kForeign, kBadCrc,
// kBadByteCount or kException (with its code); received and expected count the response's
// bytes.
[[nodiscard]] LinkResult receive_modbus_echo(int port, int& first, int& second);
[[nodiscard]] LinkResult receive_modbus_register(int port, int& value);

// What the last reader found beyond its result: the exception code of an exception response
// (0: none) and whether a response from another slave or to another function came. Reset by
// every request; kept per thread.
struct ModbusResponseNote {
    int exception_code = 0;
    bool foreign = false;
};
ModbusResponseNote last_modbus_response();
