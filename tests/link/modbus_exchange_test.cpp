// Modbus telegrams over an in-memory line: the request on the wire, the response values, the
// dump lines a user sees, and every failure with the port state it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/modbus_exchange.h"
#include "memory_link_fixture.h"
#include "platform/serial.h"

namespace {

using Strings = std::vector<std::string>;

// Answers the 8-byte request once it is complete.
solvanti::serial::MemoryPort::Responder answer_with(Bytes response) {
    return [response](const Bytes& got) { return got.size() == 8 ? response : Bytes{}; };
}

class ModbusExchange : public MemoryLinkTest {};

TEST_F(ModbusExchange, ReadsCountsWithTheModbusSettings) {
    peer_.set_responder(answer_with({0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}));
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), 0);
    EXPECT_EQ(value, 812);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(peer_.written(), (Bytes{0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A}));
    EXPECT_EQ(dump_, (Strings{"PC     --> Sensor: 01 03 00 03 00 01 74 0A\n",
                              "Sensor --> PC    : 01 03 02 03 2C B9 69\n"}));
    EXPECT_STREQ(text_buffer, "Sensor --> PC    : 01 03 02 03 2C B9 69\n");
    const auto s = peer_.last_settings();
    EXPECT_EQ(s.baud, 9600);
    EXPECT_EQ(s.parity, kParityEven);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.stop_bits, 1);
    EXPECT_EQ(s.input_queue, 512);
    EXPECT_EQ(s.output_queue, 512);
    EXPECT_DOUBLE_EQ(peer_.last_read_timeout_s(), 2.0);
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ModbusExchange, WriteEchoGivesBothValues) {
    peer_.set_responder([](const Bytes& got) { return got.size() == 8 ? got : Bytes{}; });
    ASSERT_EQ(SendModbusTelegram(kPort, 253, 6, 4, 5), 0);
    int first = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram(kPort, first, second), 0);
    EXPECT_EQ(first, 4);
    EXPECT_EQ(second, 5);
    EXPECT_EQ(dump_, (Strings{"PC     --> Sensor: FD 06 00 04 00 05 1C 34\n",
                              "Sensor --> PC    : FD 06 00 04 00 05 1C 34\n"}));
    EXPECT_FALSE(peer_.is_open());
}

struct ResponseCase {
    const char* name;
    Bytes response;
    int result;
    int value;
    std::string response_line;  // empty: no response line is shown
};

class ModbusResponse : public ModbusExchange, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(ModbusResponse, SevenByteReader) {
    const ResponseCase& c = GetParam();
    peer_.set_responder(answer_with(c.response));
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), c.result);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(second, 0);
    Strings expected_dump{"PC     --> Sensor: 01 03 00 03 00 01 74 0A\n"};
    if (!c.response_line.empty()) expected_dump.push_back(c.response_line);
    EXPECT_EQ(dump_, expected_dump);
    EXPECT_FALSE(peer_.is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Responses, ModbusResponse,
    ::testing::Values(
        ResponseCase{"CrcSwapped",
                     {0x01, 0x03, 0x02, 0x03, 0x2C, 0x69, 0xB9},
                     kNoStartByteOrBadCrc,
                     0,
                     "Sensor --> PC    : 01 03 02 03 2C 69 B9\n"},
        ResponseCase{"HighestValueIsUnsigned",
                     {0x01, 0x03, 0x02, 0xFF, 0xFF, 0xB9, 0xF4},
                     0,
                     65535,
                     "Sensor --> PC    : 01 03 02 FF FF B9 F4\n"},
        // Only the CRC is examined: another slave and function code pass.
        ResponseCase{"OtherSlaveAndFunction",
                     {0x2A, 0x04, 0x02, 0x03, 0x2C, 0x9C, 0x1B},
                     0,
                     812,
                     "Sensor --> PC    : 2A 04 02 03 2C 9C 1B\n"},
        ResponseCase{"Silence", {}, kReplyIncomplete, 0, ""},
        // An exception response is five bytes: the reader waits for two more in vain.
        ResponseCase{"ExceptionResponse", {0x01, 0x83, 0x02, 0xC0, 0xF1}, kReplyIncomplete, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModbusExchange, EightByteReaderFailures) {
    for (const auto& [response, expected] :
         {std::pair{Bytes{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x34, 0x1C}, kNoStartByteOrBadCrc},
          std::pair{Bytes{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C}, kReplyIncomplete}}) {
        dump_.clear();
        peer_.set_responder(answer_with(response));
        ASSERT_EQ(SendModbusTelegram(kPort, 253, 6, 4, 5), 0);
        int first = -1, second = -1;
        EXPECT_EQ(ReceiveModbusTelegram(kPort, first, second), expected);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(dump_.size(), expected == kReplyIncomplete ? 1U : 2U);
        EXPECT_FALSE(peer_.is_open());
    }
}

TEST_F(ModbusExchange, DeviceVanishingIsAnIncompleteReplyAtOnce) {
    peer_.set_responder([this](const Bytes& got) -> Bytes {
        if (got.size() != 8) return {};
        peer_.vanish_after_reads(3);
        return {0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69};
    });
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), kReplyIncomplete);
    EXPECT_LT(elapsed_s(), kModbusTimeout_s);
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ModbusExchange, OpenFailureWritesNothingAndShowsNothing) {
    peer_.fail_open(kComOpenFailed);
    EXPECT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), kPortNotOpened);
    EXPECT_TRUE(peer_.written().empty());
    EXPECT_TRUE(dump_.empty());
}

TEST_F(ModbusExchange, WriteFailureStopsTheRequestAndLeavesThePortOpen) {
    peer_.set_responder([this](const Bytes&) { return Bytes{}; });
    peer_.fail_write_after(3);
    EXPECT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), kByteNotWritten);
    EXPECT_EQ(peer_.written(), (Bytes{0x01, 0x03, 0x00}));
    EXPECT_TRUE(dump_.empty());
    EXPECT_TRUE(peer_.is_open());
}

TEST_F(ModbusExchange, StaleInputIsNotTakenForTheResponse) {
    peer_.push({0x81, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFE});  // a late framed answer
    peer_.set_responder(answer_with({0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}));
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), 0);
    EXPECT_EQ(value, 812);
}

}  // namespace
