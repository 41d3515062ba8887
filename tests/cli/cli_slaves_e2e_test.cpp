// solvanti-cli on a shared bus (the simulator's --bus: three sensors on one line): Modbus
// readings of the slaves named after @, logging them, the address change that refuses to
// write to 253 while more than one sensor hears it, and commissioning one sensor at a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"
#include "support/scratch_dir.h"
#include "support/sim_process.h"

namespace {

namespace fs = std::filesystem;
using clitest::lines_of;
using clitest::parse_line;

// The lines of --trace that went out ("TX: ..."), in order.
std::vector<std::string> sent_lines(const std::string& err) {
    std::vector<std::string> sent;
    for (const std::string& line : lines_of(err)) {
        if (line.rfind("TX: ", 0) == 0) sent.push_back(line.substr(4));
    }
    return sent;
}

// Waits until `link` leads to `device` (a simulator started on a link another one had).
bool link_leads_to(const std::string& link, const std::string& device) {
    for (int i = 0; i < 500; ++i) {
        struct stat a {
        }, b{};
        if (stat(link.c_str(), &a) == 0 && stat(device.c_str(), &b) == 0 &&
            a.st_rdev == b.st_rdev) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CliBus : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testsim::simulator_built()) GTEST_SKIP() << "solvanti-sim is not built";
        link_ = dir_.string() + "/bus";
        ASSERT_TRUE(bus_.start({"--bus", "slaves=3,7,11,link=" + link_}));
        ASSERT_TRUE(link_leads_to(link_, bus_.device()));
    }

    testproc::RunResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), clitest::cli_path());
        auto r =
            testproc::run(args, {"XDG_DATA_HOME=" + dir_.string() + "/data"}, clitest::kRunLimit_s);
        EXPECT_FALSE(r.timed_out) << "solvanti-cli did not end";
        return r;
    }

    testsupport::ScratchDir dir_{"solvanti-cli-bus"};
    testsim::SimProcess bus_;
    std::string link_;
};

