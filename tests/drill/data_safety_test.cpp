// A full disk under the technician's files: the calibration file, the panel state and the log
// file each live on a small tmpfs that is then filled to the last byte. The old files must
// survive whole, and each failure shows as the window shows it (a pop-up for the calibration
// file; nothing for the panel state; the logger's red "Error!" without a pop-up while logging
// goes on). Skipped where mounting is not permitted.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "harness/app_harness.h"
#include "logger/logger_controls.h"
#include "logger/logger_state.h"
#include "panel/panel_contract.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ui/ui.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kWriteError =
    "Error during writing the specified file! Please check path and filename! Make sure the "
    "file is not protected!";
constexpr const char* kOpenError =
    "Error during opening the specified file! Please check path and filename! Make sure the "
    "file is not protected!";

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class FullDisk : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        // In the temporary folder the suite was given (TMPDIR), removed by TearDown.
        std::string pattern = (fs::temp_directory_path() / "solvanti-fulldisk-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mount_point_ = pattern;
        if (mount("tmpfs", pattern.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::perror("mount tmpfs");
            fs::remove(mount_point_);
            mount_point_.clear();
            GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
        }
        mounted_ = true;
    }
    void TearDown() override {
        if (logging_active != 0) click(MeasurementPage, StartStopLoggingButton);
        if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
        if (!mount_point_.empty()) fs::remove(mount_point_);
        AppHarness::TearDown();
    }

    // Fills the disk to its last byte with a file of its own.
    void fill() {
        const int fd = open((mount_point_ / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        std::vector<char> block(4096, 'x');
        while (write(fd, block.data(), block.size()) > 0) {
        }
        while (write(fd, block.data(), 1) > 0) {
        }
        close(fd);
    }
    void unfill() { fs::remove(mount_point_ / "filler"); }

    void set_row(int row, const char* counts, const char* water) {
        ASSERT_EQ(SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(1, row), counts), 0);
        ASSERT_EQ(SetTableCellVal(CalibrationPage, CalibrationTable, MakePoint(2, row), water), 0);
    }
    void save_curve_as(const fs::path& path) {
        file_answers.push_back({VAL_NEW_FILE_SELECTED, path.string()});
        click(CalibrationPage, 6);
    }

    fs::path mount_point_;
    bool mounted_ = false;
};

TEST_F(FullDisk, CalibrationSaveKeepsTheOldFileAndSaysSo) {
    const fs::path path = mount_point_ / "curve.txt";
    for (int row = 1; row <= 15; ++row) set_row(row, "", "");
    set_row(1, "0", "0.0");
    set_row(2, "2500", "20.5");
    save_curve_as(path);
    ASSERT_TRUE(popups.empty());
    const std::string old_file = read_file(path);
    ASSERT_EQ(old_file.rfind("Line 1:0;0.0\r\nLine 2:2500;20.5\r\nLine 3:;\r\n", 0), 0u);

    fill();
    set_row(3, "5200", "48.0");
    save_curve_as(path);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "Error");
    EXPECT_EQ(popups[0].message, kWriteError);
    EXPECT_EQ(read_file(path), old_file);

    // A new name on the full disk: the failure is shown and no empty or torn file is left.
    popups.clear();
    const fs::path fresh = mount_point_ / "fresh.txt";
    save_curve_as(fresh);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_TRUE(popups[0].message == kWriteError || popups[0].message == kOpenError)
        << popups[0].message;
    EXPECT_FALSE(fs::exists(fresh));

    // With room again the same save goes through.
    unfill();
    popups.clear();
    save_curve_as(path);
    EXPECT_TRUE(popups.empty());
    EXPECT_NE(read_file(path).find("Line 3:5200;48.0\r\n"), std::string::npos);
}

TEST_F(FullDisk, PanelStateIsNotWrittenAndTheOldStateStays) {
    const fs::path path = mount_point_ / "Solvanti_V1_settings.set";
    set_value(ProgrammingPage, IdnInput, "state before");
    ASSERT_EQ(SavePanelState(MainPanel, path.c_str(), 0), 0);
    const std::string old_state = read_file(path);
    ASSERT_NE(old_state.find("state before"), std::string::npos);

    fill();
    set_value(ProgrammingPage, IdnInput, "state after");
    EXPECT_LT(SavePanelState(MainPanel, path.c_str(), 0), 0);
    EXPECT_TRUE(popups.empty());
    EXPECT_EQ(read_file(path), old_state);
    for (const auto& entry : fs::directory_iterator(mount_point_)) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "filler" || name == path.filename().string())
            << "left behind: " << name;
    }

    // The old state still restores.
    ASSERT_EQ(RecallPanelState(MainPanel, path.c_str(), 0), 0);
    EXPECT_EQ(text(ProgrammingPage, IdnInput), "state before");
}

