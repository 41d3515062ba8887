// What the window says when an operation fails, beside the one-word status: one line in
// StatusDetail for each cause a technician can act on, the dialogue's own words where no reply
// came and for what was never sent, and a silent or missing port given up on within 7 s (of the
// virtual clock) instead of waiting out every command.
#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/link_trace.h"
#include "link/protocol_mode.h"
#include "operations/ops_fixture.h"
#include "platform/com_ports.h"
#include "platform/port_list.h"
#include "platform/wait_hook.h"

namespace {

namespace fs = std::filesystem;
using opstest::OpsTest;
using solvanti::serial::PortInfo;
using ::testing::MatchesRegex;

constexpr const char* kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}";

struct Situation {
    const char* name;
    int port;               // ComPortSelector
    bool modbus_last_seen;  // the sensor on COM 1 last answered in Modbus
    bool damaged;           // every reply fails its check value (else the sensor is silent)
    bool cancel;            // the user cancels during the first wait
    const char* detail;     // StatusDetail after the time; %s stands for COM 1's device path
    bool gives_up_early;    // the operation stops after its first command
};

const Situation kSituations[] = {
    {"WrongPort", 5, false, false, false,
     "COM 5 is not present: check the port number and that the adapter is plugged in", true},
    {"NoSensor", 1, false, false, false,
     "No answer on COM 1 \\(%s, FT232R USB UART\\) within 2 s: check cable and port", true},
    {"ModbusMode", 1, true, false, false,
     "No answer on COM 1 \\(%s, FT232R USB UART\\) within 2 s: check cable and port; the sensor "
     "was last seen in Modbus mode: use Switch to Zeta",
     true},
    {"DamagedReplies", 1, false, true, false,
     "A reply came on COM 1 but its check value is wrong: noise on the line\\?", false},
    {"Cancelled", 1, false, false, true, "Cancelled", true},
};

struct Operation {
    const char* name;
    int* page;  // the handle is known once the window is up
    int button;
    const char* title;
    std::vector<std::string> commands;
    std::vector<int> displays;  // the value display of each command (0: the settings table)
    const char* damaged_line;   // the operation's text for a reply that failed its checks
};

const Operation kOperations[] = {
    {"Read settings",
     &SettingsPage,
     ReadSettingsButton,
     "Read all parameters from Solvanti:\n\n",
     {"GetFirmwareVersion!", "GetSerialNumber!", "GetIDN!", "GetFamily!", "GetAddress!"},
     {0, 0, 0, 0, 0},
     "Sensor --> PC: Error!\n\n"},
    {"Single measurement",
     &MeasurementPage,
     SingleMeasurementButton,
     "Read measurement values from Solvanti:\n\n",
     {"GetCounts!", "GetWaterContent!", "GetTemperature!", "GetSupplyVoltage!"},
     {CountsDisplay, WaterContentDisplay, TemperatureDisplay, SupplyVoltageDisplay},
     "Error!\n\n"},
};

class SayWhy : public OpsTest,
               public ::testing::WithParamInterface<std::tuple<Operation, Situation>> {
  protected:
    void SetUp() override {
        OpsTest::SetUp();
        reset_protocol_modes();
        dir_ = fs::temp_directory_path() / ("solvanti-say-why-" + std::to_string(getpid()));
        fs::create_directories(dir_);
        device_ = (dir_ / "ttyUSB0").string();
        std::ofstream(device_).put('\n');
        const PortInfo ftdi{device_, "ttyUSB0", "FT232R USB UART", "FTDI", "0403:6001", "A1", ""};
        solvanti::serial::set_port_lister([ftdi] { return std::vector<PortInfo>{ftdi}; });
        // COM 1 is this adapter, whichever one an earlier test chose for it.
        solvanti::serial::unpin_com_ports();
    }
    void TearDown() override {
        solvanti::serial::set_port_lister({});
        reset_protocol_modes();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        OpsTest::TearDown();
    }
    std::string device_;

  private:
    fs::path dir_;
};

