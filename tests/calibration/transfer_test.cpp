// Reading the curve from the sensor and programming it, through the real buttons, over an
// in-memory line whose sensor side speaks the frames itself.
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "calibration_fixture.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

using caltest::CalibrationPageTest;
using caltest::kRed;
using caltest::kWhite;
using caltest::Points;
using caltest::RowTexts;
using caltest::Table;
using caltest::table_of;

// Drives the read and program buttons and compares the outcome: table texts, curve, x range, led,
// status, log, pop-ups and the commands that reached the sensor side. A test puts rows in place,
// installs a reply function where one is needed and then presses a button. Reading sends GetCPs!,
// tries a second time when the first brings no curve, and changes the table only after a reply
// that passes. Programming judges the rows first, shows its pop-ups, and sends one SetCPs! command
// if valid points remain and no row stops it.
constexpr int kGreen = 0x00FF00;
const char kBusy[] = "Communication\nin progress!\n\nPlease Wait!";

class CurveTransferTest : public CalibrationPageTest {
  protected:
    // Gives the same reply to whatever command arrives; nullopt stands for silence, while "" is a
    // reply without text. The lambda copies the reply because it is called later, during press,
    // when this parameter is gone.
    void answer(std::optional<std::string> reply) {
        answer_zeta([reply](const std::string&) { return reply; });
    }
    // Fills every row, so a read must empty what the reply does not give.
    void fill_all_rows() {
        // Counts run 91 to 99, then 910 to 915, so they rise and the rows are valid.
        for (int row = 1; row <= 15; ++row) set_row(row, "9" + std::to_string(row), "9");
    }
};

// ---- reading: "GetCPs!" ------------------------------------------------------------

TEST_F(CurveTransferTest, ReadFillsTheTableAndDrawsTheCurve) {
    // Builds "100,1.5,200,2.5," and so on up to "1500,15.5": the largest curve the table can hold,
    // with the texts each row must show afterwards.
    std::string fifteen_reply;
    Table fifteen;
    for (int i = 1; i <= 15; ++i) {
        fifteen_reply +=
            (i > 1 ? "," : "") + std::to_string(i * 100) + "," + std::to_string(i) + ".5";
        fifteen.push_back({std::to_string(i * 100), std::to_string(i) + ".5"});
    }
    struct Case {
        std::string reply;
        Table table;
        Points curve;
        std::pair<double, double> inputs;  // GraphXMin, GraphXMax afterwards
    };
    // The fifteen-row case leaves its curve empty here and gets its points in the loop. A single
    // point is enough for a read to set the range: 812,3.5 gives 812 to 812.
    const std::vector<Case> cases = {
        {"0,0.0,2500,20.5,5200,48.0",
         table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}}),
         {{0, 0}, {2500, 20.5}, {5200, 48}},
         {0, 5200}},
        {fifteen_reply, fifteen, {}, {100, 1500}},
        {"812,3.5", table_of({{"812", "3.5"}}), {{812, 3.5}}, {812, 812}},
    };
    for (const Case& c : cases) {
        // The table is full before every reply, so the comparison with c.table also proves that
        // rows beyond the reply are emptied: after the reply 812,3.5 the other fourteen must be
        // blank.
        fill_all_rows();
        set_x_range(0, 50000);
        answer(c.reply);
        press("ReadCurveButton");
        EXPECT_EQ(table(), c.table) << c.reply;
        Points expected = c.curve;
        if (c.reply == fifteen_reply) {
            for (int i = 1; i <= 15; ++i) expected.emplace_back(i * 100, i + 0.5);
        }
        EXPECT_EQ(curve(), expected) << c.reply;
        EXPECT_EQ(x_inputs(), c.inputs) << c.reply;
        EXPECT_EQ(led_colour(), kGreen) << c.reply;
        EXPECT_EQ(status_text(), "OK!") << c.reply;
        EXPECT_EQ(comm_log(),
                  "Read Calibration Points:\n\nPC --> Sensor: GetCPs!\nSensor --> PC: " + c.reply +
                      "\n\n\n\nControl Points successfully read!");
    }
}

