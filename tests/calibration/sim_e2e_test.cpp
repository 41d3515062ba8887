// The whole program against the simulated sensor (solvanti-sim) on a pseudo-terminal: real
// serial port services, real time. A curve typed into the table is programmed, then read back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "calibration_fixture.h"
#include "platform/clock.h"
#include "platform/panel_contract.h"
#include "platform/serial_backend.h"
#include "platform/ui.h"

namespace {

using caltest::CalibrationPageTest;
using caltest::Points;
using caltest::Table;
using caltest::table_of;

constexpr int kSimPort = 9;

// solvanti-sim as a child: its first output line is the device to open; commands go to its
// standard input, one answer line each.
class Simulator {
  public:
    ~Simulator() { stop(); }

    bool start() {
        const char* bin = std::getenv("SOLVANTI_BIN_DIR");
        const std::string program = std::string(bin != nullptr ? bin : ".") + "/solvanti-sim";
        int to_child[2];
        int from_child[2];
        if (pipe(to_child) != 0) return false;
        if (pipe(from_child) != 0) return false;
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            dup2(to_child[0], 0);
            dup2(from_child[1], 1);
            close(to_child[1]);
            close(from_child[0]);
            execl(program.c_str(), program.c_str(), "--steady", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(to_child[0]);
        close(from_child[1]);
        in_ = to_child[1];
        out_ = from_child[0];
        const std::optional<std::string> device = read_line(10.0);
        if (!device || device->empty() || (*device)[0] != '/') return false;
        device_ = *device;
        return true;
    }

    // Sends one control command; its answer line, or "" after the time limit.
    std::string command(const std::string& line) {
        const std::string text = line + "\n";
        if (write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
        return read_line(5.0).value_or("");
    }

    void stop() {
        if (in_ >= 0) close(in_);  // end of input ends the simulator
        in_ = -1;
        if (pid_ > 0) {
            for (int i = 0; i < 50 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20000);
            if (waitpid(pid_, nullptr, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        pid_ = -1;
        if (out_ >= 0) close(out_);
        out_ = -1;
    }

    const std::string& device() const { return device_; }

  private:
    std::optional<std::string> read_line(double timeout_s) {
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            pollfd fd{out_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(timeout_s * 1000)) <= 0) return std::nullopt;
            char buffer[256];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string device_;
    std::string pending_;
};

class CalibrationSimTest : public CalibrationPageTest {
  protected:
    void SetUp() override {
        CalibrationPageTest::SetUp();
        ASSERT_TRUE(sim_.start()) << "solvanti-sim did not start";
        setenv(("SOLVANTI_COM" + std::to_string(kSimPort)).c_str(), sim_.device().c_str(), 1);
        // The real line and the real clock: the pseudo-terminal has its own timing.
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        set_value(MainPanel, ComPortSelector, kSimPort);
    }
    void TearDown() override {
        CalibrationPageTest::TearDown();
        sim_.stop();
    }

    Simulator sim_;
};

TEST_F(CalibrationSimTest, ProgrammedCurveReadsBackTheSame) {
    const Table curve_rows =
        table_of({{"0", "0.0"}, {"2500", "20.5"}, {"5200", "48.0"}, {"9000", "71.25"}});
    for (int row = 1; row <= 4; ++row) {
        type_cell(1, row, curve_rows[row - 1].counts);
        type_cell(2, row, curve_rows[row - 1].water);
    }
    const Points drawn = curve();
    ASSERT_EQ(drawn, (Points{{0, 0}, {2500, 20.5}, {5200, 48}, {9000, 71.25}}));

    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    EXPECT_NE(comm_log().find("Control Points successfully programmed!"), std::string::npos);

    for (int row = 1; row <= 4; ++row) set_row(row, "", "");
    ASSERT_EQ(DeleteGraphPlot(CalibrationPage, CalibrationGraph, -1, VAL_IMMEDIATE_DRAW), 0);
    set_x_range(100, 200);

    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "OK!") << comm_log();
    EXPECT_EQ(comm_log(),
              "Read Calibration Points:\n\nPC --> Sensor: GetCPs!\nSensor --> PC: "
              "0,0.0,2500,20.5,5200,48.0,9000,71.25\n\n\n\nControl Points successfully read!");
    EXPECT_EQ(table(), curve_rows);
    EXPECT_EQ(curve(), drawn);
    EXPECT_EQ(x_inputs(), std::make_pair(0.0, 9000.0));
}

TEST_F(CalibrationSimTest, SilentSensorLeavesTheTable) {
    set_row(1, "812", "3.5");
    set_row(2, "900", "4.5");
    ASSERT_EQ(sim_.command("fault silent").rfind("ok", 0), 0u);
    press("ReadCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_EQ(table(), table_of({{"812", "3.5"}, {"900", "4.5"}}));

    press("ProgramCurveButton");
    EXPECT_EQ(status_text(), "Error!");
    EXPECT_NE(comm_log().find("Error!\n\nProgramming Control Points failed!"), std::string::npos);
}

}  // namespace
