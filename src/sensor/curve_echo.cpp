/*
 * Decides whether a reply confirms a curve command by comparing the two texts. Both lose a leading
 * "SetCPs!" where they have one, then the remaining lists are cut at their commas and compared
 * position by position. Nothing is kept between calls, and the string views must outlive the call
 * only.
 */
#include "sensor/curve_echo.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "sensor/sensor_limits.h"

namespace solvanti::sensor {

namespace {

constexpr std::string_view kSetCps = "SetCPs!";

bool starts_with_set_cps(std::string_view text) {
    if (text.size() < kSetCps.size()) return false;
    return std::equal(kSetCps.begin(), kSetCps.end(), text.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    });
}

std::vector<std::string_view> split_values(std::string_view list) {
    std::vector<std::string_view> values;
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        // For the last value comma is npos; substr cuts the oversized length back to the end of
        // the list. An empty list gives one empty value, not none.
        values.push_back(list.substr(start, comma - start));
        if (comma == std::string_view::npos) return values;
        start = comma + 1;
    }
}

bool same_value(std::string_view sent, std::string_view echoed) {
    const auto a = plain_decimal(sent);
    const auto b = plain_decimal(echoed);
    if (a && b) return *a == *b;
    return sent == echoed;
}

bool same_list(std::string_view sent, std::string_view echoed) {
    const std::vector<std::string_view> a = split_values(sent);
    const std::vector<std::string_view> b = split_values(echoed);
    // The count goes first, so a part of the list fails: "0,0.0,900" has three values, "0,0.0"
    // two.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!same_value(a[i], b[i])) return false;
    }
    return true;
}

}  // namespace

bool curve_echo_confirms(std::string_view command, std::string_view reply) {
    if (reply.empty()) return false;
    const std::string_view list =
        starts_with_set_cps(command) ? command.substr(kSetCps.size()) : command;
    if (starts_with_set_cps(reply)) {
        reply.remove_prefix(kSetCps.size());
        if (reply.empty()) return true;
    }
    return !list.empty() && same_list(list, reply);
}

}  // namespace solvanti::sensor
