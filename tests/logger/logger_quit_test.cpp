// Quitting while logging runs: the timer stops, the tick at work finishes its row and its line,
// the file is closed, and only then do the panels go. The shutdown is the real one, so this
// binary holds this one test (the window is gone after it).
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/window_callbacks.h"
#include "logger_fixture.h"
#include "platform/files.h"
#include "platform/timer.h"

namespace logger_test {
namespace {

using LoggerQuit = LoggerHarness;

TEST_F(LoggerQuit, QuitWhileLoggingEndsTheLastLineAndClosesTheFile) {
    const std::filesystem::path path = dir / "quit.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());
    press_start_stop();
    ASSERT_TRUE(run_until_rows(3));
    const int open_file = logger_file;
    const int timer = logger_timer;
    const int rows_before = rows();

    quit_program(MainPanel, 0, EVENT_COMMIT, nullptr, 0, 0);
    shut_down();

    EXPECT_EQ(MainPanel, 0);
    EXPECT_EQ(logger_file, -1);
    EXPECT_EQ(logging_active, 0);
    // The handle is gone and so is the timer: nothing can write or tick any more.
    EXPECT_EQ(WriteLine(open_file, "late", -1), kFileError);
    int enabled = 0;
    EXPECT_EQ(GetAsyncTimerAttribute(timer, ASYNC_ATTR_ENABLED, enabled), kTimerBadId);

    // Whole lines only, numbered without a gap, at least as many as rows were shown; the row
    // at work when quitting is finished, not cut.
    const std::string bytes = read_bytes(path);
    ASSERT_EQ(bytes.compare(0, kHeaderBlock.size(), kHeaderBlock), 0);
    const std::string body = bytes.substr(kHeaderBlock.size());
    const int lines = static_cast<int>(std::count(body.begin(), body.end(), '\n'));
    EXPECT_GE(lines, rows_before);
    EXPECT_EQ(body, data_lines(1, lines, kMarch5thLine));
}

}  // namespace
}  // namespace logger_test
