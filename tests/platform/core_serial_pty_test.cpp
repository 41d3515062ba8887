// The termios backend on real pseudo-terminal pairs: the test holds the master side, the port
// services open the slave through SOLVANTI_COM<n>, as the simulator's users do.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kPort = 7;

class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
        scratch_ = std::make_unique<testsupport::ScratchDir>("solvanti-pty");
        dir_ = scratch_->path();
        // The port is named by a link that a new pty can take over, as a re-plugged adapter
        // comes back under its old name.
        link_ = dir_ / "com";
        new_pty();
        setenv("SOLVANTI_COM7", link_.c_str(), 1);
    }
    void TearDown() override {
        CloseCom(kPort);
        if (master_ >= 0) close(master_);
        unsetenv("SOLVANTI_COM7");
        scratch_.reset();
    }

    void new_pty() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        std::error_code ec;
        fs::remove(link_, ec);
        fs::create_symlink(ptsname(master_), link_);
    }

    int open_port(long baud, int parity) {
        return OpenComConfig(kPort, "", baud, parity, 8, 1, 512, 512);
    }

    termios line() {
        termios t{};
        // On Linux the master reports the slave's settings.
        EXPECT_EQ(tcgetattr(master_, &t), 0);
        return t;
    }

    // What reaches the master side: exactly n bytes, or fewer once 5 s pass without more.
    Bytes master_read(std::size_t n) {
        Bytes got;
        while (got.size() < n) {
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            std::uint8_t buf[256];
            const ssize_t r = read(master_, buf, std::min(sizeof buf, n - got.size()));
            if (r <= 0) break;
            got.insert(got.end(), buf, buf + r);
        }
        return got;
    }

    void master_write(const Bytes& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    std::unique_ptr<testsupport::ScratchDir> scratch_;
    fs::path dir_;
    fs::path link_;
    int master_ = -1;
};

// Bytes a cooked terminal would eat or change: NUL, ^C, XON/XOFF, CR, LF, DEL, 0x81, 0xFF.
const Bytes kAwkward = {0x00, 0x03, 0x11, 0x13, 0x0D, 0x0A, 0x7F, 0x81, 0xFF, 0x1A, 0x04};

TEST_F(PtyTest, RawEightBitLineBothWays) {
    ASSERT_EQ(open_port(19200, kParityNone), 0);
    const termios t = line();
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);

    ASSERT_EQ(SetComTime(kPort, 2.0), 0);
    for (auto b : kAwkward) ASSERT_EQ(ComWrtByte(kPort, b), 1);
    EXPECT_EQ(WaitOutQEmpty(kPort, 2.0), 0);
    EXPECT_EQ(GetOutQLen(kPort), 0);
    EXPECT_EQ(master_read(kAwkward.size()), kAwkward);

    master_write(kAwkward);
    Bytes got;
    for (std::size_t i = 0; i < kAwkward.size(); ++i) {
        const int b = ComRdByte(kPort);
        ASSERT_GE(b, 0) << "byte " << i;
        got.push_back(static_cast<std::uint8_t>(b));
    }
    EXPECT_EQ(got, kAwkward);
}

TEST_F(PtyTest, SilenceGivesTheTimeoutCode) {
    ASSERT_EQ(open_port(9600, kParityNone), 0);
    ASSERT_EQ(SetComTime(kPort, 0.2), 0);
    EXPECT_EQ(ComRdByte(kPort), kComTimeout);
    master_write({0x55});
    EXPECT_EQ(ComRdByte(kPort), 0x55) << "the port still works after a time-out";
}