TEST_F(CurveTransferTest, AReplyThatIsNoCurveFailsAndKeepsTheTable) {
    // Sixteen pairs, well formed and rising, so the count alone is what makes this reply fail.
    std::string sixteen;
    for (int i = 1; i <= 16; ++i) {
        sixteen += (i > 1 ? "," : "") + std::to_string(i * 100) + "," + std::to_string(i) + ".5";
    }
    // Each entry breaks the form in its own way: no text, a word, a lone number, an odd number of
    // values, a trailing comma, an empty value, a value that is no number, falling counts, one
    // pair too many, and counts above 65535.
    const std::vector<std::string> no_curves = {
        "",          "hello",           "11.98", "12345",     "1,2,3", "100,5.0,", "100,,200,5.0",
        "0,0.0,5,x", "200,1.0,100,2.0", sixteen, "70000,1.0",
    };
    for (const std::string& reply : no_curves) {
        fill_all_rows();
        const Table before = table();
        const Points drawn = curve();
        answer(reply);
        press("ReadCurveButton");
        EXPECT_EQ(table(), before) << reply;
        EXPECT_EQ(curve(), drawn) << reply;
        EXPECT_EQ(led_colour(), kRed) << reply;
        EXPECT_EQ(status_text(), "Error!") << reply;
        // Each try's reply is shown as it came, then the failure.
        const std::string misfit = "Sensor --> PC:" + reply +
                                   "\n(no answer to GetCPs!: 1 to 15 pairs of counts and water "
                                   "content, counts ascending expected)\n";
        // The misfit appears twice because a reply that is no curve is asked for again, and the
        // same answer comes back. The line with the command is logged once for both tries.
        EXPECT_EQ(comm_log(), "Read Calibration Points:\n\nPC --> Sensor: GetCPs!\n" + misfit +
                                  misfit +
                                  "Sensor --> PC: Error!\n\nReading Calibration Points failed!")
            << reply;
    }
}

TEST_F(CurveTransferTest, ReadKeepsRedCellsAndLeavesTheirRowsOut) {
    // The water cell is red before the read. The read writes the new text but does not judge the
    // colour again, so row 2 shows 2500/20.5 and still gives no point.
    set_row(2, "", "", kWhite, kRed);
    answer("0,0.0,2500,20.5,5200,48.0");
    press("ReadCurveButton");
    EXPECT_EQ(table()[1], (RowTexts{"2500", "20.5"}));
    EXPECT_EQ(colour(2, 2), kRed);
    EXPECT_EQ(colour(1, 2), kWhite);
    EXPECT_EQ(curve(), (Points{{0, 0}, {5200, 48}}));
    EXPECT_EQ(x_inputs(), std::make_pair(0.0, 5200.0));
}

TEST_F(CurveTransferTest, FailedReadLeavesTableAndGraphAsTheyWere) {
    set_row(1, "812", "3.5");
    set_row(2, "2500", "20.5");
    // Typing commits and so draws the curve; set_row alone puts texts in the cells without
    // drawing. These two cells bring rows 1 and 2 into the graph as well, which gives the three
    // points and the range 812 to 5200 that must survive the failure.
    type_cell(1, 3, "5200");
    type_cell(2, 3, "48.0");
    const Table before = table();
    const Points drawn = curve();
    ASSERT_EQ(drawn.size(), 3u);
    // What an earlier exchange left in the shared buffer is no curve.
    std::strcpy(reply_buffer, "1,1,2,2,3,3");
    answer(std::nullopt);

    press("ReadCurveButton");
    EXPECT_EQ(table(), before);
    EXPECT_EQ(curve(), drawn);
    EXPECT_EQ(x_inputs(), std::make_pair(812.0, 5200.0));
    EXPECT_EQ(led_colour(), kRed);
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(comm_log(),
              "Read Calibration Points:\n\nPC --> Sensor: GetCPs!\n(no reply)\n\nReading "
              "Calibration Points failed!");
    // Two commands show that silence, too, is followed by one more try before the read gives up.
    EXPECT_EQ(zeta_commands(), (std::vector<std::string>{"GetCPs!", "GetCPs!"}));
}

TEST_F(CurveTransferTest, ReadUsesTheSecondTryAndShowsItOnce) {
    int calls = 0;
    // The counter is captured by reference, so it lasts from one call to the next: the first try
    // meets silence, the second gets the curve. The log must then hold no "(no reply)" line.
    answer_zeta([&calls](const std::string&) -> std::optional<std::string> {
        if (++calls == 1) return std::nullopt;
        return "0,0.0,2500,20.5";
    });
    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(comm_log(),
              "Read Calibration Points:\n\nPC --> Sensor: GetCPs!\nSensor --> PC: "
              "0,0.0,2500,20.5\n\n\n\nControl Points successfully read!");
    EXPECT_EQ(table()[1], (RowTexts{"2500", "20.5"}));
}

