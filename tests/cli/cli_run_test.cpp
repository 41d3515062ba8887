// solvanti-cli's requests over an in-memory line: what a user sees on stdout and stderr, the
// exit codes and the bytes on the wire.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "link/memory_link_fixture.h"
#include "platform/datetime.h"
#include "platform/serial.h"
#include "sensor/json_bytes.h"
#include "support/frame_codec.h"

namespace {

// Runs the whole program in process through run_cli. A test scripts peer_ first, then calls run,
// then compares the exit code, out_, err_ and the bytes in peer_.written(). A test with several
// runs calls clear_written before a run whose bytes it compares, so that earlier requests are not
// counted in.
class CliRun : public MemoryLinkTest {
  protected:
    // Both streams are emptied first, so after the call they hold the output of this run alone.
    // argv only borrows the characters of args, which is held by value and so lives until run_cli
    // has returned.
    int run(std::vector<std::string> args) {
        out_.str("");
        err_.str("");
        std::vector<const char*> argv{"solvanti-cli"};
        for (const auto& a : args) argv.push_back(a.c_str());
        return run_cli(static_cast<int>(argv.size()), argv.data(), out_, err_);
    }
    // Answers each complete request of `size` bytes with `reply`.
    void answer(std::size_t size, Bytes reply) {
        // The responder is called with what has come in so far and stays silent until the size is
        // exactly right, so a request that is still arriving gets no early reply. It compares the
        // length only; the tests check the content through peer_.written().
        peer_.set_responder(
            [size, reply](const Bytes& got) { return got.size() == size ? reply : Bytes{}; });
    }
    std::ostringstream out_, err_;
};

TEST_F(CliRun, ZetaCommandPrintsTheReply) {
    // 23 bytes are the 11-byte header, the 10 characters of GetCounts! and 2 check bytes.
    answer(23, testframes::zeta_frame("23456"));
    EXPECT_EQ(run({"--port", "7", "zeta", "GetCounts!"}), 0);
    EXPECT_EQ(out_.str(), "23456\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_EQ(peer_.written(), testframes::zeta_frame("GetCounts!"));
}

// An empty responder is a peer that never answers. With nothing received there is no start byte
// either, so silence shows here as -4, while a silent Modbus read gives -3 (see
// LinkFailuresGiveCodeAndMeaning).
TEST_F(CliRun, ZetaSilenceIsAnErrorAndLeavesNoPortOpen) {
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "zeta", "GetCounts!"}), 1);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str(), "error: -4 no start byte or wrong Modbus CRC\n");
    EXPECT_FALSE(peer_.is_open());
}

// The peer is silent here too, yet the run must succeed: with --no-reply, the missing answer is no
// error.
TEST_F(CliRun, ZetaWithoutReplyOnlySends) {
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "zeta", "--no-reply", "SwitchToModbus!"}), 0);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(peer_.written(), testframes::zeta_frame("SwitchToModbus!"));
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(CliRun, ModbusReadWriteAndWriteMultiple) {
    // The two data bytes come high byte first: 0x03 0x2C is 3 * 256 + 44 = 812. A request to read
    // one register is 8 bytes: slave, function, register (2), count (2) and CRC (2).
    answer(8, {0x01, 0x03, 0x02, 0x03, 0x2C, 0xB9, 0x69});
    EXPECT_EQ(run({"--port", "7", "modbus", "read", "1", "3"}), 0);
    EXPECT_EQ(out_.str(), "812\n");
    EXPECT_EQ(peer_.written(), (Bytes{0x01, 0x03, 0x00, 0x03, 0x00, 0x01, 0x74, 0x0A}));

    peer_.clear_written();
    // The normal answer to function 6 is the request itself, so the peer sends back what it got,
    // and the printed "4 5" is the register and value of that echo.
    peer_.set_responder([](const Bytes& got) { return got.size() == 8 ? got : Bytes{}; });
    EXPECT_EQ(run({"--port", "7", "modbus", "write", "253", "4", "5"}), 0);
    EXPECT_EQ(out_.str(), "4 5\n");
    EXPECT_EQ(peer_.written(), (Bytes{0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C, 0x34}));

    peer_.clear_written();
    // A function 16 confirmation carries the first register and the number of registers, not the
    // values, hence the output "5 2". The request it answers is 13 bytes: 7 up to and including
    // the byte count, 4 of data and 2 of CRC.
    Bytes confirmation{0xFD, 0x10, 0x00, 0x05, 0x00, 0x02};
    confirmation = testframes::with_modbus_crc(confirmation);
    answer(13, confirmation);
    EXPECT_EQ(run({"--port", "7", "modbus", "write-multiple", "253", "5", "0x5A45", "0x5441"}), 0);
    EXPECT_EQ(out_.str(), "5 2\n");
    // Written out by hand as a write-multiple, this is byte for byte the request that select-zeta
    // sends in the next test.
    EXPECT_EQ(peer_.written(), testframes::zeta_mode_select());
}