TEST_P(SayWhy, EachCauseHasItsOwnLineAndASilentPortIsGivenUpOnAtOnce) {
    const auto& [op, situation] = GetParam();
    set_value(MainPanel, ComPortSelector, situation.port);
    if (situation.modbus_last_seen) note_protocol_reply(1, ProtocolMode::kModbus);
    answer_zeta([&](const std::string&) -> std::optional<std::string> {
        if (situation.cancel) solvanti::platform::cancel_operation();
        return std::nullopt;
    });
    std::size_t damaged_sent = 0;
    if (situation.damaged) {
        line().set_responder([&damaged_sent](const harness::Bytes& bytes) -> harness::Bytes {
            if (!harness::zeta_command(bytes)) return {};
            ++damaged_sent;
            harness::Bytes frame = harness::zeta_frame("V1.03");
            frame.back() ^= 0x55;
            return frame;
        });
    }

    const double start_s = clock().now_s();
    click(*op.page, op.button);
    const double took_s = clock().now_s() - start_s;

    // The cells and the status keep their texts.
    for (std::size_t i = 0; i < op.commands.size(); ++i) {
        const std::string shown =
            op.displays[i] == 0 ? cell(SettingsPage, SettingsTable, 2, static_cast<int>(i) + 1)
                                : text(*op.page, op.displays[i]);
        EXPECT_EQ(shown, "Error!") << op.commands[i];
    }
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(led_colour(), kColourError);

    std::string detail = situation.detail;
    if (detail.find("%s") != std::string::npos) detail.replace(detail.find("%s"), 2, device_);
    EXPECT_THAT(text(MainPanel, StatusDetail),
                MatchesRegex(std::string(op.name) + " at " + kTime + ": " + detail));

    std::string log = op.title + std::string("PC --> Sensor: ") + op.commands[0] + "\n";
    if (situation.gives_up_early) {
        log += situation.port == 5 ? "(not sent: the port did not open)\n\n"
               : situation.cancel  ? "(cancelled)\n\n"
                                   : "(no reply)\n\n";
        std::string rest;
        for (std::size_t i = 1; i < op.commands.size(); ++i) {
            rest += (i > 1 ? ", " : "") + op.commands[i];
        }
        log += "(not sent: " + rest + ")\n\n";
        EXPECT_LT(took_s, 7.0) << "a silent or missing port is given up on after one command";
        EXPECT_LE(zeta_commands().size(), 2u);
    } else {
        // A reply, even a bad one, runs every step as written.
        log += op.damaged_line;
        for (std::size_t i = 1; i < op.commands.size(); ++i) {
            log += "PC --> Sensor: " + op.commands[i] + "\n" + op.damaged_line;
        }
        EXPECT_EQ(damaged_sent, 2 * op.commands.size());
    }
    EXPECT_EQ(comm_log(), log);
    if (situation.port == 5) {
        EXPECT_TRUE(line().written().empty()) << "nothing went out";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SayWhy,
                         ::testing::Combine(::testing::ValuesIn(kOperations),
                                            ::testing::ValuesIn(kSituations)),
                         [](const auto& info) {
                             std::string op = std::get<0>(info.param).name;
                             op.erase(std::remove(op.begin(), op.end(), ' '), op.end());
                             return op + "_" + std::get<1>(info.param).name;
                         });

// The line after success names the operation and the time, and a fresh operation replaces the
// line of the one before.
TEST_F(OpsTest, StatusDetailNamesTheLastOperationAndItsOutcome) {
    answer_zeta([](const std::string& command) -> std::optional<std::string> {
        if (command == "GetFirmwareVersion!") return "V1.03";
        if (command == "GetSerialNumber!") return "SV23-000457";
        if (command == "GetIDN!") return "Solvanti SMS-1";
        if (command == "GetFamily!") return "0C";
        if (command == "GetAddress!") return "00A3C1";
        return "812";
    });
    click(SettingsPage, ReadSettingsButton);
    EXPECT_THAT(text(MainPanel, StatusDetail),
                MatchesRegex(std::string("Read settings: OK, ") + kTime));
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_THAT(text(MainPanel, StatusDetail),
                MatchesRegex(std::string("Single measurement: OK, ") + kTime));
    // A refusal is a reply the reading shows as it came, and the line says what it was.
    answer_zeta([](const std::string&) { return std::optional<std::string>("ERROR"); });
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_THAT(text(MainPanel, StatusDetail), MatchesRegex(std::string("Read settings: OK, ") +
                                                            kTime + "; the sensor answered ERROR"));
}

// A record of the line (the CLI's --trace, a benchmark's recorder) and the window's own count
// of what the line brought are two listeners: neither takes the other's place, before or after
// the first operation. A damaged reply stays a damaged reply, not "no answer".
TEST_F(OpsTest, ARecordOfTheLineLeavesTheSayWhyLineItsReplies) {
    line().set_responder([](const harness::Bytes& bytes) -> harness::Bytes {
        if (!harness::zeta_command(bytes)) return {};
        harness::Bytes frame = harness::zeta_frame("V1.03");
        frame.back() ^= 0x55;
        return frame;
    });
    for (int round = 0; round < 2; ++round) {
        std::size_t sent = 0;
        std::size_t received = 0;
        set_link_trace_observer([&](LinkDirection d, std::span<const std::uint8_t> bytes) {
            (d == LinkDirection::kSent ? sent : received) += bytes.size();
        });
        click(SettingsPage, ReadSettingsButton);
        set_link_trace_observer({});
        EXPECT_THAT(text(MainPanel, StatusDetail),
                    MatchesRegex(std::string("Read settings at ") + kTime +
                                 ": A reply came on COM 1 but its check value is wrong: noise on "
                                 "the line\\?"))
            << "round " << round;
        EXPECT_GT(sent, 0u) << "round " << round;
        EXPECT_GT(received, 0u) << "round " << round;
    }
}

}  // namespace