TEST_F(CurveTransferTest, EachReadUsesThePortComPortSelectorShowsAtItsStart) {
    // The environment variable is what makes number 4 a usable port here; 5 is cleared in case the
    // surroundings define it.
    setenv("SOLVANTI_COM4", "calibration-test-line", 1);
    unsetenv("SOLVANTI_COM5");
    answer("1,2");
    set_value(MainPanel, ComPortSelector, 4);
    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_EQ(current_com_port, 4);
    set_value(MainPanel, ComPortSelector, 5);  // a number that stands for no device
    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(current_com_port, 5);
    // Still one command after two reads: the second failed before anything was sent.
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"GetCPs!"});
    // The environment belongs to the whole process, so the variable would otherwise stay set for
    // later tests.
    unsetenv("SOLVANTI_COM4");
}

// ---- programming: "SetCPs!" --------------------------------------------------------

TEST_F(CurveTransferTest, ProgramSendsTheValidPointsAndTakesAnEcho) {
    set_row(1, "0", "0.0");
    set_row(2, "2500", "20.5");
    set_row(3, "5200", "48.0");
    answer_zeta([](const std::string& command) -> std::optional<std::string> { return command; });
    press("ProgramCurveButton");
    const std::string command = "SetCPs!0,0.0,2500,20.5,5200,48.0";
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{command});
    EXPECT_EQ(comm_log(), "Program Control Points:\n\nPC --> Sensor: " + command +
                              "\nSensor --> PC: " + command +
                              "\n\n\n\nControl Points successfully programmed!");
    EXPECT_EQ(led_colour(), kGreen);
    EXPECT_EQ(status_text(), "OK!");
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(table(), table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}}));
}

TEST_F(CurveTransferTest, ProgramJudgesTheReply) {
    const std::string command = "SetCPs!100,5.0,200,7.5";
    const std::string sent_lines = "Program Control Points:\n\nPC --> Sensor: " + command + "\n";
    struct Case {
        std::optional<std::string> reply;
        std::string log_tail;
        bool ok;
    };
    // Four kinds of reply confirm: the whole command, its name in other letter case, the values
    // alone, and the same numbers written differently (5 for 5.0, 7.50 for 7.5). A fragment such
    // as "100,5.0" does occur in the command but must not count.
    const std::vector<Case> cases = {
        {command, command + "\n\n\n\nControl Points successfully programmed!", true},
        {"SETCPS!", "SETCPS!\n\n\n\nControl Points successfully programmed!", true},
        {"100,5.0,200,7.5", "100,5.0,200,7.5\n\n\n\nControl Points successfully programmed!", true},
        {"100,5,200,7.50", "100,5,200,7.50\n\n\n\nControl Points successfully programmed!", true},
        {"ERROR", "\n\nProgramming Control Points failed!", false},
        // Parts of the command are no confirmation.
        {"0", "\n\nProgramming Control Points failed!", false},
        {",", "\n\nProgramming Control Points failed!", false},
        {"5", "\n\nProgramming Control Points failed!", false},
        {"100,5.0", "\n\nProgramming Control Points failed!", false},
        {"", "\n\nProgramming Control Points failed!", false},
        // Silence is the tool's own finding, not the sensor's word.
        {std::nullopt, "(no reply)\n\nProgramming Control Points failed!", false},
    };
    for (const Case& c : cases) {
        set_row(1, "100", "5.0");
        set_row(2, "200", "7.5");
        answer(c.reply);
        press("ProgramCurveButton");
        const std::string name = c.reply.value_or("(silence)");
        // A refused reply leaves its prefix in the log but not its text: "ERROR" gives "Sensor -->
        // PC: " followed directly by the failure message. Silence has no prefix, just "(no
        // reply)".
        EXPECT_EQ(comm_log(), sent_lines + (c.reply ? "Sensor --> PC: " : "") + c.log_tail) << name;
        EXPECT_EQ(led_colour(), c.ok ? kGreen : kRed) << name;
        EXPECT_EQ(status_text(), c.ok ? "OK!" : "Error!") << name;
    }
    EXPECT_TRUE(popups.empty());
}

