#pragma once
// The real program offscreen (harness) with what the logger's tests share: a healthy sensor
// with fixed replies, a fixed date and time, a scratch folder that is also the current
// directory, and ways to let the ticks run and to read the log file back.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "harness/app_harness.h"
#include "logger/logger_controls.h"
#include "logger/logger_state.h"
#include "panel/panel_contract.h"
#include "platform/datetime.h"
#include "support/scratch_dir.h"
#include "ui/ui.h"

namespace logger_test {

struct Replies {
    std::optional<std::string> counts = "812";
    std::optional<std::string> water_content = "23.45";
    std::optional<std::string> temperature = "21.5";
};

inline const LocalDateTime kMarch5th{2017, 3, 5, 14, 2, 7};

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// "1;05.03.2017;14:02:07;812;23,45;21,5\r\n" for rows first..last.
inline std::string data_lines(int first, int last, const std::string& after_index) {
    std::string text;
    for (int index = first; index <= last; ++index) {
        text += std::to_string(index) + after_index + "\r\n";
    }
    return text;
}

inline const std::string kHeaderBlock = "Index;Date;Time;Counts;WaterContent;Temperature\r\n\r\n";
inline const std::string kMarch5thLine = ";05.03.2017;14:02:07;812;23,45;21,5";

class LoggerHarness : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        // Removed by TearDown, or at the process's exit for a test that quits the program.
        dir = testsupport::ScratchDir::for_process("solvanti-logger");
        previous_dir = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        answer(Replies{});
        SetLocalTimeSource([] { return kMarch5th; });
        set_value(MeasurementPage, LogFilePathDisplay, kNoLogFileText);
        set_value(MeasurementPage, LogIntervalInput, 1.0);
    }

    void TearDown() override {
        if (logging_active != 0) {
            press_start_stop();
        }
        std::filesystem::current_path(previous_dir);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
        AppHarness::TearDown();
    }

    void answer(Replies replies) {
        answer_zeta([replies](const std::string& command) -> std::optional<std::string> {
            if (command == "GetCounts!") return replies.counts;
            if (command == "GetWaterContent!") return replies.water_content;
            if (command == "GetTemperature!") return replies.temperature;
            return std::nullopt;
        });
    }

    void press_start_stop() { click(MeasurementPage, StartStopLoggingButton); }

    int rows() {
        int count = -1;
        EXPECT_EQ(GetNumTableRows(MeasurementPage, LoggerTable, count), 0);
        return count;
    }

    std::vector<std::string> row(int index) {
        std::vector<std::string> texts;
        for (int column = 1; column <= 6; ++column) {
            texts.push_back(cell(MeasurementPage, LoggerTable, column, index));
        }
        return texts;
    }

    // Lets the ticks run (their table calls are carried out here, on the UI thread) until
    // `done` holds or a generous real-time limit has passed. False on the limit.
    template <typename Done>
    bool run_ticks_until(Done done, double limit_s = 30.0) {
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(limit_s));
        bool met = false;
        WaitWhileServicingCalls([&] {
            met = done();
            return met || std::chrono::steady_clock::now() > deadline;
        });
        return met;
    }

    bool run_until_rows(int count) {
        return run_ticks_until([&] { return rows() >= count; });
    }

    // Start, at least `count` rows, stop. Returns the rows the table holds after the stop.
    int log_rows(int count) {
        press_start_stop();
        EXPECT_TRUE(run_until_rows(count)) << "the ticks did not come";
        press_start_stop();
        return rows();
    }

    std::filesystem::path dir;
    std::filesystem::path previous_dir;
};

}  // namespace logger_test
