// The sensor's side of Modbus RTU: taking request telegrams off the line and answering them from
// the sensor model, as the serial-line and application-protocol rules of Modbus have a slave do.
//
// Framing is by silence, as on a real line: a telegram ends when the line has been quiet for
// 3.5 character times, and a telegram with a pause of more than 1.5 character times inside it
// is dropped whole (so is one longer than the 256 bytes of an RTU frame). The receiver itself
// knows no time: the simulator tells it how long the line has been quiet.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sensor_model.h"

namespace solvanti::sim {

inline constexpr std::uint8_t kModbusServiceAddress = 253;
inline constexpr std::uint8_t kModbusBroadcastAddress = 0;

// Function codes the sensor knows.
inline constexpr std::uint8_t kFnReadHoldingRegisters = 3;
inline constexpr std::uint8_t kFnWriteSingleRegister = 6;
inline constexpr std::uint8_t kFnWriteMultipleRegisters = 16;
inline constexpr std::uint8_t kExceptionBit = 0x80;

// Exception codes of the application protocol.
inline constexpr std::uint8_t kExIllegalFunction = 1;
inline constexpr std::uint8_t kExIllegalDataAddress = 2;
inline constexpr std::uint8_t kExIllegalDataValue = 3;
inline constexpr std::uint8_t kExServerDeviceFailure = 4;

// Holding registers.
inline constexpr std::uint16_t kRegTemperature = 0;
inline constexpr std::uint16_t kRegWaterContent = 1;
inline constexpr std::uint16_t kRegUnused = 2;  // read as 0
inline constexpr std::uint16_t kRegCounts = 3;
inline constexpr std::uint16_t kReadableRegisters = 4;  // 0 to 3 can be read
inline constexpr std::uint16_t kRegSlaveAddress = 4;    // write only, at the service address
inline constexpr std::uint16_t kRegModeSelect = 5;      // 5 and 6, write only, service address
inline constexpr std::uint16_t kMaxReadCount = 125;
inline constexpr std::uint16_t kMaxWriteCount = 123;

// Character times that frame a telegram at `baud` (11 bits a character, 8E1): 1.5 and 3.5
// characters, fixed at 0.75 ms and 1.75 ms above 19200 baud, as the serial-line rules say.
struct ModbusCharTimes {
    double t15_s;
    double t35_s;
};
ModbusCharTimes ModbusCharTimesAt(double baud);

class ModbusReceiver {
  public:
    static constexpr std::size_t kMaxTelegram = 256;

    void Feed(std::span<const std::uint8_t> bytes);
    // The line has been quiet from `last_byte_s` (the last byte's arrival) to `now_s`; both on
    // one clock, compared as `now_s >= last_byte_s + t` so that a caller woken at exactly that
    // deadline always gets past it. At 3.5 characters the
    // telegram is complete: appended to `out` when it is whole (no inner pause over 1.5
    // characters, not too long) and its CRC is right, dropped otherwise. Bytes that follow a
    // pause of 1.5 characters (and come before 3.5) break the telegram: it is dropped at its end.
    void NoteSilence(double now_s, double last_byte_s, const ModbusCharTimes& times,
                     std::vector<std::vector<std::uint8_t>>& out);
    void Reset();
    bool HasPartialTelegram() const { return !buf_.empty(); }
    // Whether a pause of 1.5 characters has been seen since the last byte.
    bool paused() const { return paused_; }

  private:
    std::vector<std::uint8_t> buf_;
    bool paused_ = false;
    bool broken_ = false;
    bool overflow_ = false;
};

// The answer to one telegram, without its CRC. An empty body: nothing is sent (another slave's
// telegram, or a broadcast).
struct ModbusAnswer {
    std::vector<std::uint8_t> body;
    bool switch_to_zeta = false;
};

// Whether `telegram` reaches this sensor: its slave address, the service address 253 or the
// broadcast address 0.
bool AddressedToSensor(std::span<const std::uint8_t> telegram, const SensorModel& model);

// Carries out one telegram (CRC already checked), with the checks of the application protocol
// in its order: an unknown function is exception 1; a count outside 1 to 125 (reads) or 1 to
// 123 (writes), or a byte count or length that does not match it, is exception 3; a register
// range outside the map is exception 2; a value the sensor cannot take is exception 3.
// - Function 3 reads any count of registers 0 to 3 (0 temperature, 1 water content, 2 unused
//   and read as 0, 3 counts), at the sensor's slave address or the service address.
// - Function 6 on register 4 (the slave address, 1 to 247) and function 16 writing "ZETA" into
//   registers 5 and 6 (back to framed mode) are carried out at the service address (or by
//   broadcast) only; at the sensor's own address they are exception 2.
// - A broadcast (slave 0) write is carried out and never answered; a broadcast read is neither.
ModbusAnswer HandleModbusTelegram(std::span<const std::uint8_t> telegram, SensorModel& model);

// The register values the sensor serves, scaled as on the wire.
std::uint16_t TemperatureRegister(const Reading& r);
std::uint16_t WaterContentRegister(const Reading& r);
std::uint16_t CountsRegister(const Reading& r);

// Appends the CRC, low byte first.
void AppendModbusCrc(std::vector<std::uint8_t>& bytes);

}  // namespace solvanti::sim
