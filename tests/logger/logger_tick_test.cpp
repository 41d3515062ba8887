// The tick against the real window: what each row shows, the line it becomes in the file, the
// timer's interval taken from the input, the port, and a file that stops taking lines.
#include <gmock/gmock.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "line_probe.h"
#include "link/link_state.h"
#include "logger_fixture.h"
#include "panel/chart.h"
#include "platform/serial_backend.h"

namespace logger_test {
namespace {

namespace fs = std::filesystem;

struct TickCase {
    const char* name;
    Replies replies;
    LocalDateTime now;
    std::vector<std::string> cells;  // columns 1..6 of a row (index left out: "i")
    std::string line_after_index;    // the file line after its index
};

const std::string kLong150 = std::string(120, '7') + "." + std::string(29, '5');
const std::string kLongCounts = std::string(147, '0') + "812";
const std::string kLongWithEarlyPoint = "2." + std::string(148, '9');

const TickCase kTickCases[] = {
    {"ReadingsOfTheManual",
     {},
     kMarch5th,
     {"05.03.2017", "14:02:07", "812", "23.45", "21.5"},
     ";05.03.2017;14:02:07;812;23,45;21,5"},
    // A reply that cannot be its command's answer (a late answer to another) is a failed
    // reading: it reaches neither the table nor the file.
    {"NoAnswersAreErrors",
     {"1.5", "1.234.5", "21"},
     {2018, 1, 7, 0, 5, 9},
     {"07.01.2018", "00:05:09", "Error", "Error", "21"},
     ";07.01.2018;00:05:09;Error;Error;21"},
    // Numbers are taken as they came, blanks and signs included; only the point turns.
    {"BlanksAndSignsPassUnchanged",
     {" 812", "+23.450", "-3.25"},
     kMarch5th,
     {"05.03.2017", "14:02:07", " 812", "+23.450", "-3.25"},
     ";05.03.2017;14:02:07; 812;+23,450;-3,25"},
    {"SilentSensor",
     {std::nullopt, std::nullopt, std::nullopt},
     kMarch5th,
     {"05.03.2017", "14:02:07", "Error", "Error", "Error"},
     ";05.03.2017;14:02:07;Error;Error;Error"},
    // A failed reading does not stop the next one, once the sensor has answered.
    {"TheWaterContentFails",
     {"812", std::nullopt, "21.5"},
     kMarch5th,
     {"05.03.2017", "14:02:07", "812", "Error", "21.5"},
     ";05.03.2017;14:02:07;812;Error;21,5"},
    // No byte for the counts: the other two are not asked for, and fail as they would have.
    {"SilentCountsEndTheTick",
     {std::nullopt, "23.45", "21.5"},
     kMarch5th,
     {"05.03.2017", "14:02:07", "Error", "Error", "Error"},
     ";05.03.2017;14:02:07;Error;Error;Error"},
    // The table keeps a long reply whole; its file field is cut to 99 characters, and a point
    // beyond the cut is not in the field to be turned.
    {"LongRepliesCutInTheFileOnly",
     {kLongCounts, kLong150, kLongWithEarlyPoint},
     kMarch5th,
     {"05.03.2017", "14:02:07", kLongCounts, kLong150, kLongWithEarlyPoint},
     ";05.03.2017;14:02:07;" + kLongCounts.substr(0, 99) + ";" + kLong150.substr(0, 99) + ";2," +
         std::string(97, '9')},
};

void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class LoggerTick : public LoggerHarness, public ::testing::WithParamInterface<TickCase> {};

TEST_P(LoggerTick, RowShowsRepliesAndFileLineFollowsTheRules) {
    const TickCase& c = GetParam();
    answer(c.replies);
    SetLocalTimeSource([now = c.now] { return now; });
    const fs::path path = dir / "tick.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    const int logged = log_rows(2);

    for (int index = 1; index <= logged; ++index) {
        std::vector<std::string> expected{std::to_string(index)};
        expected.insert(expected.end(), c.cells.begin(), c.cells.end());
        ASSERT_EQ(row(index), expected) << "row " << index;
    }
    for (int column = 1; column <= 6; ++column) {
        int justify = -1;
        ASSERT_EQ(GetTableCellAttribute(MeasurementPage, LoggerTable, MakePoint(column, logged),
                                        ATTR_CELL_JUSTIFY, justify),
                  0);
        EXPECT_EQ(justify, VAL_CENTER_CENTER_JUSTIFIED) << "column " << column;
    }
    EXPECT_EQ(read_bytes(path), kHeaderBlock + data_lines(1, logged, c.line_after_index));

    // Each reading is one framed exchange, with its second try only after a failure (no reply,
    // or one that is no answer to the command); silence for the counts ends the tick there.
    std::vector<std::string> first_tick;
    std::size_t column = 2;
    for (const char* command : {"GetCounts!", "GetWaterContent!", "GetTemperature!"}) {
        first_tick.push_back(command);
        if (c.cells[column++] == "Error") first_tick.push_back(command);
        if (!c.replies.counts) break;
    }
    const std::vector<std::string> sent = zeta_commands();
    ASSERT_GE(sent.size(), first_tick.size());
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + first_tick.size()), first_tick);
    EXPECT_TRUE(popups.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, LoggerTick, ::testing::ValuesIn(kTickCases),
                         [](const auto& info) { return std::string(info.param.name); });

using LoggerTiming = LoggerHarness;

// Seconds of the day of a "%02d:%02d:%02d" cell.
int seconds_of(const std::string& time) {
    return std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
           std::stoi(time.substr(6, 2));
}

TEST_F(LoggerTiming, IntervalChangeTakesEffectWithTheTickAfterIt) {
    // The time stamps follow virtual time, so the rows' spacing is the timer's.
    SetLocalTimeSource([this] {
        const long s = std::lround(clock().now_s());
        return LocalDateTime{2017,
                             3,
                             5,
                             static_cast<int>(s / 3600 % 24),
                             static_cast<int>(s / 60 % 60),
                             static_cast<int>(s % 60)};
    });
    set_value(MeasurementPage, LogIntervalInput, 10.0);
    press_start_stop();
    ASSERT_TRUE(run_until_rows(3));
    // The ticks wait for this thread to carry out their table calls: none runs meanwhile.
    const int changed_after = rows();
    set_value(MeasurementPage, LogIntervalInput, 2.0);
    ASSERT_TRUE(run_until_rows(changed_after + 4));
    press_start_stop();

    std::vector<int> gaps;
    for (int index = 2; index <= rows(); ++index) {
        gaps.push_back(seconds_of(row(index)[2]) - seconds_of(row(index - 1)[2]));
    }
    // Row changed_after was begun under 10 s and set 10 s for the next; that next tick read 2.
    std::vector<int> expected(static_cast<std::size_t>(changed_after), 10);
    expected.resize(gaps.size(), 2);
    EXPECT_EQ(gaps, expected);
}

TEST_F(LoggerTiming, EveryTickUsesThePortShownAtItsStart) {
    // Names for the ports, so that they stand for a device; the line behind them is the same.
    setenv("SOLVANTI_COM3", "memory-3", 1);
    setenv("SOLVANTI_COM4", "memory-4", 1);
    LineProbe probe(line());
    solvanti::serial::set_backend(&probe);
    SetCtrlVal(MainPanel, ComPortSelector, 3);
    press_start_stop();
    ASSERT_TRUE(run_until_rows(2));
    SetCtrlVal(MainPanel, ComPortSelector, 4);
    const int before = rows();
    ASSERT_TRUE(run_until_rows(before + 2));
    press_start_stop();
    solvanti::serial::set_backend(&line());
    const std::vector<int> ports = probe.ports();
    ASSERT_GE(ports.size(), 6u);
    EXPECT_EQ(ports.front(), 3);
    EXPECT_EQ(ports.back(), 4);
    EXPECT_EQ(current_com_port, 4);
}

// A file that stops taking lines (here: the process may not make it any larger, as on a full
// disk): red "Error!" without a pop-up, rows keep coming, and once lines can be written again
// they are, and the status shows logging again.
TEST_F(LoggerTiming, FailedLineWritesAreShownAndLoggingRecovers) {
    const fs::path path = dir / "full.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());

    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit header_only = original;
    header_only.rlim_cur = kHeaderBlock.size();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &header_only), 0);

    press_start_stop();
    EXPECT_TRUE(popups.empty());  // the header fitted
    const bool failed_rows = run_until_rows(3);
    const int led_while_failing = led_colour();
    const std::string status_while_failing = status_text();
    const int failed = rows();

    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &original), 0);
    ASSERT_EQ(sigaction(SIGXFSZ, &previous, nullptr), 0);
    ASSERT_TRUE(failed_rows);
    EXPECT_EQ(led_while_failing, kColourError);
    EXPECT_EQ(status_while_failing, "Error!");

    ASSERT_TRUE(run_until_rows(failed + 3));
    EXPECT_EQ(led_colour(), kColourBusy);
    EXPECT_EQ(status_text(), "Logging\nin progress!");
    press_start_stop();
    EXPECT_TRUE(popups.empty());

    // The file holds the header and whole lines only, those of the rows written after the disk
    // took lines again, up to the last row.
    const std::string bytes = read_bytes(path);
    ASSERT_EQ(bytes.compare(0, kHeaderBlock.size(), kHeaderBlock), 0) << bytes;
    const std::string body = bytes.substr(kHeaderBlock.size());
    ASSERT_FALSE(body.empty());
    const int first_written = std::stoi(body);
    EXPECT_GT(first_written, 1);
    EXPECT_LE(first_written, failed + 1);
    EXPECT_EQ(body, data_lines(first_written, rows(), kMarch5thLine));
}

}  // namespace
}  // namespace logger_test