// The peer gives no confirmation and the run still ends with 0, so select-zeta must not depend on
// an answer.
TEST_F(CliRun, ModbusSelectZetaSendsTheModeSelectRequest) {
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "modbus", "select-zeta"}), 0);
    EXPECT_EQ(peer_.written(), testframes::zeta_mode_select());
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(CliRun, LinkFailuresGiveCodeAndMeaning) {
    struct Case {
        std::vector<std::string> args;
        Bytes reply;
        const char* err;
        int status = 1;  // 3: the slave answered, with its refusal
    };
    // The same number stands for several failures: -3 is a reply cut short, an exception, or a
    // response from the wrong slave. That is why the whole message is compared. In the first row
    // the two CRC bytes are swapped; in the third, 0x86 is function 6 with the exception bit 0x80
    // set; in the fourth, slave 2 answers a request to slave 1.
    const std::vector<Case> cases = {
        {{"--port", "7", "modbus", "read", "1", "3"},
         {0x01, 0x03, 0x02, 0x03, 0x2C, 0x69, 0xB9},
         "error: -4 no start byte or wrong Modbus CRC\n"},
        {{"--port", "7", "modbus", "read", "1", "3"}, {}, "error: -3 reply incomplete\n"},
        {{"--port", "7", "modbus", "write", "253", "4", "5"},
         {0xFD, 0x86, 0x03, 0xC2, 0x51},
         "error: -3 exception 3: illegal data value\n",
         3},
        {{"--port", "7", "modbus", "read", "1", "3"},
         {0x02, 0x03, 0x02, 0x03, 0x2C, 0xFD, 0x69},
         "error: -3 response from another slave or to another function\n"},
        {{"--port", "7", "zeta", "GetIDN!"},
         [] {
             // Flips one bit in the last check byte only. Start byte, length and text stay right,
             // so the check value is the one thing left to complain about.
             Bytes f = testframes::zeta_frame("IDN");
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
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(out_.str(), "");
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_FALSE(peer_.is_open());
    }
    // This one call holds for all three runs below, so it has to come after the cases above, which
    // need a port that opens.
    peer_.fail_open(kComNoDevice);
    // Only the first list spells out its type. The loop deduces its element type from that one and
    // the bare lists convert to it; with all of them bare it would not compile.
    for (const auto& args : {std::vector<std::string>{"--port", "7", "zeta", "GetIDN!"},
                             {"--port", "7", "modbus", "read", "1", "3"},
                             {"--port", "7", "modbus", "select-zeta"}}) {
        EXPECT_EQ(run(args), 1);
        EXPECT_EQ(err_.str(), "error: -1 port not opened\n");
    }
}

// The trace goes to stderr, so stdout still holds the reply alone. In the frames, 00 0A and 00 01
// are the text lengths, 10 and 1, and the last two bytes are the check value.
TEST_F(CliRun, TraceShowsEveryFrameOnStderr) {
    const Bytes reply = testframes::zeta_frame("7");
    answer(23, reply);
    EXPECT_EQ(run({"--trace", "--port", "7", "zeta", "GetCounts!"}), 0);
    EXPECT_EQ(out_.str(), "7\n");
    EXPECT_EQ(err_.str(),
              "TX: 81 00 00 00 00 FE FE FE FE 00 0A 47 65 74 43 6F 75 6E 74 73 21 6E DA\n"
              "RX: 81 00 00 00 00 FE FE FE FE 00 01 37 57 F8\n");

    // Three bytes of a 7-byte response. The single TX line in the expected trace also shows that
    // the raw read is not sent a second time after an incomplete reply.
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
    // rfind with position 0 tests for a prefix, so the usage text after it may change without
    // touching this test.
    EXPECT_EQ(err_.str().rfind("solvanti-cli: modbus read takes SLAVE REGISTER\nusage: ", 0), 0U)
        << err_.str();
    // Wrong arguments must be found before anything goes out on the line.
    EXPECT_TRUE(peer_.written().empty());

    EXPECT_EQ(run({"--help"}), 0);
    EXPECT_EQ(out_.str(), cli_usage());
    EXPECT_EQ(err_.str(), "");
}

}  // namespace

// ---- the operations, over the in-memory line -------------------------------------------

#include "platform/port_list.h"

namespace {

// Answers every complete framed request through `answer` (command text -> reply text).
void answer_frames(solvanti::serial::MemoryPort& peer,
                   std::function<std::string(const std::string&)> answer) {
    peer.set_responder([answer](const Bytes& got) -> Bytes {
        // The size test comes first, so the bytes indexed after it exist. The length field is two
        // bytes, high byte first: for GetCounts! it is 0 and 10, and the frame is complete at 13 +
        // 10 = 23 bytes.
        if (got.size() < 13 || got[0] != 0x81 || got.size() != 13U + got[9] * 256U + got[10]) {
            return {};
        }
        // The command text lies between the 11-byte header and the 2 check bytes. The check value
        // of the request is not looked at here; comparing peer_.written() with zeta_frame covers
        // it.
        return testframes::zeta_frame(answer(std::string(got.begin() + 11, got.end() - 2)));
    });
}

TEST_F(CliRun, ProgrammingWantsTheExactEcho) {
    struct Case {
        std::vector<std::string> args;
        const char* sent;
        const char* reply;
        int exit_code;
        const char* err;
    };
    // The tool brings its arguments into one form before sending: ABCD and 0xabcd both become
    // 00ABCD, 7 becomes 07, ff becomes FF. The echo is then compared exactly, so a lost trailing
    // blank, small letters, an added line break or a missing leading zero each count as not
    // programmed. An ERROR reply is reported as a refusal instead, with the same exit code 3. An
    // empty IDN is allowed, and its right echo is an empty reply.
    const std::vector<Case> cases = {
        {{"set-idn", "Bed 4 "}, "SetIDN!Bed 4 ", "Bed 4 ", 0, ""},
        {{"set-idn", "Bed 4 "},
         "SetIDN!Bed 4 ",
         "Bed 4",
         3,
         "solvanti-cli: sensor at memory echoed \"Bed 4\" instead of \"Bed 4 \": not programmed\n"},
        {{"set-idn", ""}, "SetIDN!", "", 0, ""},
        {{"set-address", "ABCD"}, "SetAddress!00ABCD", "00ABCD", 0, ""},
        {{"set-address", "0xabcd"},
         "SetAddress!00ABCD",
         "00abcd",
         3,
         "solvanti-cli: sensor at memory echoed \"00abcd\" instead of \"00ABCD\": not "
         "programmed\n"},
        {{"set-address", "ABCD"},
         "SetAddress!00ABCD",
         "00ABCD\n",
         3,
         "solvanti-cli: sensor at memory echoed \"00ABCD\n\" instead of \"00ABCD\": not "
         "programmed\n"},
        {{"set-family", "7"},
         "SetFamily!07",
         "7",
         3,
         "solvanti-cli: sensor at memory echoed \"7\" instead of \"07\": not programmed\n"},
        {{"set-family", "ff"},
         "SetFamily!FF",
         "ERROR",
         3,
         "solvanti-cli: sensor at memory refused SetFamily!FF: it answered \"ERROR\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        peer_.clear_written();
        // The responder refers to this pass's c, so it is set anew in each pass before the run.
        answer_frames(peer_, [&](const std::string&) { return std::string(c.reply); });
        std::vector<std::string> args{"--port", "7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("--unguarded");  // the echo alone (backups: cli_guarded_e2e_test)
        EXPECT_EQ(run(args), c.exit_code);
        EXPECT_EQ(err_.str(), c.err);
        // Exactly one frame in each case: a differing echo or a refusal does not make the tool
        // send the Set again.
        EXPECT_EQ(peer_.written(), testframes::zeta_frame(c.sent));
    }
}

TEST_F(CliRun, AGetRepliedWithErrorIsARefusalTheOtherValuesStillCome) {
    // Only GetIDN! is refused. The run ends with 3, yet all five lines are printed, with the
    // sensor's ERROR as the idn value.
    answer_frames(peer_, [](const std::string& command) {
        return command == "GetIDN!" ? std::string("ERROR") : std::string("0C");
    });
    EXPECT_EQ(run({"--port", "7", "settings"}), 3);
    EXPECT_EQ(out_.str(),
              "firmware_version: 0C\nserial_number: 0C\n"
              "idn: ERROR\nfamily_id: 0C\nzeta_address: 0C\n");
    EXPECT_EQ(err_.str(),
              "solvanti-cli: sensor at memory refused GetIDN!: it answered \"ERROR\"\n");
}

TEST_F(CliRun, SilentSensorIsNotAskedTheRestOfTheSequence) {
    peer_.set_responder({});
    // A fixed clock makes the whole record comparable: 123 is the milliseconds and 60 the offset
    // from UTC in minutes, printed as .123+01:00.
    SetLocalTimeStampSource([] { return LocalTimeStamp{{2027, 1, 3, 10, 15, 2}, 123, 60}; });
    EXPECT_EQ(run({"--port", "7", "--json", "measure"}), 1);
    // The source is global, so it is put back before the comparisons; otherwise later tests would
    // run with the fixed time.
    SetLocalTimeStampSource({});
    // One command's two tries, not four commands' worth of time-outs.
    EXPECT_EQ(peer_.written(),
              concat({testframes::zeta_frame("GetCounts!"), testframes::zeta_frame("GetCounts!")}));
    // A failed measure still writes a full record: the measured values are null, and the failure
    // stands under error instead of on stderr.
    EXPECT_EQ(out_.str(),
              "{\"port\":\"COM7\",\"device\":\"memory\",\"command\":\"measure\",\"ok\":false,"
              "\"reading\":1,\"time\":\"2027-01-03T10:15:02.123+01:00\",\"timestamp\":"
              "\"2027-01-03T10:15:02.123+01:00\",\"serial_number\":null,\"counts\":null,"
              "\"water_content\":null,\"temperature\":null,\"supply_voltage\":null,\"id\":"
              "\"COM7@2027-01-03T10:15:02.123+01:00\",\"error\":{\"code\":\"no_reply\","
              "\"message\":\"no reply from memory within 2.0 s\"}}\n");
    EXPECT_EQ(err_.str(), "");
    EXPECT_FALSE(peer_.is_open());
}

TEST_F(CliRun, ModbusAddressEchoMustMatch) {
    // The check at 253 (FD 03 00 03 00 01 60 36) finds one sensor; FD 06 00 04 00 05 1C 34 is
    // the write; an echo of another value says it did not take.
    using testframes::with_modbus_crc;
    const Bytes check = with_modbus_crc({0xFD, 0x03, 0x00, 0x03, 0x00, 0x01});
    const Bytes write = {0xFD, 0x06, 0x00, 0x04, 0x00, 0x05, 0x1C, 0x34};
    // The read that confirms the change goes to slave 5, the new address, where the check before
    // it went to 253.
    const Bytes verify = with_modbus_crc({0x05, 0x03, 0x00, 0x03, 0x00, 0x01});
    Bytes echo = with_modbus_crc({0xFD, 0x06, 0x00, 0x04, 0x00, 0x06});
    // echo is captured by reference, so the assignment further down changes the peer's answer
    // without a new responder.
    peer_.set_responder([&](const Bytes& got) -> Bytes {
        if (got == check) return with_modbus_crc({0xFD, 0x03, 0x02, 0x03, 0x2C});
        if (got == write) return echo;
        if (got == verify) return with_modbus_crc({0x05, 0x03, 0x02, 0x03, 0x2C});
        return {};
    });
    EXPECT_EQ(run({"--port", "7", "modbus-address", "5"}), 3);
    // After the differing echo nothing more is sent: the read at the new address follows only an
    // echo that matches.
    EXPECT_EQ(peer_.written(), concat({check, write}));
    EXPECT_EQ(err_.str(),
              "solvanti-cli: on memory: the sensor echoed register 4 value 6 instead of "
              "register 4 value 5\n");

    echo = write;
    peer_.clear_written();
    EXPECT_EQ(run({"--port", "7", "modbus-address", "5"}), 0);
    EXPECT_EQ(peer_.written(), concat({check, write, verify}));
    EXPECT_EQ(out_.str(), "modbus_address: 5\nverified: true\n");
}

TEST_F(CliRun, ModbusReadingsAreScaledAsTheWindowShowsThem) {
    struct Case {
        const char* verb;
        std::uint8_t reg;
        std::uint16_t raw;
        const char* shown;
    };
    // Counts are shown as read, water is raw / 100, and temperature is raw / 100 - 100: 12345
    // gives 123.45 - 100 = 23.45, 9950 gives -0.50 and 0 gives -100.00. The rows with 5 and 9950
    // watch the zero after the point and the sign of a value between -1 and 0.
    const std::vector<Case> cases = {
        {"counts", 3, 65535, "counts: 65535"},
        {"water", 1, 2345, "water_content: 23.45"},
        {"water", 1, 5, "water_content: 0.05"},
        {"temperature", 0, 12345, "temperature: 23.45"},
        {"temperature", 0, 9950, "temperature: -0.50"},
        {"temperature", 0, 0, "temperature: -100.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        peer_.clear_written();
        // The register value goes out high byte first: 2345 is 0x0929, sent as 09 29. The first
        // byte, 0x2A, is slave 42, which must match --slave.
        Bytes reply{0x2A, 0x03, 0x02, static_cast<std::uint8_t>(c.raw >> 8),
                    static_cast<std::uint8_t>(c.raw & 0xFF)};
        reply = testframes::with_modbus_crc(reply);
        answer(8, reply);
        EXPECT_EQ(run({"--port", "7", "modbus", c.verb, "--slave", "42"}), 0) << err_.str();
        EXPECT_EQ(out_.str(),
                  "slave: 42\n" + std::string(c.shown) + "\nraw: " + std::to_string(c.raw) + "\n");
        // The three verbs share function 3 with a count of 1 and differ only in the register they
        // read.
        EXPECT_EQ(peer_.written(), testframes::modbus_request(42, 3, c.reg, 1));
    }
}

TEST_F(CliRun, AdapterFoundByItsUsbSerialNumber) {
    using solvanti::serial::PortInfo;
    // Replaces the list of connected adapters for the whole process, so the end of the test must
    // put it back with an empty lister.
    solvanti::serial::set_port_lister([] {
        PortInfo a;
        a.location = "/dev/ttyUSB3";
        a.serial_number = "A10K3X7Q";
        PortInfo b;
        b.location = "/dev/ttyUSB4";
        b.serial_number = "0042";
        return std::vector<PortInfo>{a, b};
    });
    // Answering "x" to every command makes it the right echo for set-idn x.
    answer_frames(peer_, [](const std::string&) { return std::string("x"); });
    // One port a run: the in-memory line is one line for every port number.
    EXPECT_EQ(run({"--port", "A10K3X7Q", "--json", "set-idn", "--unguarded", "x"}), 0)
        << err_.str();
    EXPECT_EQ(out_.str(),
              "{\"port\":\"usb:A10K3X7Q\",\"device\":\"/dev/ttyUSB3\",\"command\":\"set-idn\","
              "\"ok\":true,\"idn\":\"x\"}\n");
    // The usb: prefix says outright that 0042 is a serial number; plain digits such as the 7 in
    // the other tests name a COM port.
    EXPECT_EQ(run({"--port", "usb:0042", "--json", "set-idn", "--unguarded", "x"}), 0)
        << err_.str();
    EXPECT_EQ(out_.str(),
              "{\"port\":\"usb:0042\",\"device\":\"/dev/ttyUSB4\",\"command\":\"set-idn\","
              "\"ok\":true,\"idn\":\"x\"}\n");
    EXPECT_EQ(run({"--port", "NOSUCH1", "settings"}), 1);
    EXPECT_EQ(err_.str(),
              "solvanti-cli: port usb:NOSUCH1 could not be opened: no adapter with USB serial "
              "number NOSUCH1 is connected\n");
    solvanti::serial::set_port_lister({});
}

}  // namespace

namespace {

// curve-get on replies that are no curve: a failure with its reason, no points, no file.
TEST_F(CliRun, CurveGetOnAReplyThatIsNoCurveFailsWithItsReason) {
    const std::string file = ::testing::TempDir() + "/solvanti-no-curve.txt";
    // Each reply fails differently: no number, a single number, nothing at all, an odd count of
    // values, a pair whose second value is no number, and pairs whose first values fall from 200
    // to 100.
    for (const char* reply : {"hello", "11.98", "", "1,2,3", "0,0.0,5,x", "200,1.0,100,2.0"}) {
        SCOPED_TRACE(reply);
        // Removes what an earlier pass or run may have left, so that a file found below can only
        // come from this run.
        std::remove(file.c_str());
        answer_frames(peer_, [reply](const std::string&) { return std::string(reply); });
        EXPECT_EQ(run({"--port", "7", "--json", "curve-get", file}), 1);
        EXPECT_NE(out_.str().find("\"ok\":false"), std::string::npos) << out_.str();
        EXPECT_NE(out_.str().find("\"points\":null"), std::string::npos) << out_.str();
        EXPECT_NE(out_.str().find("\"code\":\"reply_does_not_fit\""), std::string::npos)
            << out_.str();
        // The reply is quoted inside a JSON string, so its quotes appear in the output with a
        // backslash before them.
        EXPECT_NE(out_.str().find(std::string("reply \\\"") + reply +
                                  "\\\" from memory is no answer to GetCPs! (1 to 15 pairs"),
                  std::string::npos)
            << out_.str();
        EXPECT_FALSE(std::ifstream(file).good()) << "a file was written";
        // Both tries asked.
        const Bytes one = testframes::zeta_frame("GetCPs!");
        // A reply that does not fit is asked for once more before the run gives up, unlike an
        // ERROR reply, which is final.
        EXPECT_EQ(peer_.written(), concat({one, one}));
        peer_.clear_written();
    }
    // A reply with control characters is named with them written out, never sent to the
    // terminal as they came.
    answer_frames(peer_, [](const std::string&) { return std::string("1\x1B[2J"); });
    EXPECT_EQ(run({"--port", "7", "curve-get"}), 1);
    EXPECT_NE(err_.str().find("reply \"1\\x1B[2J\" from memory"), std::string::npos) << err_.str();
    EXPECT_EQ(err_.str().find('\x1B'), std::string::npos);

    // The counterpart to the failures: two complete pairs with rising first values are accepted,
    // and without a file name the command still succeeds.
    answer_frames(peer_, [](const std::string&) { return std::string("0,0.0,2500,20.5"); });
    EXPECT_EQ(run({"--port", "7", "curve-get"}), 0) << err_.str();
}

}  // namespace

namespace {

// The Modbus readings refuse a response whose byte count is not two for the one register
// asked for, though its CRC is right, as they refuse a wrong CRC.
TEST_F(CliRun, ModbusReadingWithAWrongByteCountIsRefused) {
    // The byte count says 4 but only 2 data bytes follow. The CRC is made right for these bytes,
    // so only the count can give the response away.
    Bytes wrong{0x01, 0x03, 0x04, 0x7A, 0x69};
    wrong = testframes::with_modbus_crc(wrong);
    answer(8, wrong);
    EXPECT_EQ(run({"--port", "7", "--json", "modbus", "counts"}), 1);
    EXPECT_NE(out_.str().find("\"code\":\"bad_byte_count\""), std::string::npos) << out_.str();
    // 0x7A69 is 31337: the value in the refused response must not turn up anywhere in the record.
    EXPECT_EQ(out_.str().find("31337"), std::string::npos) << out_.str();
}

// Every byte value in the serial number, IDN and firmware version: settings prints it as it
// came, and --json writes it so that the line reads back to it (a control character is no
// text reply at all, and is refused as one that does not fit its command).
TEST_F(CliRun, SettingsCarryEveryByteValueOfTheSensorsTexts) {
    // byte is an int because an unsigned char would wrap from 255 to 0 and the loop would never
    // end.
    for (int byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const char b = static_cast<char>(byte);
        // The byte stands once inside the text and twice at its end, so that trimming the end, for
        // a blank say, would show. A zero byte is kept as well, since std::string goes by length.
        const std::string serial = std::string("SV") + b + "23" + b + b;
        const std::map<std::string, std::string> replies = {{"GetFirmwareVersion!", "V" + serial},
                                                            {"GetSerialNumber!", serial},
                                                            {"GetIDN!", "Plot " + serial},
                                                            {"GetFamily!", "12"},
                                                            {"GetAddress!", "00A3C1"}};
        peer_.set_responder([&replies](const Bytes& got) {
            // Answered once the whole frame is in (the peer hears every byte as it comes).
            if (got.size() < 13) return Bytes{};
            const std::size_t n = got[9] * 256U + got[10];
            if (got.size() != 13 + n) return Bytes{};
            const std::string command(got.begin() + 11, got.begin() + 11 + static_cast<long>(n));
            const auto it = replies.find(command);
            // A command outside the table gets silence, so an unexpected request makes the run
            // fail instead of passing unnoticed.
            return it == replies.end() ? Bytes{} : testframes::zeta_frame(it->second);
        });
        // Text is 0x20 to 0x7E and 0x80 to 0xFF. The other 33 values, 0x00 to 0x1F and 0x7F, are
        // control characters and must end the run with 1.
        const bool text = byte >= 0x20 && byte != 0x7F;
        EXPECT_EQ(run({"--port", "7", "--json", "settings"}), text ? 0 : 1) << err_.str();
        std::string error;
        // A lone byte from 0x80 up is not valid UTF-8, and an ordinary JSON parser would refuse
        // the line; this one gives the bytes back as the sensor sent them.
        const auto line = solvanti::sensor::parse_json_keeping_bytes(out_.str(), error);
        ASSERT_TRUE(line) << error << "\n" << out_.str();
        for (const auto& [key, sent] : {std::pair{"firmware_version", "V" + serial},
                                        {"serial_number", serial},
                                        {"idn", "Plot " + serial}}) {
            if (text) {
                EXPECT_EQ((*line)[key], sent) << key;
            } else {
                // A refused text is null in the record, not shortened or replaced.
                EXPECT_TRUE((*line)[key].is_null()) << key;
            }
        }
        if (!text) continue;
        EXPECT_EQ(run({"--port", "7", "settings"}), 0);
        EXPECT_NE(out_.str().find("\nserial_number: " + serial + "\nidn: Plot " + serial + "\n"),
                  std::string::npos)
            << out_.str();
    }
}

}  // namespace

namespace {

// A sensor that answers only from its second contact on: both tries of the first exchange go
// unanswered, every later request is served.
void answer_from_the_third_request(solvanti::serial::MemoryPort& peer) {
    // The counter must outlive this function and stay one and the same when the responder is
    // copied, so it is held by a shared_ptr.
    auto requests = std::make_shared<int>(0);
    peer.set_responder([requests](const Bytes& got) -> Bytes {
        if (got.size() < 13 || got[0] != 0x81 || got.size() != 13U + got[9] * 256U + got[10]) {
            return {};
        }
        // Only complete requests get this far and are counted: numbers 1 and 2 stay unanswered,
        // number 3 and later ones are served.
        if (++*requests <= 2) return {};
        return testframes::zeta_frame("0C");
    });
}

}  // namespace

TEST_F(CliRun, RetryRunsAPortThatDidNotAnswerAgain) {
    answer_from_the_third_request(peer_);
    EXPECT_EQ(run({"--port", "7", "settings"}), 1);

    // Sets the counter back to 0. The run above has used up both silent requests, so without this
    // the next one would be answered at its first try and --retry would not be tested.
    answer_from_the_third_request(peer_);
    peer_.clear_written();
    EXPECT_EQ(run({"--port", "7", "--retry", "2", "settings"}), 0);
    EXPECT_EQ(
        out_.str(),
        "firmware_version: 0C\nserial_number: 0C\nidn: 0C\nfamily_id: 0C\nzeta_address: 0C\n");
    EXPECT_EQ(err_.str(),
              "solvanti-cli: no reply from memory within 2.0 s; trying COM7 again (retry 1 of "
              "2)\n");
    // The failed first command twice, then the whole sequence once: nothing more.
    Bytes sent = concat({testframes::zeta_frame("GetFirmwareVersion!"),
                         testframes::zeta_frame("GetFirmwareVersion!")});
    for (const char* c :
         {"GetFirmwareVersion!", "GetSerialNumber!", "GetIDN!", "GetFamily!", "GetAddress!"}) {
        sent = concat({sent, testframes::zeta_frame(c)});
    }
    EXPECT_EQ(peer_.written(), sent);

    // A refusal is the sensor's answer: running it again would only get it again.
    answer_frames(peer_, [](const std::string&) { return std::string("ERROR"); });
    peer_.clear_written();
    // Three retries are allowed, yet one frame is expected: the ERROR reply ends the run with 3.
    EXPECT_EQ(run({"--port", "7", "--retry", "3", "set-family", "--unguarded", "7"}), 3);
    EXPECT_EQ(peer_.written(), testframes::zeta_frame("SetFamily!07"));

    // A sensor that never answers is tried 1 + N times, then the run fails.
    peer_.set_responder({});
    EXPECT_EQ(run({"--port", "7", "--retry", "2", "--json", "settings"}), 1);
    const std::string json = out_.str();
    // One line break means one record for the port, however many attempts went before it.
    EXPECT_EQ(std::count(json.begin(), json.end(), '\n'), 1) << json;
    EXPECT_EQ(err_.str(), "");  // JSON: the record carries the failure
}