TEST_F(CurveTransferTest, ProgramRefusesFallingCountsBeforeSending) {
    struct Case {
        std::vector<RowTexts> rows;
        std::string command;  // "" when refused
    };
    // Equal neighbours pass, as 100, 100, 200 shows; only a step down is refused. The last case
    // shows that ".5" and "5." are sent as they stand.
    const std::vector<Case> cases = {
        {{{"100", "1"}, {"100", "2"}, {"200", "3"}}, "SetCPs!100,1,100,2,200,3"},
        {{{"200", "1"}, {"100", "2"}}, ""},
        {{{"100", ".5"}, {"200", "5."}}, "SetCPs!100,.5,200,5."},
    };
    for (const Case& c : cases) {
        // Starts every case from a fresh page. It must come before the rows and the reply function
        // are set, and without it the commands and pop-ups of the previous case would still be
        // counted.
        SetUp();
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            set_row(static_cast<int>(i) + 1, c.rows[i].counts, c.rows[i].water);
        }
        answer_zeta(
            [](const std::string& command) -> std::optional<std::string> { return command; });
        press("ProgramCurveButton");
        if (!c.command.empty()) {
            EXPECT_EQ(zeta_commands(), std::vector<std::string>{c.command});
            EXPECT_EQ(status_text(), "OK!");
            EXPECT_TRUE(popups.empty());
            continue;
        }
        EXPECT_TRUE(zeta_commands().empty());
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "Error");
        EXPECT_EQ(popups[0].message,
                  "Counts in left table column must be sorted in ascending order!");
        EXPECT_EQ(comm_log(),
                  "Program Control Points:\n\nError: Counts in left table column must be sorted in "
                  "ascending order!\nCalibration curve is not programmed!");
        EXPECT_EQ(led_colour(), kRed);
        EXPECT_EQ(status_text(), "Error!");
    }
}

// Counts above 16 bits can be typed, and a file can bring any text: nothing is sent, and the
// pop-up and the log name the first row the sensor would refuse.
TEST_F(CurveTransferTest, ProgramRefusesValuesTheSensorDoesNotTake) {
    // One case for each limit: counts above 65535, a comma in the water content, and three
    // decimals. A typed comma would have become a point, so "12,5" has to be put in the cell
    // directly.
    const std::vector<RowTexts> cases = {{"70000", "20.5"}, {"300", "12,5"}, {"300", "1.234"}};
    for (const RowTexts& c : cases) {
        SetUp();
        // Row 1 is valid and row 2 stays empty, so the message must give the table's own row
        // number, 3, and not the position among the filled rows.
        set_row(1, "100", "1");
        set_row(3, c.counts, c.water);
        answer_zeta(
            [](const std::string& command) -> std::optional<std::string> { return command; });
        press("ProgramCurveButton");
        const std::string message = "Table row 3 (" + c.counts + " / " + c.water +
                                    ") holds a value the sensor does not take! Counts must be 0 "
                                    "to 65535, the water content 0 to 655.35 with at most two "
                                    "decimals!";
        // The valid row 1 is not sent either: one refused value stops the whole curve, unlike a
        // red or incomplete row, which is merely left out.
        EXPECT_TRUE(zeta_commands().empty()) << c.counts;
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "Error");
        EXPECT_EQ(popups[0].message, message);
        EXPECT_EQ(comm_log(), "Program Control Points:\n\nError: " + message +
                                  "\nCalibration curve is not programmed!");
        EXPECT_EQ(status_text(), "Error!");
    }
}

TEST_F(CurveTransferTest, ProgramShowsRowProblemsInOrderAndSendsTheRest) {
    set_row(1, "100", "1");
    set_row(2, "150", "1.2.3", kWhite, kRed);  // red water content beside white counts
    set_row(3, "200", "");
    set_row(5, "", "5");
    set_row(6, "0300", "12.50");  // sent as the cell holds it
    answer_zeta([](const std::string& command) -> std::optional<std::string> { return command; });
    press("ProgramCurveButton");
    const std::string missing =
        "Found table row with missing parameter! Each table row must contain two parameters! "
        "Incomplete row is skipped and not programmed!";
    // Rows 3 and 5 each bring an error, while the empty row 4 brings none. The warning about red
    // cells comes once and last, although the red cell is in row 2, above both.
    ASSERT_EQ(popups.size(), 3u);
    EXPECT_EQ(popups[0].title, "Error");
    EXPECT_EQ(popups[0].message, missing);
    EXPECT_EQ(popups[1].title, "Error");
    EXPECT_EQ(popups[1].message, missing);
    EXPECT_EQ(popups[2].title, "Warning");
    EXPECT_EQ(popups[2].message,
              "There are invalid table cells maked in red! These cells will be excluded from "
              "programming!");
    // The leading zero of 0300 and the last zero of 12.50 survive, so the command is built from
    // the cell texts and not from parsed numbers.
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"SetCPs!100,1,0300,12.50"});
    EXPECT_EQ(status_text(), "OK!");
}

