/*
 * Decides from the text alone whether a value may be programmed into the sensor. plain_decimal
 * checks a number's form and strips the zeros that carry no value; the counts and water content
 * checks then apply their limits to its parts. The IDN check works separately, on length and
 * bytes.
 */
#include "sensor/sensor_limits.h"

#include <algorithm>

#include "sensor/zeta_commands.h"

namespace solvanti::sensor {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<PlainDecimal> plain_decimal(std::string_view text) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view{} : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) return std::nullopt;
    if (!std::all_of(whole.begin(), whole.end(), is_digit) ||
        !std::all_of(fraction.begin(), fraction.end(), is_digit)) {
        return std::nullopt;  // also a second "."
    }
    PlainDecimal d;
    d.written_decimals = fraction.size();
    const std::size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) d.whole = whole.substr(first);
    const std::size_t last = fraction.find_last_not_of('0');
    if (last != std::string_view::npos) d.fraction = fraction.substr(0, last + 1);
    return d;
}

bool counts_accepted(std::string_view text) {
    const std::optional<PlainDecimal> d = plain_decimal(text);
    if (!d || text.find('.') != std::string_view::npos) return false;
    // The length test keeps std::stol from overflowing, and an empty whole part, left by "0" or
    // "000", must skip it because std::stol throws on empty text.
    return d->whole.size() <= 5 && (d->whole.empty() || std::stol(d->whole) <= kMaxCountsValue);
}

bool water_content_accepted(std::string_view text) {
    const std::optional<PlainDecimal> d = plain_decimal(text);
    if (!d || d->written_decimals > kMaxWaterDecimals || d->whole.size() > 3) return false;
    std::string fraction = d->fraction;
    // With at most two digits here this only pads: "20.5" gives "50" and 2050 hundredths, while
    // "655.36" gives 65536 and is refused.
    fraction.resize(kMaxWaterDecimals, '0');
    const long hundredths =
        (d->whole.empty() ? 0 : std::stol(d->whole)) * 100 + std::stol(fraction);
    return hundredths <= kMaxWaterHundredths;
}

bool idn_accepted(std::string_view idn) {
    return idn.size() <= kMaxIdnLength && std::none_of(idn.begin(), idn.end(), [](char c) {
               // Where char is signed, bytes from 0x80 up would otherwise be negative and count as
               // below 0x20.
               const auto byte = static_cast<unsigned char>(c);
               return byte < 0x20 || byte == 0x7F;
           });
}

}  // namespace solvanti::sensor
