// Reading the settings and the single measurement, pressed through their real buttons against
// an in-memory sensor: cells, displays, the CommLog dialogue, the status and the button.
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "operations/ops_fixture.h"

namespace {

using opstest::OpsTest;

// The order matters: entry i belongs to row i + 1 of SettingsTable, and the expected commands,
// dialogue and frames below are built by walking this list. GetFirmwareVersion! has to stay first,
// because silence on the first command is what stops the others from being sent.
const std::vector<std::string> kSettingCommands = {"GetFirmwareVersion!", "GetSerialNumber!",
                                                   "GetIDN!", "GetFamily!", "GetAddress!"};
// Matched to kSettingCommands by index. These are the words of the dialogue and can differ from
// the command: GetFamily! is reported as "Family-ID", GetAddress! as "Zeta Address".
const std::vector<std::string> kSettingNames = {"FirmwareVersion", "SerialNumber", "IDN",
                                                "Family-ID", "Zeta Address"};
// Good replies for both the settings and the measurement. The tests look them up with at(), which
// throws for a missing key, so a command added to either command list needs an entry here too.
const std::map<std::string, std::string> kSensor = {
    {"GetFirmwareVersion!", "V1.03"}, {"GetSerialNumber!", "SV23-000457"},
    {"GetIDN!", "Solvanti SMS-1"},    {"GetFamily!", "0C"},
    {"GetAddress!", "00A3C1"},        {"GetCounts!", "812"},
    {"GetWaterContent!", "23.45"},    {"GetTemperature!", "21.50"},
    {"GetSupplyVoltage!", "12.00"}};

// A sensor that answers from kSensor except for the commands it is told to ignore.
std::function<std::optional<std::string>(const std::string&)> sensor_ignoring(
    std::vector<std::string> silent) {
    // The list is captured by value because the returned function is called long after the
    // parameter is gone; a reference would dangle.
    return [silent](const std::string& command) -> std::optional<std::string> {
        for (const auto& s : silent) {
            if (s == command) return std::nullopt;
        }
        auto it = kSensor.find(command);
        // A command without an entry is met with silence (nullopt). That is different from an
        // empty string, which counts as a reply.
        if (it == kSensor.end()) return std::nullopt;
        return it->second;
    };
}

// Shared by the settings and the measurement suites. The name becomes part of the test's name, so
// googletest needs it unique within its suite and free of blanks and punctuation.
struct ReadCase {
    const char* name;
    std::vector<std::string> silent;  // commands the sensor does not answer
};

class SettingsRead : public OpsTest, public ::testing::WithParamInterface<ReadCase> {};

// The expected commands and dialogue are built in one pass over the rows, next to the check of
// each cell. For LastFails this gives four commands sent once and GetAddress! twice, six in all,
// with four rows filled and the fifth at "Error!".
TEST_P(SettingsRead, CellsLogAndStatusShowEachRowsOutcome) {
    const ReadCase& c = GetParam();
    answer_zeta(sensor_ignoring(c.silent));
    // Old text in the first row shows whether that cell is really rewritten, also when its command
    // fails.
    SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, 1), "stale");
    click(SettingsPage, ReadSettingsButton);

    std::string log = "Read all parameters from Solvanti:\n\n";
    bool any_failed = false;
    std::vector<std::string> sent;
    // Only the front of the list is looked at, so a case that silences the first command must name
    // it first; listed later, it would give wrong expectations.
    const bool first_silent = !c.silent.empty() && c.silent.front() == "GetFirmwareVersion!";
    for (std::size_t i = 0; i < kSettingCommands.size(); ++i) {
        const std::string& command = kSettingCommands[i];
        const bool failed = std::find(c.silent.begin(), c.silent.end(), command) != c.silent.end();
        any_failed = any_failed || failed;
        const int row = static_cast<int>(i) + 1;
        // The condition covers two ways to fail: the command itself got no reply, or it was never
        // asked because the first one was silent. In FirstFails the sensor would answer GetIDN!,
        // yet row 3 must still show "Error!".
        EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, row),
                  failed || (i > 0 && first_silent) ? "Error!" : kSensor.at(command))
            << command;
        // Rows that were not asked have had their cell checked above but add nothing to the
        // commands or the dialogue. any_failed is already true from the first row.
        if (i > 0 && first_silent) continue;
        // A silent command is tried twice, so it is on the wire two times, while the dialogue
        // shows one sent line and one "(no reply)" for both tries.
        sent.insert(sent.end(), failed ? 2 : 1, command);
        log += "PC --> Sensor: " + command + "\n";
        log += failed ? "(no reply)\n\n"
                      : "Sensor --> PC:" + kSensor.at(command) + "\n\n" + kSettingNames[i] +
                            " successfully read!\n\n";
    }
    // Nothing came for the first command: the rest is not asked (their rows fail as they
    // would have), and the dialogue says so.
    if (first_silent) {
        // The list is written out by hand, so it must be changed together with kSettingCommands.
        log += "(not sent: GetSerialNumber!, GetIDN!, GetFamily!, GetAddress!)\n\n";
    }
    EXPECT_EQ(zeta_commands(), sent);
    EXPECT_EQ(comm_log(), log);
    EXPECT_EQ(led_colour(), any_failed ? kColourError : kColourOk);
    EXPECT_EQ(status_text(), any_failed ? "Error!" : "OK!");
    // The button has to be usable again after a failed read as well as after a good one, or the
    // user could not retry.
    EXPECT_FALSE(dimmed(SettingsPage, ReadSettingsButton));
}

