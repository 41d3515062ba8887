// The rules of the operations as plain functions: the counts test of the switch back to framed
// mode, the Modbus value texts, the identity commands and their echo check.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "sensor/counts_value.h"
#include "sensor/modbus_scaling.h"
#include "sensor/zeta_commands.h"

namespace {

using namespace solvanti::sensor;

// Blanks and one sign may come before the digits, and reading ends at the first other character. A
// text without digits gives 0, which is out of range.
TEST(CountsValue, ReadsAsAnUnsigned32BitDecimal) {
    struct Row {
        const char* text;
        std::uint32_t value;
        // Expected result of the range test, which includes both its ends, 100 and 50000.
        bool in_range;
    };
    const Row rows[] = {
        {"99", 99, false},
        {"100", 100, true},
        {"50000", 50000, true},
        {"50001", 50001, false},
        {"-5", 4294967291u, false},
        {"error", 0, false},
        {"", 0, false},
        {" 250abc", 250, true},
        {"\t\n 812\r\n", 812, true},
        {"+812", 812, true},
        {"- 5", 0, false},  // a sign must be followed by digits
        {"+", 0, false},
        {"0x200", 0, false},  // decimal only: the digits end at the x
        {"00000300", 300, true},
        {"4294967295", 4294967295u, false},
        {"4294967296", 0, false},  // beyond 32 bits: modulo 2^32
        {"4294967396", 100, true},
        {"-4294967196", 100, true},
        {"1.5e3", 1, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(parse_counts(row.text), row.value) << '"' << row.text << '"';
        // The range is tested on the wrapped value, so a huge text can pass: 4294967396 -
        // 4294967296 = 100, and -4294967196 wraps to 100 as well.
        EXPECT_EQ(counts_in_range(parse_counts(row.text)), row.in_range) << '"' << row.text << '"';
    }
    // A null pointer is accepted and reads like a text without digits.
    EXPECT_EQ(parse_counts(nullptr), 0u);
}

TEST(CountsValue, AgreesWithScanfWithinItsDefinedRange) {
    // Where the C library defines "%u" (no overflow), the two must agree.
    const char* texts[] = {"0",  "7",    "  123",      "-1",  "-50000",
                           "+9", "12ab", "4000000000", "x12", "-0"};
    for (const char* text : texts) {
        unsigned expected = 0;
        // sscanf converts nothing for x12, where parse_counts gives 0, so the expected value is
        // set to 0 for that case.
        if (std::sscanf(text, "%u", &expected) != 1) expected = 0;
        EXPECT_EQ(parse_counts(text), expected) << text;
    }
}

TEST(ModbusScaling, EveryRegisterValueGivesItsExactDecimal) {
    // Oracle: double arithmetic, whose error at two decimals is far below the rounding step.
    char expected[32];
    // Covers all 65536 values of a 16-bit register. The assertions stop at the first wrong one
    // instead of reporting thousands.
    for (int raw = 0; raw <= 65535; ++raw) {
        std::snprintf(expected, sizeof expected, "%.2f", raw / 100.0);
        ASSERT_EQ(format_water_content(raw), expected) << raw;
        // Temperatures are stored with an offset of 10000, which lets an unsigned register hold
        // negative ones: 9950 - 10000 = -50, so -0.50.
        std::snprintf(expected, sizeof expected, "%.2f", (raw - 10000) / 100.0);
        ASSERT_EQ(format_temperature(raw), expected) << raw;
        ASSERT_EQ(format_counts(raw), std::to_string(raw)) << raw;
    }
}

TEST(ModbusScaling, KnownValues) {
    EXPECT_EQ(format_water_content(2345), "23.45");
    EXPECT_EQ(format_water_content(5), "0.05");
    EXPECT_EQ(format_water_content(65535), "655.35");
    EXPECT_EQ(format_temperature(12345), "23.45");
    EXPECT_EQ(format_temperature(10000), "0.00");
    EXPECT_EQ(format_temperature(9950), "-0.50");
    // The difference is -1, whose whole part is 0, so the sign has to be written separately from
    // the whole degrees.
    EXPECT_EQ(format_temperature(9999), "-0.01");
    EXPECT_EQ(format_temperature(0), "-100.00");
    EXPECT_EQ(format_temperature(65535), "555.35");
    EXPECT_EQ(format_counts(65535), "65535");
    // Only the register's 16 bits count.
    EXPECT_EQ(format_counts(-1), "65535");
}

TEST(IdentityTexts, HexDigitsAsCommandsAndEchoesCarryThem) {
    EXPECT_EQ(zeta_address_text(43981), "00ABCD");
    EXPECT_EQ(zeta_address_text(0), "000000");
    // Six digits are a minimum, not a limit: a larger value keeps its seventh digit. Family texts
    // do the same from two digits, so 7 gives 07 and 300 gives 12C.
    EXPECT_EQ(zeta_address_text(0x1000000), "1000000");
    // A negative value is written as its 32-bit two's complement pattern.
    EXPECT_EQ(zeta_address_text(-1), "FFFFFFFF");
    EXPECT_EQ(family_id_text(7), "07");
    EXPECT_EQ(family_id_text(300), "12C");
    EXPECT_EQ(family_id_text(-1), "FFFFFFFF");
}

TEST(IdentityCommands, CommandCarriesTheValueAndOnlyTheExactEchoConfirms) {
    // 42 is 2A in hex, padded to six digits. Command and expected echo carry the same text.
    const SetCommand address = zeta_address_command(42);
    EXPECT_EQ(address.command, "SetAddress!00002A");
    EXPECT_EQ(address.echo, "00002A");
    EXPECT_EQ(family_command(300).command, "SetFamily!12C");

    const std::string longest(kMaxIdnLength, 'x');
    // A text of exactly kMaxIdnLength is still accepted; one character more gives no command at
    // all. The assertion guards the dereference that follows.
    ASSERT_TRUE(idn_command(longest).has_value());
    EXPECT_EQ(idn_command(longest)->command, "SetIDN!" + longest);
    EXPECT_FALSE(idn_command(longest + "x").has_value()) << "refused unsent";
    EXPECT_EQ(idn_command("")->command, "SetIDN!");

    // The comparison is exact: lower case, missing zeros, a blank in front or a line ending all
    // fail, so a line ending must be off the reply before it is compared.
    const struct {
        const char* reply;
        bool confirms;
    } replies[] = {{"00002A", true},   {"00002a", false}, {"00002A\r\n", false},
                   {" 00002A", false}, {"2A", false},     {"", false}};
    for (const auto& r : replies) {
        EXPECT_EQ(echo_confirms(r.reply, address.echo), r.confirms) << '"' << r.reply << '"';
    }
}

}  // namespace
