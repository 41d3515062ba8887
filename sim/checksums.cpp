/*
 * Both check values run the same bitwise, least-significant-bit-first CRC step over the bytes and
 * differ in the starting register and in whether each byte is inverted first.
 */
#include "checksums.h"

namespace solvanti::sim {
namespace {

std::uint16_t Crc16Reflected(std::uint16_t reg, std::uint8_t byte) {
    reg ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        const bool out = (reg & 1u) != 0;
        reg = static_cast<std::uint16_t>(reg >> 1);
        if (out) reg ^= 0xA001;
    }
    return reg;
}

}  // namespace

std::uint16_t ZetaCheckValue(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0x0000;
    // Inversion makes a 0x00 byte change the register even while it is still 0.
    for (std::uint8_t b : bytes) reg = Crc16Reflected(reg, static_cast<std::uint8_t>(b ^ 0xFF));
    return reg;
}

std::uint16_t ModbusCrc(std::span<const std::uint8_t> bytes) {
    std::uint16_t reg = 0xFFFF;
    for (std::uint8_t b : bytes) reg = Crc16Reflected(reg, b);
    return reg;
}

}  // namespace solvanti::sim
