// Modbus telegrams over an in-memory line: the request on the wire, the response values, the
// dump lines a user sees, and every failure with the port state it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/late_input.h"
#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "memory_link_fixture.h"
#include "platform/serial.h"

namespace {

using Strings = std::vector<std::string>;

// Answers the 8-byte request once it is complete.
solvanti::serial::MemoryPort::Responder answer_with(Bytes response) {
    // The lambda holds its own copy of response, since the peer calls it after this function has
    // returned.
    return [response](const Bytes& got) { return got.size() == 8 ? response : Bytes{}; };
}

// Tests here work in pairs of calls: a successful send leaves the port open, and the receive that
// follows reads the answer and closes the port, whether or not the answer is good.
class ModbusExchange : public MemoryLinkTest {};

TEST_F(ModbusExchange, ReadsCountsWithTheModbusSettings) {
    peer_.set_responder(answer_with({0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}));
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    // Starting at -1 shows that the reader writes both outputs: second must become 0, because a
    // one-register answer holds no second value.
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), 0);
    EXPECT_EQ(value, 812);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(peer_.written(), (Bytes{0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A}));
    EXPECT_EQ(dump_, (Strings{"PC     --> Sensor: 01 03 00 03 00 01 74 0A\n",
                              "Sensor --> PC    : 01 03 02 03 2C B9 69\n"}));
    // text_buffer holds the newest dump line, so the response has replaced the request.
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
    // A function 6 response repeats the request byte for byte, so the peer returns what it got.
    // The reader then takes the register from 00 04 and the value from 00 05.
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

// One response and what the seven-byte reader must make of it. value is 0 in each failing case, so
// the output may neither keep its -1 nor carry bytes of a refused response.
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

// The three ByteCount cases carry the same 7A 69 after the count, and it is taken as 0x7A69 =
// 31337 only when the count is 2. HighestValueIsUnsigned guards FF FF against being read as -1. An
// exception with a right CRC gives kReplyIncomplete, as there is still no value; with a wrong CRC
// it gives kNoStartByteOrBadCrc, so the CRC is checked before the exception is believed.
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
        // Another slave's response, or one to another function, is not the answer: shown, -3.
        ResponseCase{"OtherSlave",
                     {0x2A, 0x03, 0x02, 0x03, 0x2C, 0x9D, 0x6F},
                     kReplyIncomplete,
                     0,
                     "Sensor --> PC    : 2A 03 02 03 2C 9D 6F\n"},
        ResponseCase{"OtherFunction",
                     {0x01, 0x04, 0x02, 0x03, 0x2C, 0xB8, 0x1D},
                     kReplyIncomplete,
                     0,
                     "Sensor --> PC    : 01 04 02 03 2C B8 1D\n"},
        // A byte count that is not two per register asked for is refused as a wrong CRC is,
        // though the CRC is right: the value bytes cannot be trusted to be a register's.
        ResponseCase{"ByteCountFour",
                     {0x01, 0x03, 0x04, 0x7A, 0x69, 0xBB, 0x0B},
                     kNoStartByteOrBadCrc,
                     0,
                     "Sensor --> PC    : 01 03 04 7A 69 BB 0B\n"},
        ResponseCase{"ByteCountZero",
                     {0x01, 0x03, 0x00, 0x7A, 0x69, 0xFA, 0xCA},
                     kNoStartByteOrBadCrc,
                     0,
                     "Sensor --> PC    : 01 03 00 7A 69 FA CA\n"},
        ResponseCase{"ByteCountTwo",
                     {0x01, 0x03, 0x02, 0x7A, 0x69, 0x5B, 0x0A},
                     0,
                     31337,
                     "Sensor --> PC    : 01 03 02 7A 69 5B 0A\n"},
        ResponseCase{"Silence", {}, kReplyIncomplete, 0, ""},
        // An exception response is five bytes: it ends the reading at once, and is shown.
        ResponseCase{"ExceptionResponse",
                     {0x01, 0x83, 0x02, 0xC0, 0xF1},
                     kReplyIncomplete,
                     0,
                     "Sensor --> PC    : 01 83 02 C0 F1\n"},
        ResponseCase{"ExceptionWithBadCrc",
                     {0x01, 0x83, 0x02, 0xC0, 0xF0},
                     kNoStartByteOrBadCrc,
                     0,
                     "Sensor --> PC    : 01 83 02 C0 F0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModbusExchange, EightByteReaderFailures) {
    // The first response has its CRC bytes swapped, 34 1C for 1C 34; the second lacks its last
    // byte, so the reader has to give up waiting for the eighth.
    for (const auto& [response, expected] :
         {std::pair{Bytes{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x34, 0x1C}, kNoStartByteOrBadCrc},
          std::pair{Bytes{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C}, kReplyIncomplete}}) {
        // Both rounds share one fixture, and the line count below is per round.
        dump_.clear();
        peer_.set_responder(answer_with(response));
        ASSERT_EQ(SendModbusTelegram(kPort, 253, 6, 4, 5), 0);
        int first = -1, second = -1;
        EXPECT_EQ(ReceiveModbusTelegram(kPort, first, second), expected);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(second, 0);
        // A response cut short is not dumped, so the request line stands alone; a complete one
        // with a bad CRC is shown.
        EXPECT_EQ(dump_.size(), expected == kReplyIncomplete ? 1U : 2U);
        EXPECT_FALSE(peer_.is_open());
    }
}