// FirstFails and AllFail expect the same outcome from different sensors. FirstFails is the
// stronger one: its sensor would answer the other four commands, so sending them would show up in
// the log and the command list.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsRead,
                         ::testing::Values(ReadCase{"AllGood", {}},
                                           ReadCase{"FirstFails", {"GetFirmwareVersion!"}},
                                           ReadCase{"LastFails", {"GetAddress!"}},
                                           ReadCase{"AllFail",
                                                    {"GetFirmwareVersion!", "GetSerialNumber!",
                                                     "GetIDN!", "GetFamily!", "GetAddress!"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The whole dialogue is spelled out here, so a mistake in the way the parameterised test assembles
// its expected text cannot hide a wrong one.
TEST_F(OpsTest, SettingsReadWithAllGoodRepliesReadsExactly) {
    answer_zeta(sensor_ignoring({}));
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(comm_log(),
              "Read all parameters from Solvanti:\n\n"
              "PC --> Sensor: GetFirmwareVersion!\nSensor --> PC:V1.03\n\nFirmwareVersion "
              "successfully read!\n\n"
              "PC --> Sensor: GetSerialNumber!\nSensor --> PC:SV23-000457\n\nSerialNumber "
              "successfully read!\n\n"
              "PC --> Sensor: GetIDN!\nSensor --> PC:Solvanti SMS-1\n\nIDN successfully "
              "read!\n\n"
              "PC --> Sensor: GetFamily!\nSensor --> PC:0C\n\nFamily-ID successfully read!\n\n"
              "PC --> Sensor: GetAddress!\nSensor --> PC:00A3C1\n\nZeta Address successfully "
              "read!\n\n");
    // One frame per command, in order, nothing else on the wire.
    std::string expected_wire;
    for (const auto& command : kSettingCommands) {
        // wire() gives the bytes as hex with blanks between them, so the frames are joined by one
        // blank and the first gets none in front.
        expected_wire += (expected_wire.empty() ? "" : " ") + opstest::frame_hex(command);
    }
    EXPECT_EQ(wire(), expected_wire);
}

TEST_F(OpsTest, SettingsReadIsBusyDimmedAndEmptiedWhileItRuns) {
    // Row 5 is the last to be asked. If it is already empty during the first command, the cells
    // were emptied before the exchange began and not one by one as replies came in.
    SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, 5), "from the last run");
    std::vector<std::string> seen;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        // The answer callback runs in the middle of the read, which is the only point where the
        // busy state can be seen; after click() returns it is over. The order of the four entries
        // is that of the list compared below.
        if (command == "GetFirmwareVersion!") {
            seen.push_back(cell(SettingsPage, SettingsTable, 2, 5));
            seen.push_back(dimmed(SettingsPage, ReadSettingsButton) ? "dimmed" : "usable");
            seen.push_back(led_colour() == kColourBusy ? "yellow" : "not yellow");
            seen.push_back(status_text());
        }
        // One reply serves all five commands, and "0C" also has the shape of an address, so row 5
        // ends up filled.
        return "0C";
    });
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"", "dimmed", "yellow",
                                              "Communication\nin progress!\n\nPlease Wait!"}));
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 5), "0C");
}

TEST_F(OpsTest, SettingsReadEdgeReplies) {
    // An empty reply is a success; a reply lost on the first try and answered on the second is
    // a full success with one sent line.
    int idn_requests = 0;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        if (command == "GetSerialNumber!") return "";
        // The counter moves only for GetIDN!, since && stops before it for other commands. The
        // first request makes it 1 and is ignored; the second makes it 2 and falls through to the
        // normal reply.
        if (command == "GetIDN!" && ++idn_requests == 1) return std::nullopt;
        return sensor_ignoring({})(command);
    });
    click(SettingsPage, ReadSettingsButton);
    const std::string log = comm_log();

    // An empty cell alone could also mean that the row was skipped; the dialogue checked next
    // proves that the empty reply was taken as a success.
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 2), "");
    EXPECT_NE(log.find("PC --> Sensor: GetSerialNumber!\nSensor --> PC:\n\nSerialNumber "
                       "successfully read!\n\nPC --> Sensor: GetIDN!\nSensor --> PC:Solvanti "
                       "SMS-1\n\nIDN"),
              std::string::npos)
        << log;
    EXPECT_EQ(idn_requests, 2);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(led_colour(), kColourOk);
}