TEST_F(PtyTest, ReopenWhileOpenSwitchesBetweenFramedAndModbusSettings) {
    // Framed (8N1), Modbus (8E1), framed again, on the port held open all along: the pty
    // keeps no parity bit, yet each open must succeed and apply the rest.
    const struct {
        long baud;
        int parity;
        speed_t speed;
    } steps[] = {{9600, kParityNone, B9600},
                 {9600, kParityEven, B9600},
                 {19200, kParityEven, B19200},
                 {9600, kParityNone, B9600}};
    for (const auto& s : steps) {
        ASSERT_EQ(open_port(s.baud, s.parity), 0) << s.baud << " parity " << s.parity;
        const termios t = line();
        EXPECT_EQ(cfgetospeed(&t), s.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    }
    ASSERT_EQ(SetComTime(kPort, 2.0), 0);
    ASSERT_EQ(ComWrtByte(kPort, 0xA5), 1);
    EXPECT_EQ(master_read(1), Bytes{0xA5});
}

TEST_F(PtyTest, FlushInQDropsWhatArrivedBefore) {
    ASSERT_EQ(open_port(9600, kParityNone), 0);
    ASSERT_EQ(SetComTime(kPort, 0.5), 0);
    master_write({1, 2, 3, 4});
    ASSERT_EQ(ComRdByte(kPort), 1);  // the rest has arrived with it
    ASSERT_EQ(FlushInQ(kPort), 0);
    EXPECT_EQ(ComRdByte(kPort), kComTimeout);
    EXPECT_EQ(FlushOutQ(kPort), 0);
}

TEST_F(PtyTest, VanishedDeviceReportsAtOnceAndComesBackOnTheNextOpen) {
    ASSERT_EQ(open_port(9600, kParityNone), 0);
    ASSERT_EQ(SetComTime(kPort, 30.0), 0);
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        close(master_);
        master_ = -1;
    });
    const int rc = ComRdByte(kPort);
    unplug.join();
    EXPECT_LT(rc, 0);
    EXPECT_NE(rc, kComTimeout);
    const int again = ComRdByte(kPort);
    EXPECT_LT(again, 0);
    EXPECT_NE(again, kComTimeout) << "still gone: reported at once, not after 30 s";
    EXPECT_LT(ComWrtByte(kPort, 0x11), 0);

    // The adapter is back under its name; the program opens the port as before.
    new_pty();
    ASSERT_EQ(open_port(9600, kParityEven), 0);
    ASSERT_EQ(SetComTime(kPort, 2.0), 0);
    ASSERT_EQ(ComWrtByte(kPort, 0x42), 1);
    EXPECT_EQ(master_read(1), Bytes{0x42});
    master_write({0x24});
    EXPECT_EQ(ComRdByte(kPort), 0x24);
}

TEST_F(PtyTest, DevicesThatCannotServe) {
    setenv("SOLVANTI_COM8", (dir_ / "no-such-tty").c_str(), 1);
    EXPECT_EQ(OpenComConfig(8, "", 9600, 0, 8, 1, 512, 512), kComNoDevice);
    EXPECT_EQ(DescribeComPort(8), (dir_ / "no-such-tty").string() + " (not present)");
    EXPECT_EQ(ComRdByte(8), kComNotOpen);

    setenv("SOLVANTI_COM8", "/dev/null", 1);  // exists, but is no terminal
    EXPECT_EQ(OpenComConfig(8, "", 9600, 0, 8, 1, 512, 512), kComOpenFailed);
    unsetenv("SOLVANTI_COM8");

    EXPECT_EQ(open_port(12345, kParityNone), kComBadArgument) << "no such baud rate";
    EXPECT_EQ(ComPortDevice(kPort), link_.string());
}

TEST(PortNames, UsbAdaptersFirstThenTheRestEachByName) {
    using solvanti::serial::order_port_names;
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{}, {}},
        {{"/dev/ttyS1", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB0"},
         {"/dev/ttyACM0", "/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyS0", "/dev/ttyS1"}},
        {{"/dev/ttyAMA0", "/dev/rfcomm0", "/dev/ttyS0"},
         {"/dev/rfcomm0", "/dev/ttyAMA0", "/dev/ttyS0"}},
        // Only the name decides the group, not a directory that looks like one.
        {{"/dev/ttyUSB/x", "/dev/serial/ttyACM3"}, {"/dev/serial/ttyACM3", "/dev/ttyUSB/x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(order_port_names(c.in), c.out);
}

TEST(PortNames, EnvironmentNamesTheDevice) {
    setenv("SOLVANTI_COM42", "/dev/pts/99", 1);
    EXPECT_EQ(ComPortDevice(42), "/dev/pts/99");
    unsetenv("SOLVANTI_COM42");
    EXPECT_EQ(ComPortDevice(-1), "");
    EXPECT_EQ(ComPortDevice(0), "");
    EXPECT_EQ(DescribeComPort(0), "not present");
}

}  // namespace