TEST_F(ModbusExchange, DeviceVanishingIsAnIncompleteReplyAtOnce) {
    peer_.set_responder([this](const Bytes& got) -> Bytes {
        if (got.size() != 8) return {};
        // Armed once the request is complete, so that reads made before then do not use up the
        // three; the device is gone with part of the seven-byte answer still unread.
        peer_.vanish_after_reads(3);
        return {0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69};
    });
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), kReplyIncomplete);
    // A lost device must not be waited for like a silent one, which costs the full time-out.
    EXPECT_LT(elapsed_s(), kModbusTimeout_s);
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(ModbusExchange, OpenFailureWritesNothingAndShowsNothing) {
    peer_.fail_open(kComOpenFailed);
    EXPECT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), kPortNotOpened);
    EXPECT_TRUE(peer_.written().empty());
    EXPECT_TRUE(dump_.empty());
}

TEST_F(ModbusExchange, WriteFailureStopsTheRequestAndClosesThePort) {
    peer_.set_responder([this](const Bytes&) { return Bytes{}; });
    // Three of the eight bytes go out, 01 03 00, and then writing fails. The dump line is for a
    // request sent whole, so none appears.
    peer_.fail_write_after(3);
    EXPECT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), kByteNotWritten);
    EXPECT_EQ(peer_.written(), (Bytes{0x01, 0x03, 0x00}));
    EXPECT_TRUE(dump_.empty());
    EXPECT_FALSE(peer_.is_open()) << "no reader follows to close it";
}

TEST_F(ModbusExchange, StaleInputIsNotTakenForTheResponse) {
    // Seven bytes, just the length the reader wants: if they were still queued when it starts,
    // they would be read in place of the response and the call would fail.
    peer_.push({0x81, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFE});  // a late framed answer
    peer_.set_responder(answer_with({0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}));
    ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
    int value = -1, second = -1;
    EXPECT_EQ(ReceiveModbusTelegram7(kPort, value, second), 0);
    EXPECT_EQ(value, 812);
}

// The exception ends the reading at once and names its code; a failed reading listens for late
// bytes before the port closes, a whole answer or exception does not.
TEST_F(ModbusExchange, HowLongEachResponseKeepsTheReader) {
    struct Case {
        const char* what;
        Bytes response;
        int exception_code;
        bool foreign;
        double took_s;
    };
    // The foreign and bad CRC frames cost just the quiet time, since their seven bytes are there
    // at once; silence first runs through the time-out and then the quiet time as well. The good
    // answer and the exception cost neither.
    const Case cases[] = {
        {"answer", {0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69}, 0, false, 0.0},
        {"exception", {0x01, 0x83, 0x02, 0xC0, 0xF1}, 2, false, 0.0},
        {"foreign", {0x2A, 0x03, 0x02, 0x03, 0x2C, 0x9D, 0x6F}, 0, true, kLateReplyQuiet_s},
        {"bad crc", {0x01, 0x03, 0x02, 0x03, 0x2C, 0x69, 0xB9}, 0, false, kLateReplyQuiet_s},
        {"silence", {}, 0, false, kModbusTimeout_s + kLateReplyQuiet_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peer_.set_responder(answer_with(c.response));
        ASSERT_EQ(SendModbusTelegram(kPort, 1, 3, 3, 1), 0);
        // Taken after the send, so that the reader alone is timed.
        const double start = elapsed_s();
        int value = -1, second = -1;
        (void)ReceiveModbusTelegram7(kPort, value, second);
        EXPECT_NEAR(elapsed_s() - start, c.took_s, 0.02);
        // The note must start afresh with each reading: code 2 from the exception has to be gone
        // in the foreign round, and foreign has to be false again for the bad CRC.
        EXPECT_EQ(last_modbus_response().exception_code, c.exception_code);
        EXPECT_EQ(last_modbus_response().foreign, c.foreign);
        EXPECT_FALSE(peer_.is_open());
    }
}

TEST(ModbusExceptionNames, FollowTheApplicationProtocol) {
    EXPECT_EQ(describe_modbus_exception(1), "exception 1: illegal function");
    EXPECT_EQ(describe_modbus_exception(2), "exception 2: illegal data address");
    EXPECT_EQ(describe_modbus_exception(3), "exception 3: illegal data value");
    EXPECT_EQ(describe_modbus_exception(4), "exception 4: server device failure");
    // A code without a name of its own still shows its number.
    EXPECT_EQ(describe_modbus_exception(99), "exception 99: unknown exception");
}

}  // namespace