TEST_F(OpsTest, SettingsReadLeavesRowsBeyondFiveEmpty) {
    // -1 appends the two rows at the end, giving rows 6 and 7, for which there is no command.
    InsertTableRows(SettingsPage, SettingsTable, -1, 2);
    SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, 6), "old");
    SetTableCellVal(SettingsPage, SettingsTable, MakePoint(2, 7), "old");
    answer_zeta(sensor_ignoring({}));
    click(SettingsPage, ReadSettingsButton);
    // The cells are read into variables first because the added rows are deleted before the
    // checks, which leaves the table at its usual size.
    const std::string row6 = cell(SettingsPage, SettingsTable, 2, 6);
    const std::string row7 = cell(SettingsPage, SettingsTable, 2, 7);
    int justify = -1;
    GetTableCellAttribute(SettingsPage, SettingsTable, MakePoint(2, 7), ATTR_CELL_JUSTIFY, justify);
    DeleteTableRows(SettingsPage, SettingsTable, 6, -1);
    EXPECT_EQ(row6, "");
    EXPECT_EQ(row7, "");
    // The rows beyond the fifth are not only emptied but also given the alignment of a value cell.
    EXPECT_EQ(justify, VAL_CENTER_LEFT_JUSTIFIED);
}

// ---- single measurement ------------------------------------------------------------------

const std::vector<std::string> kMeasureCommands = {"GetCounts!", "GetWaterContent!",
                                                   "GetTemperature!", "GetSupplyVoltage!"};
// Matched by index to kMeasureCommands, like kMeasureNames below; the three lists must be changed
// together.
const std::vector<int> kDisplays = {CountsDisplay, WaterContentDisplay, TemperatureDisplay,
                                    SupplyVoltageDisplay};
const std::vector<std::string> kMeasureNames = {"Counts", "Water Content", "Temperature",
                                                "Supply Voltage"};

class SingleMeasurement : public OpsTest, public ::testing::WithParamInterface<ReadCase> {};

// Works like the settings test, with displays in place of cells. For FirstFails the sent commands
// are GetCounts! twice and nothing more, and all four displays show "Error!".
TEST_P(SingleMeasurement, DisplaysLogAndStatusShowEachValuesOutcome) {
    const ReadCase& c = GetParam();
    answer_zeta(sensor_ignoring(c.silent));
    click(MeasurementPage, SingleMeasurementButton);

    std::string log = "Read measurement values from Solvanti:\n\n";
    bool any_failed = false;
    std::vector<std::string> sent;
    const bool first_silent = !c.silent.empty() && c.silent.front() == "GetCounts!";
    for (std::size_t i = 0; i < kMeasureCommands.size(); ++i) {
        const std::string& command = kMeasureCommands[i];
        const bool failed = std::find(c.silent.begin(), c.silent.end(), command) != c.silent.end();
        any_failed = any_failed || failed;
        EXPECT_EQ(text(MeasurementPage, kDisplays[i]),
                  failed || (i > 0 && first_silent) ? "Error!" : kSensor.at(command));
        if (i > 0 && first_silent) continue;
        sent.insert(sent.end(), failed ? 2 : 1, command);
        log += "PC --> Sensor: " + command + "\n";
        // The success line follows the reply after one line break here, where the settings
        // dialogue leaves an empty line between them.
        log += failed ? "(no reply)\n\n"
                      : "Sensor --> PC:" + kSensor.at(command) + "\n" + kMeasureNames[i] +
                            " successfully read!\n\n";
    }
    if (first_silent) {
        log += "(not sent: GetWaterContent!, GetTemperature!, GetSupplyVoltage!)\n\n";
    }
    EXPECT_EQ(zeta_commands(), sent);
    EXPECT_EQ(comm_log(), log);
    EXPECT_EQ(led_colour(), any_failed ? kColourError : kColourOk);
    EXPECT_EQ(status_text(), any_failed ? "Error!" : "OK!");
    EXPECT_FALSE(dimmed(MeasurementPage, SingleMeasurementButton));
}

