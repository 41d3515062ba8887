// The whole program against solvanti-sim on a pseudo-terminal: real serial port, real clock,
// real file. Logs a few ticks into a file, stops, and reads the file back.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logger_fixture.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"

namespace logger_test {
namespace {

constexpr int kSimPort = 7;

// solvanti-sim as a child: its first output line is the device path of its pseudo-terminal.
class Simulator {
  public:
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // The device path, or "" when the simulator did not come up within a few seconds.
    std::string start(const std::vector<std::string>& args) {
        const char* bin_dir = std::getenv("SOLVANTI_BIN_DIR");
        const std::string program = std::string(bin_dir ? bin_dir : ".") + "/solvanti-sim";
        int pipe_out[2];
        if (pipe(pipe_out) != 0) return "";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipe_out[1], STDOUT_FILENO);
            const int null_in = open("/dev/null", O_RDONLY);
            dup2(null_in, STDIN_FILENO);  // commands are read from a terminal or /dev/null only
            close(pipe_out[0]);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(pipe_out[1]);
        out_ = pipe_out[0];
        std::string line;
        for (int waited_ms = 0; waited_ms < 5000;) {
            char c = 0;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                waited_ms += 100;
                continue;
            }
            if (read(out_, &c, 1) != 1) return "";
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
};

class LoggerAgainstSimulator : public LoggerHarness {
  protected:
    void SetUp() override {
        LoggerHarness::SetUp();
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        SetLocalTimeSource({});
    }
};

TEST_F(LoggerAgainstSimulator, LogsTicksIntoAFile) {
    Simulator sim;
    const std::string device = sim.start({"--steady"});
    ASSERT_FALSE(device.empty()) << "solvanti-sim did not start";
    setenv(("SOLVANTI_COM" + std::to_string(kSimPort)).c_str(), device.c_str(), 1);
    SetCtrlVal(MainPanel, ComPortSelector, kSimPort);
    set_value(MeasurementPage, LogIntervalInput, 0.2);
    const std::filesystem::path path = dir / "sim.csv";
    set_value(MeasurementPage, LogFilePathDisplay, path.c_str());

    const int logged = log_rows(3);
    ASSERT_GE(logged, 3);
    const std::regex date(R"(\d\d\.\d\d\.\d{4})"), time(R"(\d\d:\d\d:\d\d)");
    for (int index = 1; index <= logged; ++index) {
        const std::vector<std::string> cells = row(index);
        EXPECT_EQ(cells[0], std::to_string(index));
        EXPECT_TRUE(std::regex_match(cells[1], date)) << cells[1];
        EXPECT_TRUE(std::regex_match(cells[2], time)) << cells[2];
        EXPECT_EQ(cells[3], "812");
        EXPECT_TRUE(std::regex_match(cells[4], std::regex(R"(\d+\.\d\d)"))) << cells[4];
        EXPECT_EQ(cells[5], "21.50");
    }

    // Each row's own texts, with the decimal comma in fields 5 and 6, one CR LF line each.
    std::string expected = kHeaderBlock;
    for (int index = 1; index <= logged; ++index) {
        const std::vector<std::string> cells = row(index);
        std::string water = cells[4];
        water[water.find('.')] = ',';
        expected += cells[0] + ";" + cells[1] + ";" + cells[2] + ";812;" + water + ";21,50\r\n";
    }
    EXPECT_EQ(read_bytes(path), expected);
}

}  // namespace
}  // namespace logger_test