TEST_F(CurveTransferTest, ProgramWithoutPointsEndsRed) {
    struct Case {
        std::vector<RowTexts> rows;
        std::vector<std::string> titles;
    };
    // An empty table gives just the final error. A lone incomplete row is reported first, and then
    // the final error follows because no point is left.
    const std::vector<Case> cases = {
        {{}, {"Error"}},
        {{{"812", ""}}, {"Error", "Error"}},
    };
    for (const Case& c : cases) {
        SetUp();
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            set_row(static_cast<int>(i) + 1, c.rows[i].counts, c.rows[i].water);
        }
        press("ProgramCurveButton");
        ASSERT_EQ(popups.size(), c.titles.size());
        EXPECT_EQ(popups.back().title, "Error");
        EXPECT_EQ(popups.back().message,
                  "There are no valid points entered in the calibration curve table!");
        if (c.titles.size() == 2) {
            EXPECT_EQ(popups[0].message.rfind("Found table row with missing parameter!", 0), 0u);
        }
        EXPECT_TRUE(zeta_commands().empty());
        // The log stops after its heading: this failure is told by the pop-up and the status
        // alone.
        EXPECT_EQ(comm_log(), "Program Control Points:\n\n");
        EXPECT_EQ(led_colour(), kRed);
        EXPECT_EQ(status_text(), "Error!");
    }
}

TEST_F(CurveTransferTest, ProgramRefusesTextsLongerThanNineCharacters) {
    set_row(1, "1234567890", "5.0");  // e.g. from a file
    set_row(2, "812", "3.5");
    answer_zeta([](const std::string& command) -> std::optional<std::string> { return command; });
    press("ProgramCurveButton");
    // Ten characters make the row an invalid one, which is warned about and skipped. It is not
    // treated as a value out of the sensor's range, which would have stopped row 2 as well.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Warning");
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"SetCPs!812,3.5"});
}

// Every pop-up is answered before the exchange, with the link free: a logger tick can run
// while the user reads it.
TEST_F(CurveTransferTest, ProgramPopupsWaitWithoutTheLink) {
    set_row(1, "100", "1");
    // The incomplete row is there to raise exactly one pop-up, while row 1 leaves something to
    // send afterwards.
    set_row(2, "200", "");
    answer_zeta([](const std::string& command) -> std::optional<std::string> { return command; });
    struct Seen {
        bool link_free;
        std::size_t commands_sent;
    };
    std::vector<Seen> seen;
    PopupResponder responder;
    responder.message = [&](const std::string&, const std::string&) {
        bool free = false;
        // The attempt is made on a second thread because a competitor for the link, such as the
        // logger, is what it stands for. That thread also gives the link back at once, or the
        // exchange after the pop-up could not take it.
        std::thread other([&free] {
            free = solvanti::link::try_lock_link();
            if (free) solvanti::link::unlock_link();
        });
        // Joining first makes the result final before it is read, and keeps the captured variable
        // alive while the thread uses it.
        other.join();
        seen.push_back({free, zeta_commands().size()});
    };
    SetPopupResponder(&responder);
    press("ProgramCurveButton");
    // The responder is a local object, so it has to be unregistered before the test returns and
    // destroys it.
    SetPopupResponder(nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].link_free);
    // No command had gone out when the pop-up appeared, so the user's answer comes before the
    // exchange.
    EXPECT_EQ(seen[0].commands_sent, 0u);
    EXPECT_EQ(zeta_commands(), std::vector<std::string>{"SetCPs!100,1"});
    EXPECT_FALSE(solvanti::link::link_locked_by_this_thread());
}

TEST_F(CurveTransferTest, BusyStatusShowsWhileTheSensorIsAsked) {
    // Led and status are recorded inside the reply function, the moment when the sensor is being
    // asked. After press returns, they already show the result.
    std::vector<std::pair<int, std::string>> during;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        during.emplace_back(led_colour(), status_text());
        // The programming is confirmed by its echo; the read gets a curve.
        return command == "GetCPs!" ? std::string("1,2") : command;
    });
    set_row(1, "1", "2");
    press("ProgramCurveButton");
    press("ReadCurveButton");
    // One entry for each button: both replies are accepted at the first try, so there is no second
    // call.
    ASSERT_EQ(during.size(), 2u);
    for (const auto& [led, text] : during) {
        EXPECT_EQ(led, 0xFFFF00);
        EXPECT_EQ(text, kBusy);
    }
}

}  // namespace
