// Several sensors on one pair of wires (--bus): what the line carries when more than one of them
// talks at once.
#pragma once

#include <cstdint>
#include <vector>

namespace solvanti::sim {

// Each later talker starts this many bit times after the one before it: two sensors never
// finish a request's last byte and turn their drivers on at the very same moment.
inline constexpr int kCollisionSkewBits = 3;

// The bytes a receiver decodes from a line on which every one of `replies` is sent at once, the
// k-th one kCollisionSkewBits x k bits after the first. Each byte is a start bit, 8 data bits
// (least significant first), an even parity bit when `parity` (Modbus's 8E1; framed mode has
// none) and a stop bit. A driven 0 wins over a 1 on the line; the receiver waits for a start
// bit, takes the data bits that follow and then looks for the next start bit, as a UART does,
// so the result is garbled (and its CRC wrong) even when every talker sends the same bytes. One
// reply alone comes through unchanged.
std::vector<std::uint8_t> CollideOnLine(const std::vector<std::vector<std::uint8_t>>& replies,
                                        bool parity);

}  // namespace solvanti::sim
