// Modbus RTU requests, CRC and dump lines, against known answers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/modbus_telegram.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies a builder's fixed-size array into a vector, so that it can be compared with the expected
// byte lists and a mismatch in length shows up as well.
template <std::size_t N>
Bytes bytes(const std::array<std::uint8_t, N>& a) {
    return Bytes(a.begin(), a.end());
}

TEST(ModbusCrc, StepAndWholeTelegramGiveCrc16Modbus) {
    const std::string digits = "123456789";
    // The CRC is carried from byte to byte: each step takes the previous result, and the first
    // takes the start value. The result after the last digit must equal what the whole-telegram
    // function gives in one call.
    unsigned crc = kModbusCrcStart;
    for (char c : digits) {
        crc = calcCRC16(crc, static_cast<unsigned char>(c), kModbusPolynomial);
    }
    EXPECT_EQ(crc, 0x4B37U);
    EXPECT_EQ(modbus_crc16(Bytes(digits.begin(), digits.end())), 0x4B37);
    // Only the low 8 bits of the byte are folded in.
    EXPECT_EQ(calcCRC16(0xFFFF, 0x131, 0xA001), calcCRC16(0xFFFF, 0x31, 0xA001));
}

TEST(ModbusCrc, CheckOfAResponse) {
    // The CRC of the first five bytes is 0x69B9. It travels low byte first, so B9 comes before 69.
    EXPECT_TRUE(modbus_crc_ok(Bytes{0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}));
    EXPECT_FALSE(modbus_crc_ok(Bytes{0x01, 0x03, 0x02, 0x03, 0x2C, 0x69, 0xB9}));  // high first
    EXPECT_FALSE(modbus_crc_ok(Bytes{0x01, 0x03, 0x02, 0x03, 0x2D, 0xB9, 0x69}));
    // With no bytes before it, a CRC still has its start value 0xFFFF, so these two bytes would
    // match by arithmetic alone. A telegram with nothing but a CRC must be refused for its length.
    EXPECT_FALSE(modbus_crc_ok(Bytes{0xFF, 0xFF}));
}

// The fields are plain ints so that a case can pass more than the wire field holds: slave 298 is
// 0x12A and goes out as 0x2A.
struct RequestCase {
    int slave, function, reg, value;
    Bytes expected;
};

class ModbusRequest : public ::testing::TestWithParam<RequestCase> {};

// Order on the wire: slave, function, register and value with the high byte first, then the CRC
// with the low byte first.
TEST_P(ModbusRequest, BuildsTheBytesOnTheWire) {
    const RequestCase& c = GetParam();
    EXPECT_EQ(bytes(build_modbus_request(c.slave, c.function, c.reg, c.value)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    KnownRequests, ModbusRequest,
    ::testing::Values(
        RequestCase{1, 3, 3, 1, {0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A}},  // counts
        RequestCase{1, 3, 1, 1, {0x01, 0x03, 0x00, 0x01, 0x00, 0x01, 0xD5, 0xCA}},  // water
        RequestCase{1, 3, 0, 1, {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}},  // temp.
        RequestCase{253, 6, 4, 5, {0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C, 0x34}},
        RequestCase{253, 3, 3, 1, {0xFD, 0x03, 0x00, 0x03, 0x00, 0x01, 0x60, 0x36}},
        // Slave and function are cut to 8 bits, register and value to 16.
        RequestCase{298, 3, 3, 1, {0x2A, 0x03, 0x00, 0x03, 0x00, 0x01, 0x72, 0x11}},
        RequestCase{
            298, 0x103, 0x10003, 0x10001, {0x2A, 0x03, 0x00, 0x03, 0x00, 0x01, 0x72, 0x11}}));

TEST(ModbusModeSelect, WritesZetaIntoRegistersFiveAndSix) {
    // Function 0x10, first register 5, two registers, four data bytes, then the letters Z, E, T, A
    // and the CRC.
    const Bytes expected{0xFD, 0x10, 0x00, 0x05, 0x00, 0x02, 0x04,
                         0x5A, 0x45, 0x54, 0x41, 0xF2, 0x3E};
    EXPECT_EQ(bytes(build_zeta_mode_select_request()), expected);
    // A register goes out high byte first, so 0x5A45 puts Z before E. The general builder must
    // give the same telegram as the special one.
    const std::uint16_t zeta[] = {0x5A45, 0x5441};
    EXPECT_EQ(build_modbus_write_multiple(253, 5, zeta), expected);
}

TEST(ModbusWriteMultiple, RefusesCountsOneTelegramCannotCarry) {
    EXPECT_TRUE(build_modbus_write_multiple(1, 0, {}).empty());
    const std::vector<std::uint16_t> most(123, 0x1234);
    // 123 registers give 7 + 246 + 2 = 255 bytes. One more would make 257, beyond the 256 bytes of
    // an RTU telegram.
    EXPECT_EQ(build_modbus_write_multiple(1, 0, most).size(), 7U + 246U + 2U);
    const std::vector<std::uint16_t> too_many(124, 0x1234);
    EXPECT_TRUE(build_modbus_write_multiple(1, 0, too_many).empty());
}

TEST(ModbusDump, LinesAsShownInTheLog) {
    const Bytes request{0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A};
    EXPECT_EQ(format_modbus_dump(kModbusRequestPrefix, request),
              "PC     --> Sensor: 01 03 00 03 00 01 74 0A\n");
    const Bytes response{0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69};
    char buffer[100];
    EXPECT_STREQ(format_modbus_dump(buffer, sizeof buffer, kModbusResponsePrefix, response),
                 "Sensor --> PC    : 01 03 02 03 2C B9 69\n");
}

TEST(ModbusDump, FixedBufferIsNeverOverrun) {
    const Bytes response{0xAB, 0xCD, 0xEF};
    char buffer[12];
    // A guard just behind the 11 bytes the formatter is told about; it must survive a line that is
    // longer than the buffer.
    buffer[11] = 'Z';
    format_modbus_dump(buffer, 11, kModbusResponsePrefix, response);
    EXPECT_STREQ(buffer, "Sensor -->");  // 10 characters and the NUL
    EXPECT_EQ(buffer[11], 'Z');
}

}  // namespace
