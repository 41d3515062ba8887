// solvanti-cli's requests over an in-memory line: what a user sees on stdout and stderr, the
// exit codes and the bytes on the wire.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "link/memory_link_fixture.h"
#include "link/modbus_telegram.h"
#include "link/zeta_frame.h"
#include "platform/serial.h"

namespace {

class CliRun : public MemoryLinkTest {
  protected:
    int run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        std::vector<const char*> argv{"solvanti-cli"};
        for (const auto& a : args) argv.push_back(a.c_str());
        return run_cli(static_cast<int>(argv.size()), argv.data(), out_, err_);
    }
    // Answers each complete request of `size` bytes with `reply`.
    void answer(std::size_t size, Bytes reply) {
        peer_.set_responder(
            [size, reply](const Bytes& got) { return got.size() == size ? reply : Bytes{}; });
    }
    std::ostringstream out_, err_;
};

TEST_F(CliRun, ZetaCommandPrintsTheReply) {
    answer(23, build_zeta_frame(0, 0, "23456"));
    EXPECT_EQ(run({"--port", "7", "zeta", "GetCounts!"}), 0);
    EXPECT_EQ(out_.str(), "23456\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(peer_.written(), build_zeta_frame(0, 0, "GetCounts!"));
}

TEST_F(CliRun, ZetaSilenceIsAnErrorAndLeavesNoPortOpen) {
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "zeta", "GetCounts!"}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "error: -4 no start byte or wrong Modbus CRC\n");
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(CliRun, ZetaWithoutReplyOnlySends) {
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "zeta", "--no-reply", "SwitchToModbus!"}), 0);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(peer_.written(), build_zeta_frame(0, 0, "SwitchToModbus!"));
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(CliRun, ModbusReadWriteAndWriteMultiple) {
    answer(8, {0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69});
    EXPECT_EQ(run({"--port", "7", "modbus", "read", "1", "3"}), 0);
    EXPECT_EQ(out_.str(), "812\n");
    EXPECT_EQ(peer_.written(), (Bytes{0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A}));

    peer_.clear_written();
    peer_.set_responder([](const Bytes& got) { return got.size() == 8 ? got : Bytes{}; });
    EXPECT_EQ(run({"--port", "7", "modbus", "write", "253", "4", "5"}), 0);
    EXPECT_EQ(out_.str(), "4 5\n");
    EXPECT_EQ(peer_.written(), (Bytes{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C, 0x34}));

    peer_.clear_written();
    Bytes confirmation{0xFD, 0x10, 0x00, 0x05, 0x00, 0x02};
    const std::uint16_t crc = modbus_crc16(confirmation);
    confirmation.push_back(crc & 0xFF);
    confirmation.push_back(crc >> 8);
    answer(13, confirmation);
    EXPECT_EQ(run({"--port", "7", "modbus", "write-multiple", "253", "5", "0x5A45", "0x5441"}), 0);
    EXPECT_EQ(out_.str(), "5 2\n");
    const auto select = build_zeta_mode_select_request();
    EXPECT_EQ(peer_.written(), Bytes(select.begin(), select.end()));
}

TEST_F(CliRun, ModbusSelectZetaSendsTheModeSelectRequest) {
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "modbus", "select-zeta"}), 0);
    const auto select = build_zeta_mode_select_request();
    EXPECT_EQ(peer_.written(), Bytes(select.begin(), select.end()));
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(CliRun, LinkFailuresGiveCodeAndMeaning) {
    struct Case {
        std::vector<std::string> args;
        Bytes reply;
        const char* err;
    };
    const std::vector<Case> cases = {
        {{"--port", "7", "modbus", "read", "1", "3"},
         {0x01, 0x03, 0x02, 0x03, 0x2C, 0x69, 0xB9},
         "error: -4 no start byte or wrong Modbus CRC\n"},
        {{"--port", "7", "modbus", "read", "1", "3"}, {}, "error: -3 reply incomplete\n"},
        {{"--port", "7", "modbus", "write", "253", "4", "5"},
         {0xFD, 0x86, 0x03, 0xC2, 0x51},
         "error: -3 reply incomplete\n"},
        {{"--port", "7", "zeta", "GetIDN!"},
         [] {
             Bytes f = build_zeta_frame(0, 0, "IDN");
             f.back() ^= 1;
             return f;
         }(),
         "error: -5 wrong check value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        peer_.set_responder([reply = c.reply](const Bytes& got) -> Bytes {
            const bool complete = got.size() == 8 || (got.size() >= 13 && got[0] == 0x81 &&
                                                      got.size() == 13U + got[10]);
            return complete ? reply : Bytes{};
        });
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_FALSE(peer_.is_open());
    }
    peer_.fail_open(kComNoDevice);
    for (const auto& args : {std::vector<std::string>{"--port", "7", "zeta", "GetIDN!"},
                             {"--port", "7", "modbus", "read", "1", "3"},
                             {"--port", "7", "modbus", "select-zeta"}}) {
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(err_.str(), "error: -1 port not opened\n");
    }
}

TEST_F(CliRun, TraceShowsEveryFrameOnStderr) {
    const Bytes reply = build_zeta_frame(0, 0, "7");
    answer(23, reply);
    EXPECT_EQ(run({"--trace", "--port", "7", "zeta", "GetCounts!"}), 0);
    EXPECT_EQ(out_.str(), "7\n");
    EXPECT_EQ(err_.str(),
              "TX: 81 00 00 00 00 FE FE FE FE 00 0A 47 65 74 43 6F 75 6E 74 73 21 6E DA\n"
              "RX: 81 00 00 00 00 FE FE FE FE 00 01 37 57 F8\n");

    answer(8, {0x01, 0x03, 0x02});  // cut short: the trace shows what came
    EXPECT_EQ(run({"--trace", "--port", "7", "modbus", "read", "1", "3"}), 1);
    EXPECT_EQ(err_.str(),
              "TX: 01 03 00 03 00 01 74 0A\n"
              "RX: 01 03 02\n"
              "error: -3 reply incomplete\n");
}

TEST_F(CliRun, UsageAndHelp) {
    EXPECT_EQ(run({"--port", "7", "modbus", "read", "1"}), 2);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str().rfind("solvanti-cli: modbus read takes SLAVE REGISTER\nusage: ", 0), 0U)
        << err_.str();
    EXPECT_TRUE(peer_.written().empty());

    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out_.str(), cli_usage());
    EXPECT_EQ(err_.str(), "");
}

}  // namespace
