#pragma once
// What the sensor takes for each value it can be programmed with. A file or a table that holds
// anything else is refused before the first command is sent, so the sensor is never left with
// a part of a setup because a later value was refused.

#include <optional>
#include <string>
#include <string_view>

namespace solvanti::sensor {

// Counts are 16-bit: 0 to 65535. The water content is held in hundredths in 16 bits: 0 to
// 655.35, with at most two decimals.
constexpr long kMaxCountsValue = 65535;
constexpr long kMaxWaterHundredths = 65535;
constexpr int kMaxWaterDecimals = 2;
// The frame's 24-bit and byte parameters.
constexpr int kMaxZetaAddressValue = 0xFFFFFF;
constexpr int kMaxFamilyIdValue = 0xFF;

// A number written only with digits and at most one ".", with at least one digit: "0012",
// "20.5", ".5", "5.". Its digits without the leading zeros of the whole part and the trailing
// zeros of the fraction, so that two texts of the same number give the same parts.
struct PlainDecimal {
    std::string whole;                 // "" for 0
    std::string fraction;              // "" for none
    std::size_t written_decimals = 0;  // digits after the "." as written
    bool operator==(const PlainDecimal& other) const {
        return whole == other.whole && fraction == other.fraction;
    }
};
std::optional<PlainDecimal> plain_decimal(std::string_view text);

// Digits only, 0 to 65535 ("0012" is 12).
bool counts_accepted(std::string_view text);
// Digits with at most one ".", at most two decimals, 0 to 655.35.
bool water_content_accepted(std::string_view text);
// At most 92 bytes, none of them a control character (0x00-0x1F, 0x7F). Bytes from 0x80 up
// are taken: an IDN read from a sensor may hold them, and programming it back must work.
bool idn_accepted(std::string_view idn);

}  // namespace solvanti::sensor
