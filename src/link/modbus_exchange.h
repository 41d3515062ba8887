#pragma once
// Modbus RTU request/response pairs over a COM port. Results use the link's vocabulary
// (link/link_errors.h). Every telegram sent or received is shown as a dump line
// (link/modbus_dump.h) and traced (link/link_trace.h).
//
// Serial settings of every Modbus exchange: 9600 baud, even parity, 8 data bits, 1 stop bit,
// queues of 512 bytes, a read and write time-out of 2.0 s.
//
// Port life: the send opens the port and leaves it open (also after kByteNotWritten); the
// readers close it in every outcome. No routine here takes a lock: one exchange on a port
// must end before the next begins.

#include <cstdint>
#include <span>

constexpr double kModbusTimeout_s = 2.0;
constexpr int kModbusBaud = 9600;
constexpr int kModbusQueueSize = 512;

// Opens the port with the Modbus settings, discards stale input, writes `request` one byte at
// a time and shows its dump line ("PC     --> Sensor: ..."). 0 when every byte was written;
// kPortNotOpened when the open failed (nothing written, no dump line); kByteNotWritten when a
// write failed (the rest is not written, no dump line).
[[nodiscard]] int SendModbusRequest(int port, std::span<const std::uint8_t> request);

// The 8-byte request for (slave, function, register, value or count), sent as above.
[[nodiscard]] int SendModbusTelegram(int port, int slave, int function, int reg, int value);

// Reads an 8-byte response (the echo of a write), closes the port, shows its dump line and
// checks its CRC. 0 with first = bytes 2-3 and second = bytes 4-5 (high byte first);
// kReplyIncomplete when a byte did not come within the time-out or its read failed (no dump
// line); kNoStartByteOrBadCrc when the CRC is wrong (dump line shown). On failure both
// outputs are 0. Slave address and function code are not compared with the request.
[[nodiscard]] int ReceiveModbusTelegram(int port, int& first, int& second);

// The same for a 7-byte response to a one-register read: 0 with value = bytes 3-4 as an
// unsigned 16-bit number. The dump line is formatted in text_buffer. second is always 0; on
// failure value is 0 too.
[[nodiscard]] int ReceiveModbusTelegram7(int port, int& value, int& second);
