// The sensor's side of the framed command protocol: taking request frames off the line,
// answering their commands from the sensor model, and building reply frames.
//
// Frame: 81, byte parameter, 24-bit parameter (high byte first), FE FE FE FE, payload length n
// (high byte first), n payload bytes, check value over everything before it (high byte first).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sensor_model.h"

namespace solvanti::sim {

inline constexpr std::uint8_t kZetaStart = 0x81;
inline constexpr std::size_t kZetaHeaderSize = 11;  // start byte through length field
inline constexpr std::size_t kZetaOverhead = 13;    // header + check value

struct ZetaFrame {
    std::uint8_t byte_param = 0;
    std::uint32_t param24 = 0;
    std::string payload;
};

// Hunts for the start byte and collects frames. A frame whose check value is wrong is dropped
// and the hunt restarts at the byte after its start byte, so a real frame hidden behind line
// noise that happened to contain 0x81 is still found. Length fields above kMaxPayload are
// treated the same way (the sensor has no room for them), which bounds the buffer.
class ZetaReceiver {
  public:
    static constexpr std::size_t kMaxPayload = 512;

    // Appends every complete frame with a correct check value to `out`.
    void Feed(std::span<const std::uint8_t> bytes, std::vector<ZetaFrame>& out);
    void Reset() { buf_.clear(); }
    bool HasPartialFrame() const { return !buf_.empty(); }

  private:
    std::vector<std::uint8_t> buf_;
};

// A reply frame carrying `payload`. `length_field`, when given, goes into the length field in
// place of the payload's real length (the frame is otherwise unchanged, check value included).
std::vector<std::uint8_t> BuildZetaFrame(std::uint8_t byte_param, std::uint32_t param24,
                                         std::string_view payload,
                                         std::optional<std::uint16_t> length_field = std::nullopt);

// What the sensor does with one command text.
struct ZetaAnswer {
    std::optional<std::string> reply;  // nothing: no reply frame is sent
    bool switch_to_modbus = false;
};

// Carries out `command` on `model`. Unknown commands and "Set" commands with a value the sensor
// cannot take are answered "ERROR" and change nothing.
ZetaAnswer HandleZetaCommand(std::string_view command, SensorModel& model);

inline constexpr std::string_view kZetaErrorReply = "ERROR";

}  // namespace solvanti::sim
