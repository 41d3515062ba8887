/*
 * Gives tests the tool's end of a serial line: it opens a terminal device raw and non-blocking,
 * writes whole requests, and reads replies against a deadline. Waiting is done in poll, with the
 * time left recomputed on each pass, so bytes that trickle in cannot extend a timeout. The frame
 * reader is built on the plain byte reader, and a port must be opened before either can return
 * data.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace solvanti::sim::test {
namespace {

// The monotonic clock keeps deadlines unaffected by changes to the wall clock.
double Now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Rounds up so that 0.4 ms left becomes 1 rather than 0, which would end the wait early. A passed
// deadline gives 0, because poll would wait forever on a negative timeout.
int RemainingMs(double deadline) {
    const double left = deadline - Now_s();
    return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

}  // namespace

TestPort::~TestPort() {
    Close();
}

bool TestPort::Open(const std::string& path, speed_t speed, tcflag_t csize, bool echo) {
    Close();
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return false;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return false;
    cfmakeraw(&t);
    // The size bits are cleared first because cfmakeraw has set CS8, and CS7 merged into it would
    // still read as CS8. Echo likewise has to be set after cfmakeraw, which turns it off.
    t.c_cflag = (t.c_cflag & ~CSIZE) | csize | CLOCAL | CREAD;
    if (echo) t.c_lflag |= ECHO;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    // Drops bytes queued before the new settings, so a test does not take them for a reply.
    tcflush(fd_, TCIOFLUSH);
    return true;
}

void TestPort::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool TestPort::Write(const Bytes& bytes) {
    // A partial write counts as failure and is not continued.
    return write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

Bytes TestPort::Read(std::size_t count, double timeout_s) {
    Bytes out;
    const double deadline = Now_s() + timeout_s;
    while (out.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(deadline)) <= 0) break;
        if (p.revents & (POLLHUP | POLLERR)) break;
        std::uint8_t b[256];
        // Never takes more than the caller asked for, leaving later bytes queued for the next
        // read.
        const ssize_t n = read(fd_, b, std::min(sizeof b, count - out.size()));
        if (n <= 0) break;
        out.insert(out.end(), b, b + n);
    }
    return out;
}

// One deadline covers the marker hunt, header and remainder together. The check value is returned
// in the frame but not verified here.
Bytes TestPort::ReadZetaFrame(double timeout_s) {
    const double deadline = Now_s() + timeout_s;
    Bytes frame;
    while (frame.empty()) {
        const Bytes b = Read(1, deadline - Now_s());
        if (b.empty()) return {};
        if (b[0] == 0x81) frame = b;
    }
    const Bytes header = Read(10, deadline - Now_s());
    frame.insert(frame.end(), header.begin(), header.end());
    if (frame.size() != 11) return {};
    // The length is high byte first: 00 03 means 3 payload bytes, so 5 more are read with the
    // check value, for a frame of 16.
    const std::size_t n = static_cast<std::size_t>(frame[9]) << 8 | frame[10];
    const Bytes rest = Read(n + 2, deadline - Now_s());
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame.size() == 13 + n ? frame : Bytes{};
}

}  // namespace solvanti::sim::test
