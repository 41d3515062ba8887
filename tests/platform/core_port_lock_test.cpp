// One program per device: the port services lock a pseudo-terminal the way other programs see
// it (flock on the device, the lock file in the lock folder), keep it from one exchange to the
// next while the port is held, and clear the exclusive mode before they close.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/port_lock.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"

namespace {

namespace fs = std::filesystem;
using solvanti::serial::describe_process;
using solvanti::serial::lock_serial_device;
using solvanti::serial::uucp_lock_dir;
using solvanti::serial::uucp_lock_name;

constexpr int kPort = 17;

class PortLockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        pts_ = ptsname(master_);
        setenv("SOLVANTI_COM17", pts_.c_str(), 1);
        const std::string dir = uucp_lock_dir();
        if (!dir.empty()) lock_file_ = dir + "/" + uucp_lock_name(pts_);
    }
    void TearDown() override {
        ReleaseComPort(kPort);
        CloseCom(kPort);
        unsetenv("SOLVANTI_COM17");
        close(master_);
        if (!lock_file_.empty()) {
            std::error_code ec;
            fs::remove(lock_file_, ec);
        }
    }

    int open_port() { return OpenComConfig(kPort, "", 9600, kParityNone, 8, 1, 512, 512); }

    // Whether a second taker (another descriptor, as another program has) gets the device, and
    // the holder it is told of when not.
    bool free_for_another(std::string* holder = nullptr) {
        int error = 0;
        std::string who;
        auto lock = lock_serial_device(pts_, error, who);
        if (holder != nullptr) *holder = who;
        return lock != nullptr;
    }

    std::string lock_file_text() const {
        std::ifstream in(lock_file_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    int master_ = -1;
    std::string pts_;
    std::string lock_file_;  // "" when no lock folder may be written here
};

TEST(PortLockNames, LockFileNamesFollowTheDevice) {
    const struct {
        const char* device;
        const char* name;
    } cases[] = {
        {"/dev/ttyUSB0", "LCK..ttyUSB0"},
        {"/dev/ttyS1", "LCK..ttyS1"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-FTDI", "LCK..serial_by-id_usb-FTDI"},
        {"/tmp/sim/com", "LCK..com"},
    };
    for (const auto& c : cases) EXPECT_EQ(uucp_lock_name(c.device), c.name) << c.device;
}

TEST_F(PortLockTest, AnOpenPortIsRefusedToAnotherTakerNamingThisProgram) {
    ASSERT_EQ(open_port(), 0);
    std::string holder;
    EXPECT_FALSE(free_for_another(&holder));
    EXPECT_EQ(holder, describe_process(getpid()));
    EXPECT_NE(holder.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos);
    if (!lock_file_.empty()) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(getpid()));
        EXPECT_EQ(lock_file_text(), expected) << "the pid, ten characters, right aligned";
    }

    // Not held: the lock goes with the port, lock file and all.
    CloseCom(kPort);
    EXPECT_TRUE(free_for_another());
    if (!lock_file_.empty()) {
        EXPECT_FALSE(fs::exists(lock_file_));
    }
}

TEST_F(PortLockTest, AHeldPortKeepsItsLockBetweenExchanges) {
    ASSERT_EQ(HoldComPort(kPort), 0);
    EXPECT_FALSE(free_for_another()) << "held before the first open";
    for (int exchange = 0; exchange < 3; ++exchange) {
        ASSERT_EQ(open_port(), 0);
        CloseCom(kPort);
        EXPECT_FALSE(free_for_another()) << "between exchanges " << exchange;
    }
    ReleaseComPort(kPort);
    EXPECT_TRUE(free_for_another());
}

TEST_F(PortLockTest, AnotherProgramsLockRefusesTheOpenAtOnce) {
    // Its flock alone (no lock file): the holder is found in the kernel's list of locks.
    const int fd = open(pts_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(open_port(), kComInUse);
    EXPECT_EQ(ComPortHolder(kPort), describe_process(getpid()));
    EXPECT_EQ(HoldComPort(kPort), kComInUse);
    close(fd);
    EXPECT_EQ(open_port(), 0);
    EXPECT_EQ(ComPortHolder(kPort), "") << "a taken lock forgets the refusal";
}

TEST_F(PortLockTest, ALockFileOfALiveProcessRefusesAndADeadOnesIsTakenOver) {
    if (lock_file_.empty()) GTEST_SKIP() << "no lock folder may be written here";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        pause();
        _exit(0);
    }
    {
        std::ofstream(lock_file_) << std::string(10 - std::to_string(child).size(), ' ') << child
                                  << "\n";
    }
    EXPECT_EQ(open_port(), kComInUse);
    EXPECT_EQ(ComPortHolder(kPort), describe_process(child));

    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_EQ(open_port(), 0) << "the dead process's lock is stale";
    char expected[16];
    std::snprintf(expected, sizeof expected, "%10d\n", static_cast<int>(getpid()));
    EXPECT_EQ(lock_file_text(), expected);
}

TEST_F(PortLockTest, TheExclusiveModeIsClearedBeforeTheClose) {
#ifdef TIOCGEXCL
    ASSERT_EQ(open_port(), 0);
    // The slave's flags as the kernel keeps them, read through a descriptor of the test's own
    // (root is let in despite the exclusive mode; a normal user is not, which is the point).
    const int fd = open(pts_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) GTEST_SKIP() << "the exclusive mode keeps this user out, as it should";
    int exclusive = 0;
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1) << "exclusive while open";
    CloseCom(kPort);
    ASSERT_EQ(ioctl(fd, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0) << "cleared once closed, though the other side stays open";
    close(fd);
#else
    GTEST_SKIP() << "this system cannot report the exclusive mode";
#endif
}

}  // namespace
