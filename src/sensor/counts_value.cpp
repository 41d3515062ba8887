#include "sensor/counts_value.h"

namespace {
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
}  // namespace

// Written out rather than left to sscanf: the C library does not define what "%u" gives for a
// number beyond the type's range, and a sensor's reply must not decide that.
std::uint32_t parse_counts(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (is_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    std::uint32_t value = 0;
    bool any_digit = false;
    while (*p >= '0' && *p <= '9') {
        value = value * 10u + static_cast<std::uint32_t>(*p - '0');
        any_digit = true;
        ++p;
    }
    if (!any_digit) return 0;
    return negative ? 0u - value : value;
}

bool counts_in_range(std::uint32_t value) {
    return value >= kCountsMin && value <= kCountsMax;
}
