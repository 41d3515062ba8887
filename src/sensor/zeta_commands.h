#pragma once
// The framed-protocol commands of the sensor operations and how their replies are judged.
// Plain values in, plain values out: the window and solvanti-cli share these rules.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace solvanti::sensor {

// One reading of the settings or the measurement: the command sent and what it reads.
struct ReadCommand {
    const char* command;  // "GetIDN!"
    const char* name;     // "IDN", as the window's texts and the CLI's output name it
};

// "Read all settings": the five settings in the order SettingsTable shows them.
inline constexpr std::array<ReadCommand, 5> kSettingCommands{{
    {"GetFirmwareVersion!", "FirmwareVersion"},
    {"GetSerialNumber!", "SerialNumber"},
    {"GetIDN!", "IDN"},
    {"GetFamily!", "Family-ID"},
    {"GetAddress!", "Zeta Address"},
}};

// A single measurement: the four values in the order of their displays. Also the logger's
// counts, water content and temperature (the first three).
inline constexpr std::array<ReadCommand, 4> kMeasurementCommands{{
    {"GetCounts!", "Counts"},
    {"GetWaterContent!", "Water Content"},
    {"GetTemperature!", "Temperature"},
    {"GetSupplyVoltage!", "Supply Voltage"},
}};

// "SetIDN!" and the IDN are built in 100 bytes with their NUL, so the IDN may have at most
// 92 characters (bytes).
constexpr std::size_t kMaxIdnLength = 92;

// A "Set" command and the reply that confirms it: the sensor echoes the value it took.
struct SetCommand {
    std::string command;  // "SetAddress!00002A"
    std::string echo;     // "00002A"
};

// The values as the commands carry them and as the sensor must echo them: "%06X" and "%02X"
// of the input, upper-case digits, more digits when the value needs them, and a negative
// input written as its 32-bit two's complement (-1 -> "FFFFFFFF").
std::string zeta_address_text(int address);
std::string family_id_text(int family);

// "SetIDN!" + idn, echo idn; nothing (std::nullopt) for an IDN longer than kMaxIdnLength,
// which is refused unsent.
std::optional<SetCommand> idn_command(std::string_view idn);
// "SetAddress!" + zeta_address_text(address), echo the same digits.
SetCommand zeta_address_command(int address);
// "SetFamily!" + family_id_text(family), echo the same digits.
SetCommand family_command(int family);

// A "Set" is confirmed only by exactly the value sent: the whole reply payload must match,
// case, blanks and line ends all count.
bool echo_confirms(std::string_view reply, std::string_view echo);

}  // namespace solvanti::sensor
