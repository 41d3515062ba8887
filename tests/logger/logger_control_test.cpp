// Choosing the log file, starting and stopping: texts, dimmed controls, status, pop-ups and the
// file's header blocks, against the real window.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "logger/logger_control.h"
#include "logger_fixture.h"
#include "platform/timer.h"
#include "support/file_size_limit.h"

namespace logger_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kOpenFailedText =
    "Can not open specified file! Please check pathname and check if file is protected!";
constexpr const char* kHeaderFailedText =
    "Cannot write to specified target file! Please make sure the file is not protected and not "
    "openend by other applications!";

const int kDimmedWhileLogging[] = {SingleMeasurementButton, CountsDisplay, WaterContentDisplay,
                                   TemperatureDisplay, SupplyVoltageDisplay};

using LoggerControl = LoggerHarness;

std::string repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

TEST_F(LoggerControl, StartShowsLoggingStateAndStopShowsIdleWithRowsKept) {
    set_value(MeasurementPage, LogIntervalInput, 5.0);
    press_start_stop();
    std::string label;
    ASSERT_EQ(GetCtrlAttribute(MeasurementPage, StartStopLoggingButton, ATTR_LABEL_TEXT, label), 0);
    EXPECT_EQ(label, "Stop Logging!");
    for (int control : kDimmedWhileLogging) {
        EXPECT_TRUE(dimmed(MeasurementPage, control)) << "control " << control;
    }
    // What stays at hand while logging runs.
    EXPECT_FALSE(dimmed(MeasurementPage, SelectLogFileButton));
    EXPECT_FALSE(dimmed(MeasurementPage, LogIntervalInput));
    EXPECT_FALSE(dimmed(MeasurementPage, StartStopLoggingButton));
    EXPECT_FALSE(dimmed(MainPanel, ComPortSelector));
    EXPECT_EQ(led_colour(), kColourBusy);
    EXPECT_EQ(status_text(), "Logging\nin progress!");
    ASSERT_TRUE(run_until_rows(3));

    press_start_stop();
    ASSERT_EQ(GetCtrlAttribute(MeasurementPage, StartStopLoggingButton, ATTR_LABEL_TEXT, label), 0);
    EXPECT_EQ(label, "Start Logging!");
    for (int control : kDimmedWhileLogging) {
        EXPECT_FALSE(dimmed(MeasurementPage, control)) << "control " << control;
    }
    EXPECT_EQ(led_colour(), kColourIdle);
    EXPECT_EQ(status_text(), "");
    const int kept = rows();
    EXPECT_GE(kept, 3);
    EXPECT_EQ(row(kept), (std::vector<std::string>{std::to_string(kept), "05.03.2017", "14:02:07",
                                                   "812", "23.45", "21.5"}));
    // Stopped means stopped: no tick adds a row any more.
    int enabled = -1;
    ASSERT_EQ(GetAsyncTimerAttribute(logger_timer, ASYNC_ATTR_ENABLED, enabled), 0);
    EXPECT_EQ(enabled, 0);
    EXPECT_FALSE(run_ticks_until([&] { return rows() != kept; }, 0.3));
}

// The path decides whether there is a file; only the exact placeholder and "" mean none.
struct PathCase {
    const char* path;
    bool file_expected;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << '"' << c.path << '"';
}

class LoggerPathChoice : public LoggerHarness, public ::testing::WithParamInterface<PathCase> {};

TEST_P(LoggerPathChoice, RowsAlwaysAndAFileOnlyForAName) {
    set_value(MeasurementPage, LogFilePathDisplay, GetParam().path);
    const int logged = log_rows(2);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(row(1)[0], "1");
    std::vector<fs::path> created;
    for (const auto& entry : fs::directory_iterator(dir)) created.push_back(entry.path());
    if (!GetParam().file_expected) {
        EXPECT_TRUE(created.empty()) << created.front();
        return;
    }
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created.front().filename(), GetParam().path);
    EXPECT_EQ(read_bytes(created.front()), kHeaderBlock + data_lines(1, logged, kMarch5thLine));
}

INSTANTIATE_TEST_SUITE_P(Paths, LoggerPathChoice,
                         ::testing::Values(PathCase{"no file selected", false}, PathCase{"", false},
                                           PathCase{"No File Selected", true},
                                           PathCase{"no file selected ", true}));

TEST_F(LoggerControl, NewFileGetsHeaderBlankLineAndOneLinePerRow) {
    const fs::path path = dir / "field-7.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    const int logged = log_rows(3);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(read_bytes(path), kHeaderBlock + data_lines(1, logged, kMarch5thLine));
}

TEST_F(LoggerControl, SameFileTwiceHoldsTwoBlocksEachNumberedFromOne) {
    const fs::path path = dir / "twice.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    const int first = log_rows(2);
    const int second = log_rows(3);
    EXPECT_EQ(read_bytes(path), kHeaderBlock + data_lines(1, first, kMarch5thLine) + kHeaderBlock +
                                    data_lines(1, second, kMarch5thLine));
    // The table shows the second run only.
    EXPECT_EQ(rows(), second);
    EXPECT_EQ(row(1)[0], "1");
}

