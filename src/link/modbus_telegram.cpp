/*
 * Builds and checks Modbus RTU byte sequences and turns them into dump text, with no port access
 * and no state kept between calls. The request builders split their numbers into bytes with hi and
 * lo, then put the CRC of everything before it at the end. modbus_crc_ok repeats that calculation
 * on a received telegram, so both directions must keep the same CRC byte order.
 */
#include "link/modbus_telegram.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

unsigned calcCRC16(unsigned crc, unsigned byte, unsigned polynomial) {
    for (unsigned i = 0; i < 8; ++i) {
        // Each shift brings the next CRC bit down to meet bit i of the byte. From 0xFFFF with byte
        // 0x01, i = 0 compares 1 with 1 and only shifts, giving 0x7FFF; i = 1 compares 1 with 0
        // and gives 0x3FFF ^ 0xA001 = 0x9FFE.
        if (((crc ^ (byte >> i)) & 1U) != 0) {
            crc = (crc >> 1) ^ polynomial;
        } else {
            crc >>= 1;
        }
    }
    return crc;
}

std::uint16_t modbus_crc16(std::span<const std::uint8_t> bytes) {
    unsigned crc = kModbusCrcStart;
    for (std::uint8_t b : bytes) {
        crc = calcCRC16(crc, b, kModbusPolynomial);
    }
    return static_cast<std::uint16_t>(crc & 0xFFFF);
}

bool modbus_crc_ok(std::span<const std::uint8_t> telegram) {
    // With two bytes the CRC would cover nothing and stay 0xFFFF, so FF FF would pass; with fewer,
    // the unsigned size - 2 would wrap.
    if (telegram.size() < 3) {
        return false;
    }
    const std::size_t n = telegram.size() - 2;
    const std::uint16_t crc = modbus_crc16(telegram.first(n));
    return telegram[n] == (crc & 0xFF) && telegram[n + 1] == (crc >> 8);
}

namespace {

// The last two elements are placeholders: they stay out of the CRC and are overwritten by it, so
// all other bytes must be final before the call.
template <std::size_t N>
void append_crc(std::array<std::uint8_t, N>& telegram) {
    const std::uint16_t crc = modbus_crc16(std::span(telegram).first(N - 2));
    telegram[N - 2] = static_cast<std::uint8_t>(crc & 0xFF);
    telegram[N - 1] = static_cast<std::uint8_t>(crc >> 8);
}

std::uint8_t hi(int v) {
    return static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
std::uint8_t lo(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

}  // namespace

std::array<std::uint8_t, kModbusRequestSize> build_modbus_request(int slave, int function, int reg,
                                                                  int value) {
    std::array<std::uint8_t, kModbusRequestSize> t{lo(slave), lo(function), hi(reg), lo(reg),
                                                   hi(value), lo(value),    0,       0};
    append_crc(t);
    return t;
}

std::vector<std::uint8_t> build_modbus_write_multiple(int slave, int first_register,
                                                      std::span<const std::uint16_t> values) {
    // 123 registers make 7 + 246 + 2 = 255 bytes, and the byte count 246 still fits its single
    // byte.
    constexpr std::size_t kMaxRegisters = 123;
    if (values.empty() || values.size() > kMaxRegisters) {
        return {};
    }
    const int count = static_cast<int>(values.size());
    std::vector<std::uint8_t> t{lo(slave),
                                kModbusWriteMultipleRegisters,
                                hi(first_register),
                                lo(first_register),
                                hi(count),
                                lo(count),
                                static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t v : values) {
        t.push_back(hi(v));
        t.push_back(lo(v));
    }
    // Computed once before either push, since the low CRC byte must not enter the calculation.
    const std::uint16_t crc = modbus_crc16(t);
    t.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    t.push_back(static_cast<std::uint8_t>(crc >> 8));
    return t;
}

std::array<std::uint8_t, 13> build_zeta_mode_select_request() {
    // Two registers, four data bytes: 'Z' 'E' fill register 5 and 'T' 'A' register 6.
    std::array<std::uint8_t, 13> t{0xFD,
                                   kModbusWriteMultipleRegisters,
                                   hi(kRegisterModeSelect),
                                   lo(kRegisterModeSelect),
                                   0x00,
                                   0x02,
                                   0x04,
                                   'Z',
                                   'E',
                                   'T',
                                   'A',
                                   0,
                                   0};
    append_crc(t);
    return t;
}

std::string format_modbus_dump(const char* prefix, std::span<const std::uint8_t> bytes) {
    std::string line(prefix);
    // Room for a blank, two digits and the NUL.
    char hex[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
        line += hex;
    }
    line += '\n';
    return line;
}

char* format_modbus_dump(char* out, std::size_t capacity, const char* prefix,
                         std::span<const std::uint8_t> bytes) {
    if (capacity == 0) {
        return out;
    }
    const std::string line = format_modbus_dump(prefix, bytes);
    // One byte is kept for the NUL. A cut line loses its end first, including the "\n".
    const std::size_t n = std::min(line.size(), capacity - 1);
    std::memcpy(out, line.data(), n);
    out[n] = '\0';
    return out;
}

const char* modbus_exception_name(int code) {
    switch (code) {
        case 1:
            return "illegal function";
        case 2:
            return "illegal data address";
        case 3:
            return "illegal data value";
        case 4:
            return "server device failure";
        case 5:
            return "acknowledge";
        case 6:
            return "server device busy";
        case 8:
            return "memory parity error";
        case 10:
            return "gateway path unavailable";
        case 11:
            return "gateway target device failed to respond";
        default:
            return "unknown exception";
    }
}

// The number stays in the text, so an undefined code can still be told apart: 9 gives "exception
// 9: unknown exception".
std::string describe_modbus_exception(int code) {
    return "exception " + std::to_string(code) + ": " + modbus_exception_name(code);
}
