// The sensor's side of Modbus RTU: taking request telegrams off the line and answering them from
// the sensor model.
//
// A telegram ends when the length its function code implies has arrived (8 bytes for functions
// 1 to 6, 9 + byte count for 15 and 16). Telegrams of other functions, whose length the sensor
// does not know, end at a silence on the line (the simulator calls EndAtSilence). Waiting for the
// 3.5-character silence instead would make a request split by a scheduler hiccup on a
// pseudo-terminal go unanswered.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sensor_model.h"

namespace solvanti::sim {

inline constexpr std::uint8_t kModbusServiceAddress = 253;

class ModbusReceiver {
  public:
    static constexpr std::size_t kMaxTelegram = 264;  // 9 + 255 data bytes

    // Appends every complete telegram with a correct CRC to `out` (CRC bytes included). A
    // telegram with a wrong CRC is dropped; the next byte starts a new one.
    void Feed(std::span<const std::uint8_t> bytes, std::vector<std::vector<std::uint8_t>>& out);
    // The line went quiet: a telegram of unknown length is complete (kept if its CRC is right),
    // any other partial telegram is dropped.
    void EndAtSilence(std::vector<std::vector<std::uint8_t>>& out);
    void Reset() { buf_.clear(); }
    bool HasPartialTelegram() const { return !buf_.empty(); }

  private:
    std::vector<std::uint8_t> buf_;
};

// The answer to one telegram, without its CRC. An empty body: the telegram was not for this
// sensor (another slave address), so nothing is sent and nothing changed.
struct ModbusAnswer {
    std::vector<std::uint8_t> body;
    bool switch_to_zeta = false;
};

// Whether `telegram` is addressed to this sensor (its slave address or 253).
bool AddressedToSensor(std::span<const std::uint8_t> telegram, const SensorModel& model);

// Carries out one telegram (CRC already checked). Function 3 on registers 0, 1, 3 with count 1;
// function 6 on register 4 (new slave address 1 to 247); function 16 writing "ZETA" into
// registers 5 and 6 (back to framed mode). Other registers or counts: exception 2; values the
// sensor cannot take: exception 3; other functions: exception 1.
ModbusAnswer HandleModbusTelegram(std::span<const std::uint8_t> telegram, SensorModel& model);

// The register values the sensor serves, scaled as on the wire.
std::uint16_t TemperatureRegister(const Reading& r);
std::uint16_t WaterContentRegister(const Reading& r);
std::uint16_t CountsRegister(const Reading& r);

// Appends the CRC, low byte first.
void AppendModbusCrc(std::vector<std::uint8_t>& bytes);

}  // namespace solvanti::sim