INSTANTIATE_TEST_SUITE_P(Cases, SingleMeasurement,
                         ::testing::Values(ReadCase{"AllGood", {}},
                                           ReadCase{"FirstFails", {"GetCounts!"}},
                                           ReadCase{"LastFails", {"GetSupplyVoltage!"}},
                                           ReadCase{"AllFail",
                                                    {"GetCounts!", "GetWaterContent!",
                                                     "GetTemperature!", "GetSupplyVoltage!"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Supply voltage is the last value asked, so finding its display empty during GetCounts! shows
// that the displays are cleared before the first exchange. "not asked" would remain if the
// callback never ran.
TEST_F(OpsTest, SingleMeasurementShowsRepliesUnchangedAndEmptiesDisplaysFirst) {
    SetCtrlVal(MeasurementPage, SupplyVoltageDisplay, "old");
    std::string supply_during_first_exchange = "not asked";
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        if (command == "GetCounts!") {
            supply_during_first_exchange = text(MeasurementPage, SupplyVoltageDisplay);
            return "  812 ";
        }
        if (command == "GetWaterContent!") return "+23.4500";
        return sensor_ignoring({})(command);
    });
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(supply_during_first_exchange, "");
    // Blanks, a sign and more decimals than usual are a real sensor's; shown as they came.
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), "  812 ");
    EXPECT_EQ(text(MeasurementPage, WaterContentDisplay), "+23.4500");
    EXPECT_NE(comm_log().find("PC --> Sensor: GetWaterContent!\nSensor --> PC:+23.4500\nWater "
                              "Content successfully read!\n\n"),
              std::string::npos);
    EXPECT_EQ(status_text(), "OK!");
}

// A reply of the wrong shape is retried once, like silence, but does not end the reading when it
// comes on the first command: the counts fail here, and the other three values are still asked and
// shown.
TEST_F(OpsTest, AReplyThatIsNoAnswerToItsCommandNeverReachesADisplay) {
    // A sensor running late: the counts are answered with an IDN twice, the water content with
    // counts first and its own value on the second try.
    int water_tries = 0;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        if (command == "GetCounts!") return "Probe North 3";
        // The x spoils the number, so the first try is refused; the second try fits, and the value
        // counts as a full success.
        if (command == "GetWaterContent!") return ++water_tries == 1 ? "812x" : "23.45";
        return sensor_ignoring({})(command);
    });
    click(MeasurementPage, SingleMeasurementButton);
    EXPECT_EQ(text(MeasurementPage, CountsDisplay), "Error!");
    EXPECT_EQ(text(MeasurementPage, WaterContentDisplay), "23.45");
    EXPECT_EQ(text(MeasurementPage, TemperatureDisplay), "21.50");
    // Each refused try leaves its reply and the reason in the dialogue, so this text is expected
    // twice for the counts, under a single sent line.
    const std::string counts_misfit =
        "Sensor --> PC:Probe North 3\n(no answer to GetCounts!: a whole number from 0 to 65535 "
        "expected)\n";
    // Only the part before the third command is compared. If that command is missing, find() gives
    // npos and substr() returns the whole dialogue, so the check fails and shows it.
    EXPECT_EQ(comm_log().substr(0, comm_log().find("PC --> Sensor: GetTemperature!")),
              "Read measurement values from Solvanti:\n\nPC --> Sensor: GetCounts!\n" +
                  counts_misfit + counts_misfit +
                  "Error!\n\nPC --> Sensor: GetWaterContent!\nSensor --> PC:812x\n(no answer to "
                  "GetWaterContent!: a decimal number expected)\nSensor --> PC:23.45\nWater "
                  "Content successfully read!\n\n");
    EXPECT_EQ(status_text(), "Error!");
}

TEST_F(OpsTest, SettingsReplyOfAnotherShapeIsAnErrorInItsRowOnly) {
    // Each row gets the answer of another: only the rows whose shape tells them apart fail.
    answer_zeta([](const std::string& command) -> std::optional<std::string> {
        if (command == "GetFamily!") return "Solvanti SMS-1";  // the IDN
        if (command == "GetAddress!") return "21.50";          // a temperature
        if (command == "GetIDN!") return "SV23-000457";        // text for text: taken
        return sensor_ignoring({})(command);
    });
    click(SettingsPage, ReadSettingsButton);
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 3), "SV23-000457");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 4), "Error!");
    EXPECT_EQ(cell(SettingsPage, SettingsTable, 2, 5), "Error!");
    // "21.50" is short enough for an address, but the point is no hex digit, so the reply is
    // refused.
    EXPECT_NE(comm_log().find("PC --> Sensor: GetAddress!\nSensor --> PC:21.50\n(no answer to "
                              "GetAddress!: 1 to 6 hex digits expected)\n"),
              std::string::npos);
    // Accepting a wrong IDN raises no error, because any text fits it; the two refused rows are
    // what turn the status to "Error!".
    EXPECT_EQ(status_text(), "Error!");
}

}  // namespace
