// One program per port, with solvanti-cli as a user runs it against the simulator: a second
// program on a port in use is refused at once and told who has it (root included), a lock of
// another tool that keeps the convention is honoured, and a normal user can run the tool again
// and again on the same port.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_output.h"
#include "cli/cli_sim_fixture.h"

namespace {

using clitest::lines_of;
using clitest::parse_line;
using clitest::Sim;
using nlohmann::json;
namespace fs = std::filesystem;

constexpr const char* kLockFolders[] = {"/run/lock", "/var/lock"};

// Where the lock file of the simulator's device is made: "" when no lock folder takes files.
std::string lock_file_of(const Sim& s) {
    const std::string device = fs::canonical(s.link).string();
    std::string name = device.substr(5);  // after /dev/
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    for (const char* dir : kLockFolders) {
        if (access(dir, W_OK | X_OK) == 0) return std::string(dir) + "/LCK.." + name;
    }
    return {};
}

// The program's path on PATH; "" when it is not there.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin:/usr/sbin:/sbin";
    dirs += ":/usr/sbin:/sbin";  // runuser lives there, also for a PATH without them
    std::size_t start = 0;
    while (start < dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Reads one line from a pipe (the first record of a running command), at most limit_s.
std::string read_line(int fd, double limit_s) {
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return line;
        line += c;
    }
    return line;
}

std::string read_rest(int fd) {
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

class CliPortLock : public clitest::SimFixture {
  protected:
    void TearDown() override {
        unsetenv("SOLVANTI_COM1");
        SimFixture::TearDown();
    }
};

// What the steady simulator measures: a value of another exchange in a record would show.
const json kMeasured = {
    {"counts", 812}, {"water_content", 6.66}, {"temperature", 21.5}, {"supply_voltage", 12.0}};

TEST_F(CliPortLock, ASecondProgramIsRefusedAtOnceNamingTheFirst) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    setenv("SOLVANTI_COM1", s->link.c_str(), 1);
    int first_out = -1;
    testproc::Child first(
        {clitest::cli_path(), "--port", "1", "--json", "measure", "--count", "4", "--every", "0.5"},
        &first_out);
    ASSERT_TRUE(first.started());
    std::string records = read_line(first_out, clitest::kRunLimit_s);
    ASSERT_FALSE(records.empty()) << "the first program measured nothing";

    // Between the first program's exchanges: it holds the port for its whole run.
    const std::string in_use =
        "COM 1 is in use by solvanti-cli (pid " + std::to_string(first.pid()) + ")";
    auto r = cli({"--port", "1", "settings"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "solvanti-cli: " + in_use + "\n");
    EXPECT_EQ(r.out.find("V1.03"), std::string::npos) << "nothing was read: " << r.out;
    r = cli({"--port", "1", "--json", "measure"});
    EXPECT_EQ(r.exit_code, 1);
    const json refused = parse_line(r.out);
    EXPECT_EQ(refused["error"], (json{{"code", "port_busy"}, {"message", in_use}})) << r.out;

    records += "\n" + read_rest(first_out);
    close(first_out);
    const auto lines = lines_of(records);
    ASSERT_EQ(lines.size(), 4U) << records;
    for (const std::string& line : lines) {
        const json j = parse_line(line);
        EXPECT_EQ(j["ok"], true) << line;
        for (const auto& [key, value] : kMeasured.items()) EXPECT_EQ(j[key], value) << line;
    }

    // The first has ended: the port is free again, and its lock file is gone with it.
    first.stop();
    r = cli({"--port", "1", "settings"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string lock_file = lock_file_of(*s);
    if (!lock_file.empty()) {
        EXPECT_FALSE(fs::exists(lock_file)) << lock_file;
    }
}

TEST_F(CliPortLock, TheLockFileOfAnotherToolIsHonouredAndAStaleOneTakenOver) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string lock_file = lock_file_of(*s);
    if (lock_file.empty()) GTEST_SKIP() << "neither /run/lock nor /var/lock takes files here";
    testproc::Child other({"sleep", "60"});
    ASSERT_TRUE(other.started());
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(other.pid()));
    std::ofstream(lock_file) << pid;

    auto r = cli({"--port", s->link, "settings"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, "solvanti-cli: " + s->link + " is in use by sleep (pid " +
                         std::to_string(other.pid()) + ")\n");
    EXPECT_TRUE(fs::exists(lock_file)) << "another program's lock stays";

    other.stop();  // the lock file outlives its program
    r = cli({"--port", s->link, "settings"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(lock_file));
}

// One device under two names in one run would have two exchange sequences on one line.
TEST_F(CliPortLock, OneDeviceUnderTwoNamesIsGivenTwice) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string device = fs::canonical(s->link).string();
    const std::string other_link = (dir_ / "same-sensor").string();
    fs::create_symlink(device, other_link);
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{"--port", "1," + s->link, "settings"},
         "port " + s->link + " is given twice (as 1 before it)"},
        {{"--port", s->link + "," + device, "measure"},
         "port " + device + " is given twice (as " + s->link + " before it)"},
        {{"--port", s->link, "--port", other_link, "--json", "settings"},
         "port " + other_link + " is given twice (as " + s->link + " before it)"},
        {{"--port", device + "," + other_link, "scan"},
         "port " + other_link + " is given twice (as " + device + " before it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const auto r = cli(c.args, {"SOLVANTI_COM1=" + s->link});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err, "solvanti-cli: " + c.reason + "\n");
        EXPECT_EQ(r.out, "");
    }
}

// Each run sets the terminal's exclusive mode while it talks and clears it before it closes, so
// the next run (of the same user, who is not let past that mode as root is) finds the port free.
TEST_F(CliPortLock, ThreeRunsInARowAsANormalUser) {
    Sim* s = add_sim();
    ASSERT_NE(s, nullptr);
    const std::string device = fs::canonical(s->link).string();
    std::vector<std::string> prefix;
    std::string cli = clitest::cli_path();
    if (geteuid() == 0) {
        // Root is let past the exclusive mode: the runs go as nobody, with a copy of the tool
        // that nobody may run and the simulator's terminal made theirs (as a serial adapter
        // is the dialout group's).
        if (const std::string setpriv = find_program("setpriv"); !setpriv.empty()) {
            prefix = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
        } else if (const std::string runuser = find_program("runuser"); !runuser.empty()) {
            prefix = {runuser, "-u", "nobody", "--"};
        } else {
            GTEST_SKIP() << "no way to run as another user here (neither setpriv nor runuser)";
        }
        const fs::path copy = dir_ / "bin" / "solvanti-cli";
        fs::create_directories(copy.parent_path());
        fs::copy_file(clitest::cli_path(), copy, fs::copy_options::overwrite_existing);
        for (const fs::path& p : {dir_, copy.parent_path(), copy}) {
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
        }
        ASSERT_EQ(chown(device.c_str(), 65534, 65534), 0);
        cli = copy.string();
    }
    for (int run = 1; run <= 3; ++run) {
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {cli, "--port", s->link, "settings"});
        const auto r = testproc::run(args, {"HOME=" + dir_.string()}, clitest::kRunLimit_s);
        EXPECT_EQ(r.exit_code, 0) << "run " << run << ": " << r.err;
        EXPECT_NE(r.out.find("serial_number: SV23-000457"), std::string::npos)
            << "run " << run << ": " << r.out;
    }
}

}  // namespace