TEST_F(CliBus, OneSlaveIsMeasuredInOneRequest) {
    auto r = cli({"--port", link_ + "@7", "--trace", "modbus", "measure"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "slave: 7\ncounts: 812\nwater_content: 6.66\ntemperature: 21.50\n");
    // Registers 0 to 3 of slave 7 in one function 3 request, and nothing else on the wire.
    EXPECT_EQ(sent_lines(r.err), (std::vector<std::string>{"07 03 00 00 00 04 44 6F"}));

    // Every slave named, one after another on the one line; the JSON says which is which.
    r = cli({"--port", link_ + "@3,7,11", "--json", "modbus", "measure"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 4U) << r.out;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto j = parse_line(lines[i]);
        EXPECT_EQ(j["slave"], (std::vector<int>{3, 7, 11}[i]));
        EXPECT_EQ(j["counts"], 812);
        EXPECT_EQ(j["temperature"], 21.5);
    }
    EXPECT_EQ(parse_line(lines[3])["summary"]["ok"], 3);

    // A slave that is not on the bus fails alone, within the time-out asked for.
    r = cli({"--port", link_, "--slave", "7,12", "--timeout", "100", "modbus", "counts"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("port: " + link_ + "@7\ndevice: " + link_ + "\nslave: 7\ncounts: 812\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("slave 12: no reply from " + link_ + " within 100 ms"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1 of 2 sensors ok; failed: " + link_ + "@12 no reply"), std::string::npos)
        << r.err;
}

TEST_F(CliBus, LogWritesRowsOfEverySlave) {
    const std::string file = dir_.string() + "/bus.csv";
    auto r = cli({"--port", link_ + "@3,7,11", "--csv", "log", "--every", "0.5", "--count", "2",
                  "--out", file, "--format", "csv"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::regex row("(.*),(.*),([12]),[0-9T:.+-]+,,812,6\\.66,21\\.50,1,");
    for (const std::string& text : {r.out, clitest::read_file(file)}) {
        const auto lines = lines_of(text);
        ASSERT_EQ(lines.size(), 7U) << text;
        EXPECT_EQ(lines[0].rfind("port,device,index,time,serial_number,counts,", 0), 0U);
        std::vector<std::string> sensors;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            std::smatch m;
            std::string line = lines[i];
            if (!line.empty() && line.back() == '\r') line.pop_back();
            ASSERT_TRUE(std::regex_match(line, m, row)) << line;
            sensors.push_back(m[1].str() + " " + m[3].str());
        }
        EXPECT_EQ(sensors,
                  (std::vector<std::string>{link_ + "@3 1", link_ + "@7 1", link_ + "@11 1",
                                            link_ + "@3 2", link_ + "@7 2", link_ + "@11 2"}));
    }
}

TEST_F(CliBus, ASilentSlaveLogsItsFailuresAndTheOthersTheirRows) {
    auto r = cli({"--port", link_ + "@3,12,7", "--timeout", "100", "--json", "log", "--every",
                  "0.5", "--count", "2"});
    EXPECT_EQ(r.exit_code, 1);
    std::vector<std::string> rows;
    for (const std::string& line : lines_of(r.out)) {
        const auto j = parse_line(line);
        if (j.contains("summary")) continue;
        rows.push_back(std::to_string(j["slave"].get<int>()) + "#" +
                       std::to_string(j["index"].get<int>()) + (j["ok"] ? " ok" : " failed"));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"3#1 ok", "12#1 failed", "7#1 ok", "3#2 ok",
                                              "12#2 failed", "7#2 ok"}));
}

TEST_F(CliBus, AddressChangeOnTheBusIsRefused) {
    auto r = cli({"--port", link_, "--trace", "modbus-address", "20"});
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_NE(r.err.find("more than one sensor answers at 253"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("connect one sensor at a time. Nothing was written"), std::string::npos);
    // The question at 253, and no write.
    EXPECT_EQ(sent_lines(r.err), (std::vector<std::string>{"FD 03 00 03 00 01 60 36"}));
    // Each sensor still answers at its own address.
    r = cli({"--port", link_ + "@3,7,11", "modbus", "counts"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    r = cli({"--port", link_ + "@20", "--timeout", "100", "modbus", "counts"});
    EXPECT_EQ(r.exit_code, 1) << r.out;

    // --force writes anyway: every sensor on the line takes the address.
    r = cli({"--port", link_, "--json", "modbus-address", "--force", "20"});
    const auto j = parse_line(r.out);
    EXPECT_EQ(j["forced"].get<std::string>().rfind("more than one sensor answers at 253", 0), 0U)
        << r.out;
    r = cli({"--port", link_ + "@3", "--timeout", "100", "modbus", "counts"});
    EXPECT_EQ(r.exit_code, 1) << r.out;
}

TEST(CliModbusAddress, OneSensorIsCheckedWrittenAndAskedAtItsNewAddress) {
    if (!testsim::simulator_built()) GTEST_SKIP() << "solvanti-sim is not built";
    testsim::SimProcess sim;
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(sim.command("mode modbus"));
    const auto r = testproc::run(
        {clitest::cli_path(), "--port", sim.device(), "--trace", "modbus-address", "17"}, {},
        clitest::kRunLimit_s);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "modbus_address: 17\nverified: true\n");
    // The question at 253, the write as it always was, the counts at 17.
    EXPECT_EQ(sent_lines(r.err),
              (std::vector<std::string>{"FD 03 00 03 00 01 60 36", "FD 06 00 04 00 11 1C 3B",
                                        "11 03 00 03 00 01 76 9A"}));
}

// solvanti-cli as the technician runs it: prompts on standard error, Enter on standard input.
class Interactive {
  public:
    explicit Interactive(std::vector<std::string> args) {
        int in[2], out[2], err[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        auto argv = testproc::argv_of(args);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Interactive() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {in_, out_, err_}) {
            if (fd >= 0) close(fd);
        }
    }

    // Reads until standard error holds `text` for the `n`-th time (at most 30 s).
    bool wait_for(const std::string& text, int n = 1) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (count(text) < n) {
            if (std::chrono::steady_clock::now() > until || !read_some(100)) {
                if (std::chrono::steady_clock::now() > until) return false;
            }
        }
        return true;
    }
    void type(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    // Reads to the end and returns the exit status (-1 when it did not end within 30 s).
    int finish() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < until) {
            read_some(100);
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string out, err;

  private:
    int count(const std::string& text) const {
        int n = 0;
        for (std::size_t at = err.find(text); at != std::string::npos;
             at = err.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    bool read_some(int ms) {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        if (poll(fds, 2, ms) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? out : err).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                (i == 0 ? out_ : err_) = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
};

TEST(CliCommission, SensorAfterSensorOneAtATime) {
    if (!testsim::simulator_built()) GTEST_SKIP() << "solvanti-sim is not built";
    testsupport::ScratchDir dir("solvanti-cli-commission");
    const std::string link = dir.string() + "/line";
    auto sensor = std::make_unique<testsim::SimProcess>(link);
    ASSERT_TRUE(sensor->start());
    ASSERT_TRUE(sensor->command("identity serial 535632332D303030313031"));  // SV23-000101

    Interactive cli({clitest::cli_path(), "--port", link, "modbus-commission", "--first", "11"});
    // Sensor 1 is still framed: its serial number first, then the switch and the address.
    ASSERT_TRUE(cli.wait_for("connect sensor 1 alone to " + link + " (it gets address 11)"));
    cli.type("");
    ASSERT_TRUE(cli.wait_for("connect sensor 2 alone")) << cli.err;
    EXPECT_NE(cli.err.find("sensor 1 (SV23-000101) answers at address 11"), std::string::npos);

    // Sensor 2 is in Modbus mode already: no serial number to read.
    sensor = std::make_unique<testsim::SimProcess>(link);
    ASSERT_TRUE(sensor->start());
    ASSERT_TRUE(sensor->command("mode modbus"));
    cli.type("");
    ASSERT_TRUE(cli.wait_for("connect sensor 3 alone")) << cli.err;

    // Two sensors on the line at once: refused, and sensor 3 is asked for again.
    sensor.reset();
    testsim::SimProcess two;
    ASSERT_TRUE(two.start({"--bus", "slaves=1,2,link=" + link}));
    ASSERT_TRUE(link_leads_to(link, two.device()));
    cli.type("");
    ASSERT_TRUE(cli.wait_for("connect sensor 3 alone", 2)) << cli.err;
    EXPECT_NE(cli.err.find("sensor 3 not addressed: more than one sensor answers at 253"),
              std::string::npos)
        << cli.err;
    cli.type("q");

    EXPECT_EQ(cli.finish(), 3);  // the last try was refused
    EXPECT_EQ(cli.out,
              "sensor  serial_number  modbus_address  was\n"
              "1       SV23-000101    11              zeta\n"
              "2       -              12              modbus\n");
    // Both sensors on the line were left as they were.
    const auto r = testproc::run({clitest::cli_path(), "--port", link + "@1,2", "modbus", "counts"},
                                 {}, clitest::kRunLimit_s);
    EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
