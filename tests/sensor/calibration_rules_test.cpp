// The calibration rules on plain texts: number reading, the row check, the "GetCPs!" reply, the
// "SetCPs!" command with its pop-ups and reply rule, the file lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "calibration/calibration_row_cases.h"
#include "calibration/row_check_cases.h"
#include "sensor/calibration_commands.h"
#include "sensor/calibration_file_format.h"
#include "sensor/calibration_points.h"
#include "sensor/curve_echo.h"

namespace {

using namespace solvanti::calibration;
using calibtest::row;
using calibtest::rows15;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Both readers skip leading blanks, take a sign and stop at the first character that does not fit,
// so "12a" gives 12. Text without a number gives 0 and not an error, so a caller cannot tell "abc"
// from "0" by the result.
TEST(ReadNumbers, AsPercentDAndPercentFReadThem) {
    // Counts beyond the range of int stop at its ends. The lowest int is written as -2147483647 -
    // 1 because 2147483648 does not fit an int before the minus is applied.
    const std::vector<std::pair<std::string, int>> counts = {{"812", 812},
                                                             {"0012", 12},
                                                             {"-7", -7},
                                                             {"+5", 5},
                                                             {"12a", 12},
                                                             {"  42", 42},
                                                             {"", 0},
                                                             {"abc", 0},
                                                             {"-", 0},
                                                             {"1.9", 1},
                                                             {"99999999999", 2147483647},
                                                             {"-99999999999", -2147483647 - 1}};
    for (const auto& [text, value] : counts) EXPECT_EQ(read_counts(text), value) << text;

    // A decimal comma ends the number, so "12,5" reads as 12, whereas check_row turns the comma
    // into a point. Exponents are read, hence 100 for "1e2".
    const std::vector<std::pair<std::string, float>> water = {
        {"20.5", 20.5f}, {"0.0", 0.0f},  {"-3", -3.0f}, {"+2.5", 2.5f},
        {"12,5", 12.0f}, {".5", 0.5f},   {".", 0.0f},   {"", 0.0f},
        {"1e2", 100.0f}, {"7abc", 7.0f}, {"--1", 0.0f}};
    for (const auto& [text, value] : water) EXPECT_FLOAT_EQ(read_water(text), value) << text;
    // Too large for a float gives infinity, so code that compares the result with a limit must
    // expect it.
    EXPECT_TRUE(std::isinf(read_water("1e999")));
}

TEST(ReadNumbers, CutsAtCharactersNotBytes) {
    EXPECT_EQ(first_chars("123456", 5), "12345");
    // A text shorter than the limit comes back whole, without padding.
    EXPECT_EQ(first_chars("12", 5), "12");
    // "ä" is two bytes: five characters keep it whole.
    EXPECT_EQ(first_chars("1\xc3\xa4"
                          "2345",
                          5),
              "1\xc3\xa4"
              "234");
    // Three characters in four bytes. The literal is split after \xa4 because a hex escape would
    // otherwise take the digit that follows as part of itself.
    EXPECT_EQ(text_length("1\xc3\xa4"
                          "2"),
              3u);
}

// Puts a typed text into one column and leaves the other empty, so a case tests one cell's rule by
// itself. Column 1 is the counts, otherwise the text goes to the water content.
TEST(RowCheck, TypedTextsAreCutCorrectedAndJudged) {
    for (const caltest::TypedCase& c : caltest::typed_cases()) {
        const RowCheckResult r = c.column == 1 ? check_row(c.typed, "") : check_row("", c.typed);
        EXPECT_EQ(c.column == 1 ? r.counts : r.water, c.shown) << c.typed;
        EXPECT_EQ(c.column == 1 ? r.counts_colour : r.water_colour, c.colour) << c.typed;
        // The other, empty cell is valid and stays empty.
        EXPECT_EQ(c.column == 1 ? r.water : r.counts, "") << c.typed;
        // An empty cell must not turn red, or the blank rows of a table would be marked as
        // invalid.
        EXPECT_EQ(c.column == 1 ? r.water_colour : r.counts_colour, kValidCell) << c.typed;
    }
}

TEST(RowCheck, BothCellsAreHandledTogether) {
    // The comma typed in the water content is rewritten as a point and the cell stays valid.
    const RowCheckResult r = check_row("2500", "20,5");
    EXPECT_EQ(r.counts, "2500");
    EXPECT_EQ(r.water, "20.5");
    EXPECT_EQ(r.counts_colour, kValidCell);
    EXPECT_EQ(r.water_colour, kValidCell);
    // Correcting a text does not make it valid: "-1x" becomes "0" and "200a" becomes "100.0", yet
    // both cells keep the invalid colour, so the user sees that the value is not the one typed.
    const RowCheckResult bad = check_row("-1x", "200a");
    EXPECT_EQ(bad.counts, "0");
    EXPECT_EQ(bad.water, "100.0");
    EXPECT_EQ(bad.counts_colour, kInvalidCell);
    EXPECT_EQ(bad.water_colour, kInvalidCell);
}

// The reply is a flat list separated by commas, read two items at a time as counts and water.
TEST(CpsReply, SplitIntoPairsForTheRows) {
    Pairs sixteen;
    std::string sixteen_text;
    // Builds sixteen pairs and the matching reply, "100,1.0,200,2.0" and so on. One pair more than
    // the table has rows shows that the sixteenth is dropped.
    for (int i = 1; i <= 16; ++i) {
        sixteen.emplace_back(std::to_string(i * 100), std::to_string(i) + ".0");
        sixteen_text +=
            (i > 1 ? "," : "") + std::to_string(i * 100) + "," + std::to_string(i) + ".0";
    }
    const Pairs fifteen(sixteen.begin(), sixteen.begin() + 15);
    // A last count without its water is dropped, so "100,5.0,200" gives one pair. An empty item
    // between commas is kept, so "," is one pair of empty texts, while "" gives none. In
    // "100,5.0,," the second comma completes an empty second pair, which a single closing comma
    // does not.
    const std::vector<std::pair<std::string, Pairs>> cases = {
        {"0,0.0,2500,20.5,5200,48.0", {{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}}},
        {"100,5.0,200", {{"100", "5.0"}}},
        {"100,,200,5.0", {{"100", ""}, {"200", "5.0"}}},
        {"100,5.0,", {{"100", "5.0"}}},
        {"100,5.0,,", {{"100", "5.0"}, {"", ""}}},
        {"12345", {}},
        {"", {}},
        {",", {{"", ""}}},
        {"abc,12,5", {{"abc", "12"}}},  // not validated: texts as they come
        {sixteen_text, fifteen},
        {std::string(25, '7') + ",1", {{std::string(19, '7'), "1"}}},  // kept to 19
    };
    for (const auto& [reply, pairs] : cases) EXPECT_EQ(parse_cps_reply(reply), pairs) << reply;
}

// Comes once per incomplete row. These four texts are compared character for character, so a
// change of wording in the plan has to be made here too.
const std::string kMissing =
    "Error: Found table row with missing parameter! Each table row must contain two parameters! "
    "Incomplete row is skipped and not programmed!";
// Comes once for the whole table, however many cells are red, and does not stop the command from
// being sent.
const std::string kInvalid =
    "Warning: There are invalid table cells maked in red! These cells will be excluded from "
    "programming!";
// Goes with the verdict kNoPoints, after the pop-ups that say why rows were left out.
const std::string kNoPoints =
    "Error: There are no valid points entered in the calibration curve table!";
// Goes with the verdict kOutOfOrder.
const std::string kNotAscending =
    "Error: Counts in left table column must be sorted in ascending order!";

// "title: message" of every pop-up, in order.
std::vector<std::string> popups_of(const ProgramPlan& plan) {
    // With title and message joined in one string, comparing two lists checks the wording, the
    // number and the order of the pop-ups at once.
    std::vector<std::string> shown;
    for (const PopupText& p : plan.popups) shown.push_back(p.title + ": " + p.message);
    return shown;
}

TEST(ProgramPlan, CommandHoldsTheValidPointsAsTheCellsHoldThem) {
    // The rows left empty below the three points add nothing to the command and bring no pop-up.
    const ProgramPlan plan =
        plan_programming(rows15({row("0", "0.0"), row("2500", "20.5"), row("5200", "48.0")}));
    EXPECT_EQ(plan.command, "SetCPs!0,0.0,2500,20.5,5200,48.0");
    EXPECT_TRUE(plan.popups.empty());
    EXPECT_EQ(plan.verdict, ProgramVerdict::kSend);

    // The numbers are judged but the cells' own texts are sent: "0012" keeps its zeros and "12.50"
    // its last digit.
    const ProgramPlan verbatim = plan_programming(rows15({row("0012", "12.50")}));
    EXPECT_EQ(verbatim.command, "SetCPs!0012,12.50");
    EXPECT_EQ(verbatim.verdict, ProgramVerdict::kSend);
}

// Texts from a file or typed counts above 16 bits: the sensor would refuse the command, so
// nothing is sent, and the pop-up names the first such row of the table.
TEST(ProgramPlan, ValuesTheSensorDoesNotTakeAreRefusedBeforeSending) {
    struct Case {
        const char* counts;
        const char* water;
        bool sent;
    };
    // The cases sit on both sides of the limits: 65535 and 65536, 655.35 and 655.36. The form
    // counts as well as the value: "5." and ".25" pass, but a lone point, a sign, a leading blank,
    // a comma or a third decimal does not. The check is thus stricter than read_counts, which
    // takes "+5" as 5 and "abc" as 0.
    const std::vector<Case> cases = {
        {"65535", "655.35", true}, {"0", "0", true},       {"00065535", "5.", true},
        {"0", ".25", true},        {"65536", "1", false},  {"70000", "1", false},
        {"99999", "1", false},     {"-5", "1", false},     {"+5", "1", false},
        {"abc", "1", false},       {"5", "655.36", false}, {"5", "700", false},
        {"5", "1.234", false},     {"5", "12,5", false},   {"5", ".", false},
        {"5", "1.2.3", false},     {" 5", "1", false},     {"5", "-0.5", false},
    };
    for (const Case& c : cases) {
        // The case goes into row 2 below a count of 0. Equal counts are allowed, so even the case
        // with "0" does not break the order rule, and a refusal can come only from the values.
        const ProgramPlan plan =
            plan_programming(rows15({row("0", "0.0"), row(c.counts, c.water)}));
        EXPECT_EQ(plan.verdict == ProgramVerdict::kSend, c.sent) << c.counts << " / " << c.water;
        if (c.sent) continue;
        EXPECT_EQ(plan.verdict, ProgramVerdict::kOutOfRange);
        // The refusal is the last pop-up. It counts rows from 1 and quotes both cells as they
        // stand, so the user can find the row.
        EXPECT_EQ(popups_of(plan).back(),
                  std::string("Error: Table row 2 (") + c.counts + " / " + c.water +
                      ") holds a value the sensor does not take! Counts must be 0 to 65535, the "
                      "water content 0 to 655.35 with at most two decimals!");
    }
    // Out of range wins over out of order: the one pop-up names what to mend first.
    const ProgramPlan both =
        plan_programming(rows15({row("500", "1"), row("100", "2"), row("70000", "3")}));
    // 100 after 500 breaks the order and 70000 the range, and the range is what gets reported,
    // although its row comes later in the table.
    EXPECT_EQ(both.verdict, ProgramVerdict::kOutOfRange);
    EXPECT_EQ(both.popups.size(), 1u);
}

TEST(ProgramPlan, OrderRuleAllowsEqualCountsAndRefusesFallingOnes) {
    struct Case {
        std::vector<CalibrationRow> rows;
        ProgramVerdict verdict;
    };
    // Order is checked among the points that will be sent. The 150 in a red or incomplete row is
    // left out, so 300 is compared with 200. Counts compare as numbers: "0012" is 12 and stands
    // above 11, although as text it would sort first.
    const std::vector<Case> cases = {
        {{row("100", "1"), row("100", "2"), row("200", "3")}, ProgramVerdict::kSend},
        {{row("200", "1"), row("100", "2")}, ProgramVerdict::kOutOfOrder},
        {{row("200", "1"), row("150", "2", kInvalidCell), row("300", "3")}, ProgramVerdict::kSend},
        {{row("200", "1"), row("150", ""), row("300", "3")}, ProgramVerdict::kSend},
        {{row("0012", "1"), row("11", "2")}, ProgramVerdict::kOutOfOrder},  // as numbers
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The cases have no names, so the message gives the position in the list.
        EXPECT_EQ(plan_programming(rows15(cases[i].rows)).verdict, cases[i].verdict)
            << "case " << i;
    }
    // A falling table brings the refusal and no other pop-up.
    const ProgramPlan refused = plan_programming(rows15({row("200", "1"), row("100", "2")}));
    EXPECT_EQ(popups_of(refused), std::vector<std::string>{kNotAscending});
}

TEST(ProgramPlan, PopupsComeInRowOrderThenWarningThenRefusal) {
    // Rows 1 and 6 are good. Row 2 has a red water cell, rows 3 and 5 lack one text, and row 4 is
    // empty and passed over in silence. That makes two pop-ups for missing texts and then one
    // warning for the red cell, even though the red row stands above both incomplete ones.
    const ProgramPlan plan = plan_programming(rows15({
        row("100", "1"),
        row("150", "2", kValidCell, kInvalidCell),
        row("200", ""),
        row("", ""),
        row("", "5"),
        row("300", "3"),
    }));
    EXPECT_EQ(plan.command, "SetCPs!100,1,300,3");
    // Pop-ups alone do not stop the sending; the two good points still go out.
    EXPECT_EQ(plan.verdict, ProgramVerdict::kSend);
    EXPECT_EQ(popups_of(plan), (std::vector<std::string>{kMissing, kMissing, kInvalid}));

    // The only row is incomplete, so the pop-up about it comes first and the refusal follows, as
    // no point is left.
    const ProgramPlan lone_counts = plan_programming(rows15({row("812", "")}));
    EXPECT_EQ(lone_counts.verdict, ProgramVerdict::kNoPoints);
    EXPECT_EQ(popups_of(lone_counts), (std::vector<std::string>{kMissing, kNoPoints}));

    // An emptied row whose cell is still red counts as invalid.
    const ProgramPlan red_empty =
        plan_programming(rows15({row("100", "1"), row("", "", kValidCell, kInvalidCell)}));
    // The red cell wins over the empty texts: the row brings the warning about invalid cells, not
    // silence and not the one about missing texts.
    EXPECT_EQ(popups_of(red_empty), std::vector<std::string>{kInvalid});
    // A table without texts brings the refusal alone, with no pop-up about incomplete rows.
    const ProgramPlan empty = plan_programming(rows15({}));
    EXPECT_EQ(empty.verdict, ProgramVerdict::kNoPoints);
    EXPECT_EQ(popups_of(empty), std::vector<std::string>{kNoPoints});
}

TEST(ProgramPlan, TextsLongerThanNineCharactersAreRefusedNotCut) {
    // Nine characters still pass, leading zeros included. The second row's counts and the third
    // row's water have ten, so both rows are left out as red cells would be, with one warning for
    // the two. Their counts are also far above 65535, yet the verdict stays kSend: the length is
    // judged first, and a row left out is not checked for its range.
    const ProgramPlan plan = plan_programming(rows15(
        {row("000012345", "20.5"), row("1234567890", "30"), row("200000000", "12345.6789")}));
    EXPECT_EQ(plan.command, "SetCPs!000012345,20.5");
    EXPECT_EQ(plan.verdict, ProgramVerdict::kSend);
    EXPECT_EQ(popups_of(plan), std::vector<std::string>{kInvalid});
}

// The whole command, its point list or a bare "SetCPs!" confirm; a part of the command does not.
TEST(CurveEcho, TheCommandItsListOrABareAcknowledgementConfirm) {
    const std::string command = "SetCPs!0,0.0,2500,20.5";
    // Letter case in the command word does not matter, and numbers are compared by value, so
    // "000,.0,02500,20.5" confirms. The list must be complete and nothing may follow it: a closing
    // comma, a blank in front or a line end makes the reply fail, so the line end has to be taken
    // off before the comparison.
    const std::vector<std::pair<std::string, bool>> cases = {
        {command, true},
        {"SETCPS!0,0.0,2500,20.5", true},
        {"SETCPS!", true},
        {"setcps!", true},
        {"0,0.0,2500,20.5", true},
        {"0,0,2500,20.50", true},  // the same numbers
        {"000,.0,02500,20.5", true},
        {"setcps!0,0.0", false},  // a part of the list
        {"0", false},
        {",", false},
        {"5", false},
        {"2500", false},
        {"0,0.0,2500", false},
        {"0,0.0,2500,20.5,", false},
        {"0,0.0,2500,20.6", false},
        {"0,0.0,2500,205", false},
        {"SetCPs", false},
        {"SetCPs!!", false},
        {"ERROR", false},
        {"", false},
        {command + "x", false},
        {" " + command, false},
        {command + "\r\n", false},
    };
    for (const auto& [reply, ok] : cases) {
        // The reply is quoted in the message, so that an empty one or one with blanks can be
        // recognised.
        EXPECT_EQ(solvanti::sensor::curve_echo_confirms(command, reply), ok) << '"' << reply << '"';
    }
    // The table holds ".5", "5." and "100"; a sensor echoing the numbers in its own writing
    // confirms them.
    EXPECT_TRUE(solvanti::sensor::curve_echo_confirms("SetCPs!100,.5,200,5.,300,100",
                                                      "100,0.5,200,5.0,300,100.0"));
    // Comparing by value also holds when the reply repeats the command word before its list.
    EXPECT_TRUE(solvanti::sensor::curve_echo_confirms("SetCPs!100,.5", "SetCPs!100,0.50"));
    // A lost decimal point is a different number, 5 instead of 0.5, and must not pass as a
    // confirmation.
    EXPECT_FALSE(solvanti::sensor::curve_echo_confirms("SetCPs!100,.5", "100,5"));
}

TEST(CalibrationFileFormat, FifteenLinesWithCrLf) {
    // The third row has a text marked invalid and no water. It is written as it stands, and the
    // colour leaves no trace in the file.
    const std::string written = format_calibration_file(
        rows15({row("0", "0.0"), row("2500", "20.5"), row("12a", "", kInvalidCell)}));
    std::string expected = "Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:12a;\r\n";
    // Rows without texts are written too, label and semicolon included, so the file has fifteen
    // lines however few points there are.
    for (int i = 4; i <= 15; ++i) expected += "Line " + std::to_string(i) + ":;\r\n";
    EXPECT_EQ(written, expected);
}

TEST(CalibrationFileFormat, LinesSplitIntoCountsAndWater) {
    // The label ends at the first colon and the counts at the first semicolon after it; later ones
    // belong to the text, so ":1:2;3:4" gives "1:2" and "3:4". Blanks before a field are skipped
    // and the next blank or tab ends it, which drops "extra". A line without a colon gives two
    // empty fields, and a field longer than 99 characters is cut there.
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> cases = {
        {"Line 1:0;0.0", {"0", "0.0"}},
        {"Line 7:500;20.5", {"500", "20.5"}},  // the label is not read
        {"Line 1:;", {"", ""}},
        {"Line 1:100", {"100", ""}},
        {"Line 1:100;20.5 extra", {"100", "20.5"}},
        {"Line 1:100;20.5\tx", {"100", "20.5"}},
        {"no colon;5", {"", ""}},
        {"Line 1:;20.5", {"", "20.5"}},
        {":1:2;3:4", {"1:2", "3:4"}},
        {"Line 1: 100 ; 20.5", {"100", "20.5"}},
        {"Line 1:12,5;7;8", {"12,5", "7;8"}},
        {"Line 1:" + std::string(120, '9') + ";1", {std::string(99, '9'), "1"}},
        {"Line 1:1;" + std::string(120, '8'), {"1", std::string(99, '8')}},
    };
    for (const auto& [line, fields] : cases) {
        // The fields come back as plain texts without a check of their values: "12,5" is returned
        // as counts just as it stands in the line.
        const FileFields f = parse_calibration_line(line);
        EXPECT_EQ(f.counts, fields.first) << line;
        EXPECT_EQ(f.water, fields.second) << line;
    }
}

}  // namespace
