// The bus core over an in-memory line: the one request for the measurement registers on the
// wire, how each kind of answer is judged, and the scan of a list of slaves on one open port.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/modbus_bus.h"
#include "memory_link_fixture.h"
#include "platform/serial.h"
#include "sensor/modbus_measurement.h"

namespace {

using Strings = std::vector<std::string>;

// Slave 7's answer to registers 0-3: temperature 21.30 C, water content 23.45, counts 812.
const Bytes kSevenAnswer = {0x07, 0x03, 0x08, 0x2F, 0x62, 0x09, 0x29,
                            0x00, 0x00, 0x03, 0x2C, 0xD6, 0xB3};

// Adds nothing to the in-memory fixture, which supplies peer_ and dump_; it gives these tests a
// suite name and BusAnswer a base to extend.
class ModbusBus : public MemoryLinkTest {};

TEST_F(ModbusBus, MeasurementIsOneRequestForRegistersZeroToThree) {
    peer_.set_responder([](const Bytes& got) { return got.size() == 8 ? kSevenAnswer : Bytes{}; });
    const ModbusRegisters r =
        read_modbus_registers(kPort, 7, solvanti::sensor::kMeasurementFirstRegister,
                              solvanti::sensor::kMeasurementRegisterCount, 2.0);
    ASSERT_TRUE(r.result.ok()) << link_failure_text(r.result.failure);
    // Slave 7, function 3, first register 0, count 4, then the CRC 0x6F44 with its low byte first,
    // as Modbus RTU sends it.
    EXPECT_EQ(peer_.written(), (Bytes{0x07, 0x03, 0x00, 0x00, 0x00, 0x04, 0x44, 0x6F}));
    // Registers travel high byte first: 2F 62 is 0x2F62 = 12130 and 03 2C is 812. The values are
    // still raw; 12130 turns into 21.30, which is (12130 - 10000) / 100, on the way to the text
    // below.
    EXPECT_EQ(r.values, (std::vector<std::uint16_t>{12130, 2345, 0, 812}));
    const auto m = solvanti::sensor::measurement_from_registers(r.values);
    ASSERT_TRUE(m);
    EXPECT_EQ(solvanti::sensor::measurement_text(*m),
              "counts 812, water content 23.45, temperature 21.30");
    EXPECT_EQ(dump_, (Strings{"PC     --> Sensor: 07 03 00 00 00 04 44 6F\n",
                              "Sensor --> PC    : 07 03 08 2F 62 09 29 00 00 03 2C D6 B3\n"}));
    const auto s = peer_.last_settings();
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.parity, kParityEven);
    EXPECT_DOUBLE_EQ(peer_.last_read_timeout_s(), 2.0);
    // read_modbus_registers opens and closes the port itself, unlike ask_modbus_registers, which
    // works on a port the caller opened and has to close.
    EXPECT_FALSE(peer_.is_open());
}

// One answer and how it must be judged. answered is separate from failure because refused bytes
// still show that something is there: other_slave is kForeign with answered true.
struct AnswerCase {
    const char* name;
    int slave;
    Bytes answer;  // empty: silence
    LinkFailure failure;
    bool answered;
    int exception_code = 0;
};

class BusAnswer : public ModbusBus, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(BusAnswer, IsJudged) {
    const AnswerCase& c = GetParam();
    peer_.set_responder([&](const Bytes& got) { return got.size() == 8 ? c.answer : Bytes{}; });
    ASSERT_TRUE(open_modbus_port(kPort).ok());
    const ModbusRegisters r = ask_modbus_registers(kPort, c.slave, 0, 4, 0.05);
    EXPECT_EQ(r.result.failure, c.failure) << link_failure_text(r.result.failure);
    EXPECT_EQ(r.answered(), c.answered);
    EXPECT_EQ(r.response, c.answer) << "every byte that came is kept";
    EXPECT_EQ(r.result.exception_code, c.exception_code);
    // Fails both when a refused answer leaves values behind and when a good one yields none.
    EXPECT_EQ(r.values.empty(), c.failure != LinkFailure::kNone);
    // A response line for everything that came, none for silence.
    EXPECT_EQ(dump_.size(), c.answer.empty() ? 1U : 2U);
    EXPECT_TRUE(peer_.is_open()) << "ask leaves the port open";
    CloseCom(kPort);
}