TEST_F(FullDisk, LoggerTurnsRedKeepsLoggingAndWritesOnlyWholeLines) {
    // The real clock: the ticks come from the logger's timer; the sensor answers at once.
    solvanti::platform::set_clock(nullptr);
    answer_zeta([](const std::string& command) -> std::optional<std::string> {
        if (command == "GetCounts!") return "812";
        if (command == "GetWaterContent!") return "23.45";
        if (command == "GetTemperature!") return "21.5";
        return std::nullopt;
    });
    const fs::path path = mount_point_ / "log.csv";
    set_value(MeasurementPage, LogIntervalInput, 0.1);
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());

    auto rows = [&] {
        int count = 0;
        GetNumTableRows(MeasurementPage, LoggerTable, count);
        return count;
    };
    auto run_until = [&](auto done) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        bool met = false;
        WaitWhileServicingCalls([&] {
            met = done();
            return met || std::chrono::steady_clock::now() > limit;
        });
        return met;
    };

    // An earlier run's block, so that this run's lines soon reach the end of a page of the
    // file and the full disk is felt within a few ticks.
    std::string earlier = "Index;Date;Time;Counts;WaterContent;Temperature\r\n\r\n";
    for (int i = 1; earlier.size() < 8192 - 52 - 4 * 40 - 60; ++i) {
        earlier += std::to_string(i) + ";04.03.2017;09:00:00;800;20,00;20,0\r\n";
    }
    {
        std::ofstream out(path, std::ios::binary);
        out << earlier;
    }
    click(MeasurementPage, StartStopLoggingButton);
    ASSERT_TRUE(run_until([&] { return rows() >= 2; }));
    fill();
    // Lines go on into the page the file already holds, until one no longer fits.
    ASSERT_TRUE(run_until([&] { return status_text() == "Error!"; }))
        << "no write failure shown; file size " << fs::file_size(path) << ", rows " << rows()
        << ", filler " << fs::file_size(mount_point_ / "filler");
    EXPECT_EQ(led_colour(), kColourError);
    EXPECT_TRUE(popups.empty());
    const int rows_at_failure = rows();
    ASSERT_TRUE(run_until([&] { return rows() >= rows_at_failure + 3; }))
        << "logging stopped at the full disk";
    EXPECT_EQ(logging_active, 1);

    unfill();
    const std::uintmax_t size_full = fs::file_size(path);
    ASSERT_TRUE(run_until([&] { return fs::file_size(path) > size_full + 40; }));
    ASSERT_TRUE(run_until([&] { return status_text() == "Logging\nin progress!"; }));
    click(MeasurementPage, StartStopLoggingButton);
    EXPECT_TRUE(popups.empty());

    // The header block, then whole data lines only, in order; the lines of the full-disk ticks
    // are missing, none is torn.
    std::string file = read_file(path);
    ASSERT_EQ(file.rfind(earlier, 0), 0u) << "the earlier run's lines were damaged";
    file.erase(0, earlier.size());
    const std::string header = "Index;Date;Time;Counts;WaterContent;Temperature\r\n\r\n";
    ASSERT_EQ(file.rfind(header, 0), 0u) << file;
    std::istringstream lines(file.substr(header.size()));
    const std::regex whole(R"((\d+);\d\d\.\d\d\.\d{4};\d\d:\d\d:\d\d;812;23,45;21,5\r)");
    int previous = 0;
    int count = 0;
    bool gap = false;
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << "torn line '" << line << "' in\n" << file;
        const int index = std::stoi(m[1]);
        EXPECT_GT(index, previous);
        gap = gap || index > previous + 1;
        previous = index;
        ++count;
    }
    EXPECT_TRUE(gap) << "no line was lost, so the disk was never full";
    EXPECT_GT(count, 2);
    EXPECT_EQ(file.back(), '\n');
}

}  // namespace
