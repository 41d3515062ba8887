/*
 * Turns a command and its two parameters into the bytes to send, appending header, length and text
 * in order and the check value last, because it is computed over everything appended before it.
 * decode_zeta_frame runs the same zeta_crc on replies, so a change to it alters both directions.
 */
#include "link/zeta_frame.h"

std::uint16_t zeta_crc(std::span<const std::uint8_t> bytes) {
    std::uint16_t crc = 0x0000;
    for (std::uint8_t b : bytes) {
        // Complemented, a leading 0x00 enters as 0xFF and so changes the check value even from the
        // start value 0.
        crc ^= static_cast<std::uint8_t>(b ^ 0xFF);
        for (int bit = 0; bit < 8; ++bit) {
            const bool out = (crc & 1U) != 0;
            crc >>= 1;
            if (out) {
                crc ^= 0xA001;
            }
        }
    }
    return crc;
}

std::vector<std::uint8_t> build_zeta_frame(int byte_parameter, int parameter24,
                                           std::string_view command) {
    if (command.size() > kZetaMaxCommandLength) {
        return {};
    }
    const auto n = static_cast<unsigned>(command.size());
    // Unsigned makes the shifts below plain bit moves for a negative value too: -1 gives FF FF FF.
    const auto p24 = static_cast<unsigned>(parameter24);
    std::vector<std::uint8_t> frame;
    frame.reserve(kZetaOverhead + n);
    frame.push_back(kZetaStartByte);
    frame.push_back(static_cast<std::uint8_t>(byte_parameter & 0xFF));
    frame.push_back(static_cast<std::uint8_t>((p24 >> 16) & 0xFF));
    frame.push_back(static_cast<std::uint8_t>((p24 >> 8) & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(p24 & 0xFF));
    frame.insert(frame.end(), 4, kZetaFillByte);
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n & 0xFF));
    frame.insert(frame.end(), command.begin(), command.end());
    const std::uint16_t crc = zeta_crc(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}
