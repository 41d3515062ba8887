#include "bus_line.h"

#include <algorithm>
#include <bit>
#include <cstddef>

namespace solvanti::sim {
namespace {

// The bits of `bytes` on the wire, idle (1) before `skew` bits.
std::vector<bool> ToBits(const std::vector<std::uint8_t>& bytes, bool parity, std::size_t skew) {
    std::vector<bool> bits(skew, true);
    for (std::uint8_t b : bytes) {
        bits.push_back(false);  // start
        for (int i = 0; i < 8; ++i) bits.push_back(((b >> i) & 1) != 0);
        if (parity) bits.push_back((std::popcount(b) & 1) != 0);  // even: ones made even
        bits.push_back(true);                                     // stop
    }
    return bits;
}

}  // namespace

std::vector<std::uint8_t> CollideOnLine(const std::vector<std::vector<std::uint8_t>>& replies,
                                        bool parity) {
    if (replies.size() == 1) return replies.front();
    std::vector<bool> line;
    for (std::size_t k = 0; k < replies.size(); ++k) {
        const std::vector<bool> bits =
            ToBits(replies[k], parity, k * static_cast<std::size_t>(kCollisionSkewBits));
        if (bits.size() > line.size()) line.resize(bits.size(), true);
        for (std::size_t i = 0; i < bits.size(); ++i) line[i] = line[i] && bits[i];
    }
    const std::size_t frame = parity ? 11 : 10;
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i]) {
            ++i;  // idle: wait for a start bit
            continue;
        }
        std::uint8_t b = 0;
        for (std::size_t bit = 0; bit < 8; ++bit) {
            const std::size_t at = i + 1 + bit;
            const bool one = at >= line.size() || line[at];  // the line goes idle after the end
            if (one) b = static_cast<std::uint8_t>(b | (1U << bit));
        }
        out.push_back(b);
        // Parity and stop bit are not judged: a byte with a framing error still reaches the
        // reader (a pseudo-terminal cannot even carry the error).
        i += frame;
    }
    return out;
}

}  // namespace solvanti::sim
