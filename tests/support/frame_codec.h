#pragma once
// The tests' own codec of the sensor's two wire formats, written out from the protocol and
// independent of src/ (so a fault in the link's own framing cannot hide itself): framed
// replies and requests, and the Modbus RTU CRC.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testframes {

using Bytes = std::vector<std::uint8_t>;

// The framed check value: CRC-16/ARC over the complemented bytes.
inline std::uint16_t zeta_check(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint8_t>(~data[i]);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// A complete reply frame (0x81, zero parameters, fill, length, payload, check value).
inline Bytes zeta_frame(const std::string& payload) {
    Bytes frame;
    frame.reserve(13 + payload.size());
    for (std::uint8_t byte : {0x81, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE}) {
        frame.push_back(byte);
    }
    frame.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    frame.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    for (char c : payload) {
        frame.push_back(static_cast<std::uint8_t>(c));
    }
    const std::uint16_t crc = zeta_check(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

// The command text of a complete request frame, or nullopt while `bytes` is not yet one.
inline std::optional<std::string> zeta_command(const Bytes& bytes) {
    if (bytes.size() < 13 || bytes[0] != 0x81) {
        return std::nullopt;
    }
    const std::size_t length = bytes[9] * 256u + bytes[10];
    if (bytes.size() < 13 + length) {
        return std::nullopt;
    }
    return std::string(bytes.begin() + 11, bytes.begin() + 11 + static_cast<long>(length));
}

// Modbus RTU CRC-16, low byte first on the wire, and a frame with it appended.
inline std::uint16_t modbus_crc(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

inline Bytes with_modbus_crc(Bytes frame) {
    const std::uint16_t crc = modbus_crc(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// A request of function 3 or 6: slave, function, register, value (or count), CRC.
inline Bytes modbus_request(int slave, int function, int reg, int value) {
    return with_modbus_crc({static_cast<std::uint8_t>(slave), static_cast<std::uint8_t>(function),
                            static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg),
                            static_cast<std::uint8_t>(value >> 8),
                            static_cast<std::uint8_t>(value)});
}

// The request that takes every sensor on the line back to the framed protocol: "ZETA" written
// into registers 5 and 6 at slave 253 with function 16.
inline Bytes zeta_mode_select() {
    return with_modbus_crc({0xFD, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04, 'Z', 'E', 'T', 'A'});
}

}  // namespace testframes
