// The communication window's history: every operation's dialogue since the program started,
// each line after the time of day, appended as it is exchanged (not when the operation ends),
// kept to the last 10,000 lines. CommLog itself still shows only the last operation.
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <string>

#include "app/app_controls.h"
#include "operations/ops_fixture.h"

namespace {

using opstest::OpsTest;

const char* kStamp = "\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] ";

class CommHistoryTest : public OpsTest {
  protected:
    std::string history() { return text(CommPanel, CommHistory); }
    // The history's text from the last section that begins with `title`.
    std::string from(const std::string& all, const std::string& title) {
        const std::size_t at = all.rfind(title);
        return at == std::string::npos ? std::string() : all.substr(at > 15 ? at - 15 : 0);
    }
};

TEST_F(CommHistoryTest, HoldsTheOperationBeforeAndTheRunningOneLineByLine) {
    std::optional<std::string> seen_while_running;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        if (command == "GetWaterContent!") seen_while_running = history();
        if (command == "GetFirmwareVersion!") return "V1.03";
        if (command == "GetSerialNumber!") return "SV23-000457";
        if (command == "GetIDN!") return "Solvanti SMS-1";
        if (command == "GetFamily!") return "0C";
        if (command == "GetAddress!") return "00A3C1";
        if (command == "GetCounts!") return "812";
        return "21.50";
    });
    click(SettingsPage, ReadSettingsButton);
    click(MeasurementPage, SingleMeasurementButton);
    ASSERT_TRUE(seen_while_running.has_value());

    // While the measurement waited for its second reply, the history held the whole reading
    // of the settings, then the measurement as far as it had got.
    const std::string s(kStamp);
    const QRegularExpression running(QString::fromStdString(
        s + "Read all parameters from Solvanti:\n\n" + s + "PC --> Sensor: GetFirmwareVersion!\n" +
        s + "Sensor --> PC:V1.03\n\n" + s + "FirmwareVersion successfully read!\n\n(.*\n)*" + s +
        "Zeta Address successfully read!\n\n\n" + s + "Read measurement values from Solvanti:\n\n" +
        s + "PC --> Sensor: GetCounts!\n" + s + "Sensor --> PC:812\n" + s +
        "Counts successfully read!\n\n" + s + "PC --> Sensor: GetWaterContent!\n$"));
    const std::string part = from(*seen_while_running, "Read all parameters from Solvanti:");
    EXPECT_TRUE(running.match(QString::fromStdString(part)).hasMatch()) << part;

    // CommLog shows the last operation only; the history keeps both.
    EXPECT_EQ(comm_log().rfind("Read measurement values from Solvanti:\n\n", 0), 0u);
    const std::string all = history();
    EXPECT_NE(all.find("Read all parameters from Solvanti:"), std::string::npos);
    EXPECT_NE(all.find("Supply Voltage successfully read!"), std::string::npos);

    // Emptying the dialogue does not touch the history.
    ResetTextBox(CommPanel, CommLog, "");
    EXPECT_EQ(history(), all);
}

TEST_F(CommHistoryTest, KeepsTheLast10000Lines) {
    std::string many = "Bulk:\n";
    for (int i = 1; i <= 10050; ++i) many += "line " + std::to_string(i) + "\n";
    ResetTextBox(CommPanel, CommLog, many.c_str());
    const std::string all = history();
    std::size_t lines = 0;
    for (char c : all) lines += c == '\n';
    EXPECT_LE(lines, 10000u);
    EXPECT_GE(lines, 9999u);
    EXPECT_NE(all.find("] line 10050\n"), std::string::npos);
    EXPECT_EQ(all.find("] line 50\n"), std::string::npos);
}

}  // namespace
