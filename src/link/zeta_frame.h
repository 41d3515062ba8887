#pragma once
// The framed (Zeta) protocol's frame and check value, as pure functions on bytes.
//
// Frame, both directions, numbers high byte first; n payload bytes give 13 + n bytes:
//   0x81 | byte parameter | 24-bit parameter (3) | FE FE FE FE | n (2) | payload (n) | check (2)
// The check value covers everything from the start byte through the last payload byte.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

constexpr std::uint8_t kZetaStartByte = 0x81;
constexpr std::uint8_t kZetaFillByte = 0xFE;
constexpr std::size_t kZetaHeaderSize = 11;  // start byte through the length field
constexpr std::size_t kZetaOverhead = 13;    // header plus check value
// The sensor builds frames in 512 bytes, so a command text may be at most this long.
constexpr std::size_t kZetaMaxCommandLength = 499;

// CRC-16/ARC (reflected polynomial 0xA001, start 0, no final XOR) over the ones' complement
// of every byte. "123456789" gives 0xCB39.
std::uint16_t zeta_crc(std::span<const std::uint8_t> bytes);

// The complete frame for `command`: only the low 8 bits of byte_parameter and the low 24
// bits of parameter24 are used. Empty when the command is longer than kZetaMaxCommandLength.
std::vector<std::uint8_t> build_zeta_frame(int byte_parameter, int parameter24,
                                           std::string_view command);
