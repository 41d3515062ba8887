#pragma once
// Modbus RTU on a shared line (an RS-485 bus): several sensors on one pair of wires, each at
// its own slave address, and one speaker at a time. Here: one function 3 request for several
// holding registers of one slave, with the caller's time-out, and the scan of a list of slaves
// one after another. The register map (which registers hold what) is the sensor core's
// (sensor/modbus_measurement.h).
//
// On a bus an answer is taken only from the slave asked: a frame with another slave address or
// function code is another exchange's (kForeign). At the service address 253, which every
// sensor answers, the slave byte of the answer is not judged. When two sensors answer at once
// their bytes collide on the line and come garbled: a failure with `response` not empty
// (answered()), which says that someone is there, unlike silence.
//
// Serial settings as every Modbus exchange (modbus_exchange.h): 9600 baud, 8E1. Results are
// typed (link/link_result.h); every request and every response that came shows a dump line
// (link/modbus_dump.h) and is traced (link/link_trace.h). No lock is taken: one exchange on a
// port must end before the next begins.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "link/link_result.h"

// The scan's default time-out: the first byte of an answer must come within this of the
// request being written. A healthy sensor at 9600 baud needs about 15 ms (the 8 request bytes
// take 9.2 ms on the line, the turnaround a few, the first answer byte 1.1 ms; a USB adapter adds
// up to 16 ms of latency), and 247 addresses at this pace stay under 15 s.
constexpr double kBusScanTimeout_s = 0.05;
// After a failure that brought bytes, the line is read until it has been quiet this long (at
// most kBusQuietMax_s), so that the rest of a garbled answer is not taken for the next one.
constexpr double kBusQuiet_s = 0.02;
constexpr double kBusQuietMax_s = 0.5;
// The silence between the end of an answer and the next request: 3.5 characters at 9600 baud
// (11 bits each), which the other sensors on the line need to tell two frames apart.
constexpr double kModbusFrameGap_s = 3.5 * 11.0 / 9600.0;
// The most registers one function 3 request may ask for.
constexpr int kModbusMaxReadRegisters = 125;

struct ModbusRegisters {
    LinkResult result;                   // ok(): `values` holds the registers asked for
    std::vector<std::uint16_t> values;   // first .. first + count - 1 when ok()
    std::vector<std::uint8_t> response;  // every byte that came, in order (garbled ones too)
    bool device_gone = false;  // a read failed otherwise than by its time-out (or was cancelled)
    // Something came on the line: at least one sensor is there, even when the answer failed.
    bool answered() const { return !response.empty(); }
};

// Opens `port` with the Modbus settings: kNone, or kPortNotOpened.
[[nodiscard]] LinkResult open_modbus_port(int port);

// One exchange on a port opened with open_modbus_port, left open: empties the input, writes
// slave (low 8 bits), 3, first, count (1 to kModbusMaxReadRegisters, as the caller must give)
// and the CRC, and reads the answer in steps (slave and function code, then the byte count or
// exception code and what they imply). Failures: kNotWritten (no dump line), kNoReply (nothing
// came within timeout_s), kCutShort (a later byte did not come within timeout_s of the one
// before), kForeign, kException (exception_code set), kBadByteCount, kBadCrc. After a failure
// that brought bytes, the line is read on until it is quiet (kBusQuiet_s) and that goes into
// `response` too; after any answer, the frame gap passes before it returns.
[[nodiscard]] ModbusRegisters ask_modbus_registers(int port, int slave, int first, int count,
                                                   double timeout_s);

// The same as a whole exchange: opens the port (kPortNotOpened when it cannot), asks, closes it
// in every outcome.
[[nodiscard]] ModbusRegisters read_modbus_registers(int port, int slave, int first, int count,
                                                    double timeout_s);

struct BusScanHit {
    int slave = 0;
    ModbusRegisters read;  // answered(): clean (read.result.ok()), garbled or an exception
};

// Called for every slave at which something answered, in the order asked.
using BusScanFound = std::function<void(const BusScanHit&)>;
// Called after every slave asked with how many of how many are done; false stops the scan.
using BusScanProgress = std::function<bool(std::size_t done, std::size_t total)>;

struct BusScanResult {
    LinkResult port;  // kNone, or what ended the scan: kPortNotOpened, kNotWritten, or the
                      // failure of the read that found the device gone
    bool device_gone = false;
    std::size_t asked = 0;  // slaves asked before the end
    bool stopped = false;   // the progress callback ended it
};

// Opens the port once, asks each of `slaves` in turn for registers first .. first + count - 1
// with `timeout_s`, reports what answered to `found`, and closes the port. Stops early when the
// port cannot be written or the device goes, or when `progress` says so.
[[nodiscard]] BusScanResult scan_modbus_bus(int port, std::span<const int> slaves, int first,
                                            int count, double timeout_s, const BusScanFound& found,
                                            const BusScanProgress& progress = {});