namespace logger_test {
namespace {

// A sensor that stops answering: beside the status, which keeps saying that logging runs, one
// line says why from the first tick that found it so, and the history holds that tick's
// dialogue once; the first tick with an answer says so in both.
TEST_F(LoggerTiming, ASilentSensorIsToldBesideTheStatusUntilItAnswersAgain) {
    std::atomic<bool> silent{true};
    answer_zeta([&silent](const std::string&) -> std::optional<std::string> {
        if (silent) return std::nullopt;
        return "812";
    });
    press_start_stop();
    EXPECT_EQ(text(MainPanel, StatusDetail),
              "Start logging: OK, 14:02:07"
              "; COM 1 into the table only");
    const std::string silence = "Logging at 14:02:07: No answer on COM 1";
    ASSERT_TRUE(run_ticks_until([&] {
        return rows() >= 2 && text(MainPanel, StatusDetail).rfind(silence, 0) == 0;
    })) << text(MainPanel, StatusDetail);
    EXPECT_EQ(status_text(), kLoggingStatusText);
    EXPECT_EQ(led_colour(), kColourBusy);
    std::string history = text(CommPanel, CommHistory);
    EXPECT_NE(history.find("] Logging, row 1: PC --> Sensor: GetCounts!\n"), std::string::npos)
        << history;
    EXPECT_NE(history.find("] (no reply)\n\n["), std::string::npos) << history;
    EXPECT_NE(history.find("] (not sent: GetWaterContent!, GetTemperature!)\n"), std::string::npos)
        << history;
    EXPECT_EQ(history.find("Logging, row 2"), std::string::npos) << "told once, not every tick";

    silent = false;
    ASSERT_TRUE(run_ticks_until([&] {
        return text(MainPanel, StatusDetail) ==
               "Logging: the sensor on COM 1 answers again, 14:02:07";
    })) << text(MainPanel, StatusDetail);
    history = text(CommPanel, CommHistory);
    EXPECT_NE(history.find("the sensor on COM 1 answers again\n"), std::string::npos) << history;
    press_start_stop();
    EXPECT_THAT(text(MainPanel, StatusDetail),
                ::testing::MatchesRegex("Stop logging: OK, [0-9:]{8}; [0-9]+ rows logged"));
}

using LoggerChartFeed = LoggerHarness;

std::vector<double> finite_values(const ChartSeriesInfo& series) {
    std::vector<double> values;
    for (const auto& [t, v] : series.points) {
        if (!std::isnan(v)) values.push_back(v);
    }
    return values;
}

// Every row of a run reaches the chart, a failed reading as a gap and not as a zero, and a new
// run starts an empty chart as it starts an empty table.
TEST_F(LoggerChartFeed, ChartTakesEachFinishedRowAndFailedReadingsAreGaps) {
    // Water content fails; counts and temperature rise by one each row, so that no two rows
    // share a value (a column keeps only its extremes).
    int counts = 800, temperature = 10;
    answer_zeta([&](const std::string& command) -> std::optional<std::string> {
        if (command == "GetCounts!") return std::to_string(counts++);
        if (command == "GetTemperature!") return std::to_string(temperature++);
        return std::nullopt;
    });
    // The whole run in view, so a few rows get a pixel column each.
    const bool all_shown[] = {true, true, true};
    ASSERT_EQ(SetChartView(MeasurementPage, LoggerChart, 3, all_shown, 0), 0);
    int second = 0;
    SetLocalTimeSource([&second] { return LocalDateTime{2017, 3, 5, 14, 2, second++ % 60}; });
    press_start_stop();
    std::vector<ChartSeriesInfo> series;
    int charted = 0;
    ASSERT_TRUE(run_ticks_until([&] {
        return GetChartSeries(MeasurementPage, LoggerChart, series, charted) == 0 && charted >= 3;
    }));
    press_start_stop();
    ASSERT_TRUE(run_ticks_until([&] {
        GetChartSeries(MeasurementPage, LoggerChart, series, charted);
        return charted == rows();
    }));
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series[1].name, "Water content");
    EXPECT_TRUE(finite_values(series[1]).empty());
    ASSERT_FALSE(series[1].points.empty());
    std::vector<double> rising_counts, rising_temperature;
    for (int i = 0; i < charted; ++i) {
        rising_counts.push_back(800 + i);
        rising_temperature.push_back(10 + i);
    }
    EXPECT_EQ(finite_values(series[0]), rising_counts);
    EXPECT_EQ(finite_values(series[2]), rising_temperature);

