// The checked address change over an in-memory line: what the line answers at 253 decides
// whether the write FD 06 00 04 ... ever goes out, and the sensor must answer at its new
// address afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/modbus_address_change.h"
#include "memory_link_fixture.h"
#include "support/frame_codec.h"

namespace {

using testframes::with_modbus_crc;

// Reads one register from register 3 at address 253 (0xFD), the question that finds out who is on
// the line.
const Bytes kCheck = with_modbus_crc({0xFD, 0x03, 0x00, 0x03, 0x00, 0x01});
// Function 06 writes one register: value 11 (0x0B) into register 4. A sensor that accepts it
// repeats the request, so this frame also serves as the right echo in the cases below.
const Bytes kWrite11 = with_modbus_crc({0xFD, 0x06, 0x00, 0x04, 0x00, 0x0B});
// The same read as kCheck, sent to address 11, so only a sensor that has taken the new address
// should reply.
const Bytes kVerify11 = with_modbus_crc({0x0B, 0x03, 0x00, 0x03, 0x00, 0x01});
// One sensor's counts 812 at 253, and at 11.
const Bytes kCounts253 = with_modbus_crc({0xFD, 0x03, 0x02, 0x03, 0x2C});
// The data bytes 03 2C are 0x032C, which is 812.
const Bytes kCounts11 = with_modbus_crc({0x0B, 0x03, 0x02, 0x03, 0x2C});

// One scripted line and the outcome it must lead to. The three replies are keyed to the three
// requests, so a reply whose request never goes out has no effect.
struct ChangeCase {
    const char* name;
    Bytes at_check;   // what the line gives to the question at 253 (empty: silence)
    Bytes at_write;   // to the write of register 4
    Bytes at_verify;  // to the question at the new address
    // True goes on to the write although the check found more than one sensor.
    bool force;
    AddressChangeStep step;
    // What the check itself found; it stays kSeveral even when force carries the change through to
    // kVerified.
    ServiceAnswer answer;
    std::vector<Bytes> written;  // the requests that went out, in order
    std::string text;            // address_change_text, "" when verified
};

// A full-length answer with one bit of its last CRC byte flipped, so that only the CRC gives the
// collision away.
Bytes garbled() {
    Bytes b = kCounts253;
    b.back() ^= 0x01;  // two answers on the line at once never add up to a right CRC
    return b;
}

// Each frame is 7 bytes: address, function, byte count, two data bytes and two of CRC. The first
// one passes its CRC, so only the 7 bytes left over after it show that a second sensor is there.
Bytes two_answers() {
    // Two sensors that answer one after the other, each in its own clean frame.
    return concat({with_modbus_crc({0x03, 0x03, 0x02, 0x03, 0x2C}),
                   with_modbus_crc({0x07, 0x03, 0x02, 0x03, 0x2D})});
}

class AddressChangeTest : public MemoryLinkTest,
                          public ::testing::WithParamInterface<ChangeCase> {};

// Plays one case through the whole change and compares the step reached, the check's finding, the
// bytes sent and the message.
TEST_P(AddressChangeTest, WritesOnlyWhenOneSensorAnswers) {
    const ChangeCase& c = GetParam();
    peer_.set_responder([&](const Bytes& got) -> Bytes {
        // Each of the three requests is 8 bytes long, 6 and the CRC; anything shorter is met with
        // silence.
        if (got.size() < 8) return {};
        if (got == kCheck) return c.at_check;
        if (got == kWrite11) return c.at_write;
        if (got == kVerify11) return c.at_verify;
        return {};
    });
    const AddressChange change = change_modbus_address_checked(kPort, 11, c.force, 0.05);
    EXPECT_EQ(change.step, c.step);
    EXPECT_EQ(change.check.answer, c.answer);
    // The requests are joined into one stream, so an extra, missing or reordered request fails the
    // comparison, and so does a write after a refusal.
    Bytes expected;
    for (const Bytes& w : c.written) expected.insert(expected.end(), w.begin(), w.end());
    EXPECT_EQ(peer_.written(), expected);
    EXPECT_EQ(address_change_text(change, 11), c.text);
    // Holds for every case: the port is closed again after a refusal or a failed step as well as
    // after success.
    EXPECT_FALSE(peer_.is_open());
}

const std::string kRefusalEnd =
    ": the address goes to 253, which every sensor on the line takes; connect one sensor at a "
    "time. Nothing was written";

// The two collision refusals still script a good echo and a good final answer, so nothing but the
// check can stop them. In echo_of_another_value the echo carries 0x0C, 12 instead of 11, and the
// run ends there: the question at the new address is not sent, though the line would have answered
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressChangeTest,
    ::testing::Values(
        ChangeCase{"one_sensor",
                   kCounts253,
                   kWrite11,
                   kCounts11,
                   false,
                   AddressChangeStep::kVerified,
                   ServiceAnswer::kOne,
                   {kCheck, kWrite11, kVerify11},
                   ""},
        ChangeCase{"silence",
                   {},
                   {},
                   {},
                   false,
                   AddressChangeStep::kRefused,
                   ServiceAnswer::kNone,
                   {kCheck},
                   "no sensor answers at 253" + kRefusalEnd},
        ChangeCase{"collision",
                   garbled(),
                   kWrite11,
                   kCounts11,
                   false,
                   AddressChangeStep::kRefused,
                   ServiceAnswer::kSeveral,
                   {kCheck},
                   "more than one sensor answers at 253 (their answers collide: wrong Modbus "
                   "CRC)" +
                       kRefusalEnd},
        ChangeCase{"two_clean_answers",
                   two_answers(),
                   kWrite11,
                   kCounts11,
                   false,
                   AddressChangeStep::kRefused,
                   ServiceAnswer::kSeveral,
                   {kCheck},
                   "more than one sensor answers at 253 (7 more bytes came after the first "
                   "answer)" +
                       kRefusalEnd},
        ChangeCase{"forced_over_a_collision",
                   garbled(),
                   kWrite11,
                   kCounts11,
                   true,
                   AddressChangeStep::kVerified,
                   ServiceAnswer::kSeveral,
                   {kCheck, kWrite11, kVerify11},
                   ""},
        ChangeCase{"silent_at_the_new_address",
                   kCounts253,
                   kWrite11,
                   {},
                   false,
                   AddressChangeStep::kNotVerified,
                   ServiceAnswer::kOne,
                   {kCheck, kWrite11, kVerify11},
                   "the sensor confirmed address 11 but does not answer there (no reply)"},
        ChangeCase{"echo_of_another_value",
                   kCounts253,
                   with_modbus_crc({0xFD, 0x06, 0x00, 0x04, 0x00, 0x0C}),
                   kCounts11,
                   false,
                   AddressChangeStep::kEchoDiffers,
                   ServiceAnswer::kOne,
                   {kCheck, kWrite11},
                   "the sensor echoed register 4 value 12 instead of register 4 value 11"},
        ChangeCase{"no_echo",
                   kCounts253,
                   {},
                   kCounts11,
                   false,
                   AddressChangeStep::kNotEchoed,
                   ServiceAnswer::kOne,
                   {kCheck, kWrite11},
                   "the address change was not confirmed: no reply"}),
    [](const auto& info) { return std::string(info.param.name); });

// Force is on here, which shows that it overrides only what the check finds on the line, not a
// port that fails to open.
TEST_F(MemoryLinkTest, CheckThatCannotOpenThePortSendsNothing) {
    peer_.fail_open(1);
    const AddressChange change = change_modbus_address_checked(kPort, 11, true, 0.05);
    EXPECT_EQ(change.step, AddressChangeStep::kNotSent);
    EXPECT_EQ(change.check.answer, ServiceAnswer::kPortNotOpened);
    EXPECT_TRUE(peer_.written().empty());
}

}  // namespace
