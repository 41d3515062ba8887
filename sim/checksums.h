// Check values of the two wire protocols, written here independently of the tool's link layer so
// that a mistake there shows up as an unanswered request or a rejected reply.
#pragma once

#include <cstdint>
#include <span>

namespace solvanti::sim {

// Framed-protocol check value: CRC-16/ARC (reflected 0xA001, init 0, no final XOR) over the ones'
// complement of every byte. Goes on the wire high byte first. "123456789" gives 0xCB39.
std::uint16_t ZetaCheckValue(std::span<const std::uint8_t> bytes);

// CRC-16/MODBUS (reflected 0xA001, init 0xFFFF, no final XOR). Goes on the wire low byte first.
// "123456789" gives 0x4B37.
std::uint16_t ModbusCrc(std::span<const std::uint8_t> bytes);

}  // namespace solvanti::sim
