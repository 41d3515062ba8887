// Programming starts from what the sensor holds, and nothing is written unasked: after a
// reading of the settings the programming inputs hold the sensor's own IDN, address and family
// id, and each programming asks with old -> new first unless "Ask before programming" is off.
#include <gmock/gmock.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/state_file.h"
#include "app/window_callbacks.h"
#include "logger/logger_state.h"
#include "operations/ops_fixture.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using opstest::OpsTest;

// The programming buttons' numbers in the panel file, for pressing them.
constexpr int ProgramIdnButton = 2;
constexpr int ProgramAddressButton = 3;
constexpr int ProgramFamilyButton = 4;

class ProgrammingQuestions : public OpsTest {
  protected:
    void SetUp() override {
        OpsTest::SetUp();
        set_value(ProgrammingPage, GuardedProgrammingToggle, 0);  // no backup reads here
        answer_zeta([](const std::string& command) -> std::optional<std::string> {
            if (command == "GetFirmwareVersion!") return "V1.03";
            if (command == "GetSerialNumber!") return "SV23-000457";
            if (command == "GetIDN!") return "Solvanti SMS-1";
            if (command == "GetFamily!") return "0C";
            if (command == "GetAddress!") return "00A3C1";
            // A "Set" command is echoed as the sensor takes it.
            if (command.rfind("Set", 0) == 0) return command.substr(command.find('!') + 1);
            return std::nullopt;
        });
    }
    void TearDown() override {
        SetPreference("programming/askFirst", 0);
        OpsTest::TearDown();
    }
    void read_settings() {
        click(SettingsPage, ReadSettingsButton);
        ASSERT_EQ(status_text(), "OK!");
        clear_commands();
    }
};

struct Member {
    const char* what;
    int button;
    const char* command;   // what goes out with the inputs as the reading left them
    const char* question;  // asked after a reading, with the address input set to 0
};

const Member kMembers[] = {
    {"IDN", ProgramIdnButton, "SetIDN!Solvanti SMS-1",
     "IDN Solvanti SMS-1 -> Solvanti SMS-1: program?"},
    {"address", ProgramAddressButton, "SetAddress!00A3C1",
     "Zeta address 00A3C1 -> 000000: program?"},
    {"family", ProgramFamilyButton, "SetFamily!0C", "Family id 0C -> 0C: program?"},
};

TEST_F(ProgrammingQuestions, AfterAReadingUnchangedInputsProgramTheSensorsOwnValues) {
    set_value(ProgrammingPage, IdnInput, "");
    set_value(ProgrammingPage, AddressInput, 0);
    set_value(ProgrammingPage, FamilyInput, 0);
    read_settings();
    EXPECT_EQ(text(ProgrammingPage, IdnInput), "Solvanti SMS-1");
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.what);
        clear_commands();
        click(ProgrammingPage, m.button);
        EXPECT_EQ(zeta_commands(), std::vector<std::string>{m.command});
        EXPECT_EQ(status_text(), "OK!");
    }
    EXPECT_TRUE(questions.empty()) << "the preference is off: batch work asks nothing";
}

TEST_F(ProgrammingQuestions, EachProgrammingAsksOldToNewAndNoSendsNothing) {
    read_settings();
    set_value(ProgrammingPage, AddressInput, 0);
    SetPreference("programming/askFirst", 1);
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.what);
        questions.clear();
        clear_commands();
        mark_status();
        confirm_answers = {0};
        click(ProgrammingPage, m.button);
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].message, m.question);
        EXPECT_TRUE(zeta_commands().empty()) << "No: nothing is sent";
        EXPECT_EQ(status_text(), "untouched");
        EXPECT_THAT(text(MainPanel, StatusDetail),
                    ::testing::MatchesRegex("Program .*: not done, nothing was sent, [0-9:]{8}"));

        confirm_answers = {1};
        click(ProgrammingPage, m.button);
        EXPECT_EQ(zeta_commands().size(), 1u);
        EXPECT_EQ(status_text(), "OK!");
    }
    // What was programmed is what the sensor holds now: the next question starts from it.
    questions.clear();
    confirm_answers = {0};
    set_value(ProgrammingPage, AddressInput, 0x42);
    click(ProgrammingPage, ProgramAddressButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "Zeta address 000000 -> 000042: program?");
}

TEST_F(ProgrammingQuestions, WithoutAReadingTheOldValueIsUnknown) {
    SetPreference("programming/askFirst", 1);
    answer_zeta([](const std::string&) { return std::nullopt; });
    click(SettingsPage, ReadSettingsButton);  // nothing answers: nothing is known
    set_value(ProgrammingPage, FamilyInput, 7);
    confirm_answers = {0};
    click(ProgrammingPage, ProgramFamilyButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "Family id unknown -> 07: program?");
}

// The switch to Modbus and quitting while logging are writes too: each asks, and No leaves
// the sensor and the log as they were.
TEST_F(ProgrammingQuestions, SwitchingToModbusAndQuittingWhileLoggingAskFirst) {
    SetPreference("programming/askFirst", 1);
    confirm_answers = {0};
    click(ModbusPage, SwitchToModbusButton);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Switch to Modbus?");
    EXPECT_EQ(questions[0].message,
              "Protocol mode of the sensor on COM 1 Zeta -> Modbus: switch? (It then answers "
              "only Modbus, until Switch to Zeta.)");
    EXPECT_TRUE(zeta_commands().empty());
    EXPECT_TRUE(line().written().empty()) << "nothing went out";

    // Logging as the start button leaves it; No: the program goes on (its state unsaved).
    logging_active = 1;
    confirm_answers = {0};
    const std::string state = file_text(PanelStatePath(kPanelStateFileName));
    EXPECT_EQ(quit_program(MainPanel, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    logging_active = 0;
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1].title, "Quit while logging?");
    EXPECT_EQ(questions[1].message, "Logging is running: stop logging and quit?");
    EXPECT_EQ(file_text(PanelStatePath(kPanelStateFileName)), state)
        << "No: quit_program stopped before saving anything";
}

}  // namespace
