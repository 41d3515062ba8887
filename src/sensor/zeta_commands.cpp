/*
 * Builds each "Set" command together with the echo that must confirm it. Both come from the same
 * text, so echo_confirms can compare the reply exactly.
 */
#include "sensor/zeta_commands.h"

#include <cstdio>

namespace solvanti::sensor {

std::string zeta_address_text(int address) {
    char text[16];
    // The width is a minimum, not a limit: a 32-bit value takes up to eight digits, which fit in
    // the buffer with the NUL.
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(address));
    return text;
}

std::string family_id_text(int family) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(family));
    return text;
}

std::optional<SetCommand> idn_command(std::string_view idn) {
    if (idn.size() > kMaxIdnLength) return std::nullopt;
    return SetCommand{"SetIDN!" + std::string(idn), std::string(idn)};
}

SetCommand zeta_address_command(int address) {
    const std::string digits = zeta_address_text(address);
    return {"SetAddress!" + digits, digits};
}

SetCommand family_command(int family) {
    const std::string digits = family_id_text(family);
    return {"SetFamily!" + digits, digits};
}

bool echo_confirms(std::string_view reply, std::string_view echo) {
    return reply == echo;
}

}  // namespace solvanti::sensor