struct FailedFileCase {
    const char* name;
    std::string path;  // relative to the scratch folder unless absolute
    const char* title;
    const char* message;
    const char* reason;  // the system's words, below the message with the path
};

void PrintTo(const FailedFileCase& c, std::ostream* os) {
    *os << c.name;
}

class LoggerFileFailure : public LoggerHarness,
                          public ::testing::WithParamInterface<FailedFileCase> {};

TEST_P(LoggerFileFailure, OnePopupThenTableOnly) {
    const fs::path path = dir / GetParam().path;
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    press_start_stop();
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, GetParam().title);
    EXPECT_EQ(popups[0].message, GetParam().message);
    EXPECT_EQ(popups[0].detail,
              "File: " + path.string() + "\nReason: " + std::string(GetParam().reason));
    EXPECT_EQ(logger_file, -1);
    EXPECT_EQ(led_colour(), kColourBusy);
    EXPECT_EQ(status_text(), "Logging\nin progress!");
    ASSERT_TRUE(run_until_rows(2));
    press_start_stop();
    EXPECT_EQ(popups.size(), 1u);
    EXPECT_EQ(row(2),
              (std::vector<std::string>{"2", "05.03.2017", "14:02:07", "812", "23.45", "21.5"}));
    EXPECT_TRUE(fs::is_empty(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoggerFileFailure,
    ::testing::Values(
        FailedFileCase{"MissingDirectory", "missing/log.csv", "Error!", kOpenFailedText,
                       "No such file or directory"},
        // A path the 1000-byte text buffer cannot carry whole is refused, not cut, even when
        // the system could open it.
        FailedFileCase{"PathTooLong", repeat("./", 500) + "log.csv", "Error!", kOpenFailedText,
                       "the path is longer than 999 characters"},
        // Devices are no log files: refused before they are opened (a FIFO would block).
        FailedFileCase{"Device", "/dev/full", "Error!", kOpenFailedText, "not a regular file"},
        FailedFileCase{"Folder", "/tmp", "Error!", kOpenFailedText, "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoggerControl, AFifoIsRefusedAtOnceAndLeftAlone) {
    const fs::path fifo = dir / "fifo.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    set_value(MeasurementPage, LogFilePathDisplay, fifo.c_str());
    const auto start = std::chrono::steady_clock::now();
    press_start_stop();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error!");
    EXPECT_EQ(popups[0].message, kOpenFailedText);
    EXPECT_EQ(logger_file, -1);
    ASSERT_TRUE(run_until_rows(1));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// Opens, but not even the header can be written (the file may grow by 16 bytes only).
TEST_F(LoggerControl, HeaderThatCannotBeWrittenClosesTheFile) {
    const fs::path path = dir / "small.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    {
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.ok());
        press_start_stop();
    }
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error");
    EXPECT_EQ(popups[0].message, kHeaderFailedText);
    EXPECT_EQ(logger_file, -1);
    ASSERT_TRUE(run_until_rows(2));
    EXPECT_EQ(read_bytes(path), "") << "no torn header is left";
}

// The data lines of `text` from its first "index;" on (indices consecutive), or "" when they
// are not.
std::string consecutive_lines_from(const std::string& text, int& first, int& last) {
    first = std::stoi(text);
    last = first - 1;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return "";
        ++last;
        at = end + 2;
    }
    return data_lines(first, last, kMarch5thLine);
}

// Taken away under the running logger: the tick that finds it so turns red as any failed line
// write, logging goes on, and once the path can be opened again the lines go into a new block
// there (with its header), and the yellow status comes back.
TEST_F(LoggerControl, LogFileTakenAwayIsReopenedUnderItsPath) {
    // On the test clock the ticks follow each other at once: the red status of the one tick
    // that finds a replaced file and the yellow of the next one that reopens it could reach the
    // window in the same round of served calls, and no check would see the red. A sensor that
    // takes a moment of real time to answer keeps that red on screen long enough to be seen.
    const Replies replies;
    answer_zeta([replies](const std::string& command) -> std::optional<std::string> {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (command == "GetCounts!") return replies.counts;
        if (command == "GetWaterContent!") return replies.water_content;
        if (command == "GetTemperature!") return replies.temperature;
        return std::nullopt;
    });
    for (const char* how : {"folder removed", "file replaced"}) {
        SCOPED_TRACE(how);
        const fs::path folder = dir / "logs";
        const fs::path path = folder / "field.csv";
        fs::create_directories(folder);
        set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
        press_start_stop();
        ASSERT_TRUE(run_until_rows(2));
        const bool replace = std::string(how) == "file replaced";
        if (replace) {
            std::ofstream(folder / "new.csv", std::ios::binary) << "someone else's\r\n";
            fs::rename(folder / "new.csv", path);
        } else {
            fs::remove_all(folder);
        }
        ASSERT_TRUE(run_ticks_until([&] { return status_text() == "Error!"; }));
        EXPECT_EQ(led_colour(), kColourError);
        EXPECT_TRUE(popups.empty());
        if (!replace) {
            const int gone = rows();
            ASSERT_TRUE(run_until_rows(gone + 2));
            EXPECT_EQ(status_text(), "Error!") << "nowhere to write while the folder is gone";
            EXPECT_FALSE(fs::exists(folder));
            fs::create_directories(folder);
        }
        ASSERT_TRUE(run_ticks_until([&] { return status_text() == "Logging\nin progress!"; }));
        EXPECT_EQ(led_colour(), kColourBusy);
        const int resumed = rows();
        ASSERT_TRUE(run_until_rows(resumed + 1));
        press_start_stop();

        const std::string bytes = read_bytes(path);
        const std::string before = replace ? "someone else's\r\n" : "";
        ASSERT_EQ(bytes.substr(0, before.size() + kHeaderBlock.size()), before + kHeaderBlock);
        const std::string lines = bytes.substr(before.size() + kHeaderBlock.size());
        int first = 0, last = 0;
        EXPECT_EQ(lines, consecutive_lines_from(lines, first, last));
        EXPECT_GT(first, 2) << "the lines before went with the old file";
        EXPECT_GE(last, resumed);
        fs::remove_all(folder);
    }
}

TEST_F(LoggerControl, FilePopupAsksForAnyCsvTarget) {
    std::vector<FileSelectRequest> requests;
    PopupResponder responder;
    responder.fileSelect = [&](const FileSelectRequest& request, std::string&) {
        requests.push_back(request);
        return VAL_NO_FILE_SELECTED;
    };
    SetPopupResponder(&responder);
    click(MeasurementPage, SelectLogFileButton);
    SetPopupResponder(nullptr);
    ASSERT_EQ(requests.size(), 1u);
    const FileSelectRequest& r = requests[0];
    EXPECT_EQ(r.directory, "");
    EXPECT_EQ(r.defaultFilePattern, "*.csv");
    EXPECT_EQ(r.filterList, "Log file (*.csv)");
    EXPECT_EQ(r.title, "Please select target file for logging data");
    // A file to write into: the dialog says Save, and an existing log is appended to, so it
    // does not ask to replace it.
    EXPECT_EQ(r.buttonKind, VAL_WRITE_INTO_BUTTON);
    EXPECT_EQ(r.restrictDirectory, 0);
    EXPECT_EQ(r.restrictExtension, 0);
    EXPECT_EQ(r.allowCancel, 1);
    EXPECT_EQ(r.allowMakeDirectory, 1);
}

TEST_F(LoggerControl, FilePopupResultDecidesTheShownPath) {
    struct Case {
        int result;
        const char* chosen;
        const char* shown;
    };
    const Case cases[] = {
        {VAL_EXISTING_FILE_SELECTED, "/data/old.csv", "/data/old.csv"},
        {VAL_NEW_FILE_SELECTED, "/data/new.txt", "/data/new.txt"},
        {VAL_NO_FILE_SELECTED, "/data/cancelled.csv", "/data/new.txt"},
        {kUiBadCell, "/data/failed.csv", "/data/new.txt"},
    };
    for (const Case& c : cases) {
        file_answers.push_back({c.result, c.chosen});
        click(MeasurementPage, SelectLogFileButton);
        EXPECT_EQ(text(MeasurementPage, LogFilePathDisplay), c.shown) << c.chosen;
    }
    EXPECT_TRUE(fs::is_empty(dir));  // choosing opens nothing
}

TEST_F(LoggerControl, ChoosingAFileWhileLoggingKeepsWritingTheFirst) {
    const fs::path first = dir / "first.csv";
    const fs::path second = dir / "second.csv";
    set_value(MeasurementPage, LogFilePathDisplay, first.c_str());
    press_start_stop();
    ASSERT_TRUE(run_until_rows(1));
    file_answers.push_back({VAL_NEW_FILE_SELECTED, second.string()});
    click(MeasurementPage, SelectLogFileButton);
    EXPECT_EQ(text(MeasurementPage, LogFilePathDisplay), second.string());
    ASSERT_TRUE(run_until_rows(3));
    press_start_stop();
    EXPECT_EQ(read_bytes(first), kHeaderBlock + data_lines(1, rows(), kMarch5thLine));
    EXPECT_FALSE(fs::exists(second));
}

TEST_F(LoggerControl, EventsOtherThanCommitChangeNothing) {
    for (int event : {EVENT_VAL_CHANGED, EVENT_CLOSE, 0}) {
        start_stop_logger_measurement(MeasurementPage, StartStopLoggingButton, event, nullptr, 0,
                                      0);
        select_path_for_loggerfile(MeasurementPage, SelectLogFileButton, event, nullptr, 0, 0);
    }
    EXPECT_EQ(logging_active, 0);
    EXPECT_TRUE(file_popup_titles.empty());
    EXPECT_FALSE(dimmed(MeasurementPage, SingleMeasurementButton));
    EXPECT_NE(status_text(), "Logging\nin progress!");
}

}  // namespace
}  // namespace logger_test