    // Hiding a series draws nothing of it; the others stay.
    const bool shown[] = {false, true, true};
    ASSERT_EQ(SetChartView(MeasurementPage, LoggerChart, 3, shown, 0), 0);
    GetChartSeries(MeasurementPage, LoggerChart, series, charted);
    EXPECT_FALSE(series[0].shown);
    EXPECT_TRUE(series[0].points.empty());
    EXPECT_EQ(finite_values(series[2]).size(), static_cast<std::size_t>(charted));

    press_start_stop();
    GetChartSeries(MeasurementPage, LoggerChart, series, charted);
    EXPECT_LE(charted, rows());
    press_start_stop();
}

// The rows' own times, as the table shows them, decide the gaps: rows one interval apart make
// one line; a stretch of 20 s without rows at a 1 s interval breaks it.
TEST_F(LoggerChartFeed, AStretchWithoutRowsBreaksTheLine) {
    answer_zeta([](const std::string& command) -> std::optional<std::string> {
        if (command == "GetCounts!") return "812";
        if (command == "GetWaterContent!") return "23.45";
        return "21.5";
    });
    const bool all_shown[] = {true, true, true};
    ASSERT_EQ(SetChartView(MeasurementPage, LoggerChart, 3, all_shown, 0), 0);
    int second = 0;
    SetLocalTimeSource([&second] {
        const int s = second < 3 ? second : second + 20;  // rows 4 on come 20 s late
        ++second;
        return LocalDateTime{2017, 3, 5, 14, 2, s % 60};
    });
    press_start_stop();
    ASSERT_TRUE(run_ticks_until([&] { return rows() >= 6; }));
    press_start_stop();
    std::vector<ChartSeriesInfo> series;
    int charted = 0;
    ASSERT_TRUE(run_ticks_until([&] {
        GetChartSeries(MeasurementPage, LoggerChart, series, charted);
        return charted == rows();
    }));
    std::size_t breaks = 0;
    const auto& points = series[1].points;
    for (std::size_t i = 1; i < points.size(); ++i) {
        breaks += std::isnan(points[i].second) && !std::isnan(points[i - 1].second) ? 1 : 0;
    }
    EXPECT_EQ(breaks, 1u) << "one gap, where the rows stopped for 20 s";
    EXPECT_EQ(finite_values(series[1]).size(), static_cast<std::size_t>(charted));
}

}  // namespace
}  // namespace logger_test