// The byte count sets how long an answer should be: 3 bytes of head, the data and 2 of CRC.
// cut_short promises 8 data bytes, so 13 in all, and sends 5; garbled has 0xFB = 251, so 256, and
// sends 9. Both end as kCutShort, with no CRC to compare. one_register_only is whole by its own
// count of 2, but four registers need 8. In exception, 0x83 is function 3 with the high bit set
// and 02 is the code.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusAnswer,
    ::testing::Values(
        AnswerCase{"clean", 7, kSevenAnswer, LinkFailure::kNone, true},
        AnswerCase{"silence", 7, {}, LinkFailure::kNoReply, false},
        // On a bus, another slave's answer is not this one's.
        AnswerCase{"other_slave",
                   7,
                   {0x08, 0x03, 0x08, 0x2F, 0x62, 0x09, 0x29, 0x00, 0x00, 0x03, 0x2C, 0xE6, 0xA7},
                   LinkFailure::kForeign,
                   true},
        // At 253 every sensor answers, whatever address it puts in its answer.
        AnswerCase{"service_address_any_slave_byte", 253, kSevenAnswer, LinkFailure::kNone, true},
        AnswerCase{
            "exception", 7, {0x07, 0x83, 0x02, 0x20, 0xF0}, LinkFailure::kException, true, 2},
        AnswerCase{"bad_crc",
                   7,
                   {0x07, 0x03, 0x08, 0x2F, 0x62, 0x09, 0x29, 0x00, 0x00, 0x03, 0x2C, 0xB3, 0xD6},
                   LinkFailure::kBadCrc,
                   true},
        AnswerCase{"one_register_only",
                   7,
                   {0x07, 0x03, 0x02, 0x03, 0x2C, 0x31, 0x69},
                   LinkFailure::kBadByteCount,
                   true},
        AnswerCase{"cut_short", 7, {0x07, 0x03, 0x08, 0x2F, 0x62}, LinkFailure::kCutShort, true},
        // Two sensors at once: the bytes of neither.
        AnswerCase{"garbled",
                   253,
                   {0xF9, 0x03, 0xFB, 0x2F, 0x02, 0x09, 0x21, 0x00, 0x80},
                   LinkFailure::kCutShort,
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModbusBus, GarbageAfterAFailureIsReadAwayBeforeTheNextRequest) {
    // A garbled answer longer than its byte count implies: the rest must not meet the next
    // request's answer.
    int asked = 0;
    peer_.set_responder([&](const Bytes& got) {
        if (got.size() != 8) return Bytes{};
        if (++asked == 1) {
            // Byte count 2 makes a frame of 7 bytes with 11 22 in the place of the CRC; the last
            // four bytes are surplus. The count is also wrong for four registers, yet kBadCrc is
            // expected, so the CRC has to be judged first.
            return Bytes{0x07, 0x03, 0x02, 0x2F, 0x62, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
        }
        return kSevenAnswer;
    });
    ASSERT_TRUE(open_modbus_port(kPort).ok());
    const ModbusRegisters first = ask_modbus_registers(kPort, 7, 0, 4, 0.05);
    EXPECT_EQ(first.result.failure, LinkFailure::kBadCrc);
    EXPECT_EQ(first.response.size(), 11U) << "the rest was read away into the response";
    EXPECT_EQ(peer_.pending(), 0U);
    const ModbusRegisters second = ask_modbus_registers(kPort, 7, 0, 4, 0.05);
    EXPECT_TRUE(second.result.ok());
    CloseCom(kPort);
}

// A bus with sensors at 3 and 11, two sensors sharing 5 (their answers collide), and nobody
// elsewhere. The peer hands over every byte since its last answer: requests nobody answered
// pile up before the newest one.
Bytes bus_of_three(const Bytes& got) {
    if (got.size() % 8 != 0) return {};
    // The slave byte of the newest request. When slaves 1 and 2 stayed silent, the request to 3
    // brings got to 24 bytes, and got[16] is 3.
    switch (got[got.size() - 8]) {
        case 3:
            return {0x03, 0x03, 0x08, 0x2F, 0x62, 0x09, 0x29, 0x00, 0x00, 0x03, 0x2C, 0xC3, 0x83};
        case 5:
            // No byte here names slave 5, so a hit has to take its slave number from the request.
            return {0xF9, 0x03, 0xFB, 0x2F};
        case 11:
            return {0x0B, 0x03, 0x08, 0x27, 0x10, 0x00, 0x05, 0x00, 0x00, 0xFF, 0xFF, 0x2B, 0x80};
        default:
            return {};
    }
}

TEST_F(ModbusBus, ScanAsksEverySlaveInOrderOnOneOpenPort) {
    peer_.set_responder(bus_of_three);
    std::vector<int> slaves;
    for (int s = 1; s <= 20; ++s) slaves.push_back(s);
    std::vector<BusScanHit> hits;
    std::size_t last_done = 0;
    const BusScanResult scan = scan_modbus_bus(
        kPort, slaves, 0, 4, kBusScanTimeout_s, [&](const BusScanHit& h) { hits.push_back(h); },
        [&](std::size_t done, std::size_t total) {
            EXPECT_EQ(done, last_done + 1);
            EXPECT_EQ(total, 20U);
            last_done = done;
            return true;
        });
    EXPECT_TRUE(scan.port.ok());
    EXPECT_EQ(scan.asked, 20U);
    EXPECT_FALSE(scan.stopped);
    // Hits come from slaves that sent any bytes: the collision at 5 counts, though its read
    // failed, and the 17 silent slaves do not. ASSERT ends the test here because the lines below
    // index hits.
    ASSERT_EQ(hits.size(), 3U);
    EXPECT_EQ(hits[0].slave, 3);
    EXPECT_EQ(hits[0].read.values, (std::vector<std::uint16_t>{12130, 2345, 0, 812}));
    EXPECT_EQ(hits[1].slave, 5);
    EXPECT_FALSE(hits[1].read.result.ok());
    EXPECT_EQ(hits[2].slave, 11);
    EXPECT_EQ(hits[2].read.values, (std::vector<std::uint16_t>{10000, 5, 0, 65535}));
    EXPECT_EQ(peer_.open_count(), 1);
    EXPECT_FALSE(peer_.is_open());
    EXPECT_DOUBLE_EQ(peer_.last_read_timeout_s(), kBusScanTimeout_s);
    // 20 requests of 8 bytes, 160 in all: no slave is asked twice, not even after silence or a
    // collision.
    EXPECT_EQ(peer_.written().size(), 20U * 8U);
}

TEST_F(ModbusBus, ScanEndsWhenToldOrWhenThePortFails) {
    peer_.set_responder(bus_of_three);
    const std::vector<int> slaves = {1, 2, 3, 4, 5};
    // An empty hit callback is allowed. The progress callback returns true after slave 1 and false
    // after slave 2, so asked is 2 and slave 3 is not reached.
    const BusScanResult stopped =
        scan_modbus_bus(kPort, slaves, 0, 4, kBusScanTimeout_s, {},
                        [](std::size_t done, std::size_t) { return done < 2; });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.asked, 2U);
    EXPECT_FALSE(peer_.is_open());

    peer_.fail_open(kComNoDevice);
    const BusScanResult unopened = scan_modbus_bus(kPort, slaves, 0, 4, kBusScanTimeout_s, {});
    EXPECT_EQ(unopened.port.failure, LinkFailure::kPortNotOpened);
    EXPECT_EQ(unopened.asked, 0U);
    peer_.fail_open(0);

    // Eight bytes carry the whole request to slave 1, and the next four are half of the one to
    // slave 2. That request still counts in asked, and unlike silence a failed write ends the
    // scan.
    peer_.fail_write_after(12);  // the second request breaks off
    const BusScanResult cut = scan_modbus_bus(kPort, slaves, 0, 4, kBusScanTimeout_s, {});
    EXPECT_EQ(cut.port.failure, LinkFailure::kNotWritten);
    EXPECT_EQ(cut.asked, 2U);
    EXPECT_FALSE(peer_.is_open());
}

}  // namespace
