#include "sensor/modbus_scaling.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Hundredths as text with two decimals. Computed in integers, so every register value gives
// its exact decimal, with no float rounding to reason about.
std::string hundredths(long value) {
    char text[24];
    const long magnitude = std::labs(value);
    std::snprintf(text, sizeof text, "%s%ld.%02ld", value < 0 ? "-" : "", magnitude / 100,
                  magnitude % 100);
    return text;
}

long register_value(int raw) {
    return static_cast<long>(static_cast<unsigned>(raw) & 0xFFFFu);
}

}  // namespace

std::string format_counts(int raw) {
    return std::to_string(register_value(raw));
}

std::string format_water_content(int raw) {
    return hundredths(register_value(raw));
}

std::string format_temperature(int raw) {
    return hundredths(register_value(raw) - 10000);
}
