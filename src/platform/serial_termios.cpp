// Real serial devices and pseudo-terminals through termios (Linux, macOS).
#ifndef _WIN32

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/port_lock.h"
#include "platform/serial.h"
#include "platform/serial_backend.h"
#include "platform/wait_hook.h"

namespace solvanti::serial {
namespace {

bool speed_for(long baud, speed_t& out) {
    static const struct {
        long baud;
        speed_t speed;
    } kSpeeds[] = {
        {50, B50},         {75, B75},         {110, B110},       {134, B134},     {150, B150},
        {200, B200},       {300, B300},       {600, B600},       {1200, B1200},   {1800, B1800},
        {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200}, {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400},
#ifdef B460800
        {460800, B460800},
#endif
#ifdef B921600
        {921600, B921600},
#endif
    };
    for (const auto& s : kSpeeds) {
        if (s.baud == baud) {
            out = s.speed;
            return true;
        }
    }
    return false;
}

tcflag_t size_flag(int data_bits) {
    switch (data_bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

// A pseudo-terminal carries no line, so it has no parity to set: this kernel drops PARENB
// silently on the first tcsetattr and then refuses it with EINVAL on the next. The simulator
// and the tests run the Modbus settings over one, so for a pty parity is left out.
bool is_pseudo_terminal(const struct stat* st, const std::string& device) {
#ifdef __linux__
    if (st != nullptr && S_ISCHR(st->st_mode)) {
        const unsigned m = major(st->st_rdev);
        if (m >= 136 && m <= 143) return true;  // Unix98 pty slaves
    }
#else
    (void)st;
#endif
    char* real = realpath(device.c_str(), nullptr);
    if (real == nullptr) return false;
    const std::string path(real);
    std::free(real);
    if (path.starts_with("/dev/pts/")) return true;
    // macOS: /dev/ttys000 and on.
    return path.size() > 9 && path.starts_with("/dev/ttys") && path[9] >= '0' && path[9] <= '9';
}

int open_error(int err) {
    return (err == ENOENT || err == ENODEV || err == ENXIO) ? kComNoDevice : kComOpenFailed;
}

class TermiosConnection : public Connection {
  public:
    // `st`: the descriptor's fstat, nullptr when it failed.
    TermiosConnection(int fd, const struct stat* st, bool pty) : fd_(fd), pty_(pty) {
        if (st != nullptr) {
            node_ = NodeStamp{static_cast<std::uint64_t>(st->st_dev),
                              static_cast<std::uint64_t>(st->st_ino),
                              static_cast<std::uint64_t>(st->st_rdev), 0};
        }
    }
    ~TermiosConnection() override {
#ifdef TIOCNXCL
        // The exclusive mode belongs to the terminal, not to this descriptor: a pty whose
        // other side stays open (the simulator) would otherwise refuse every later open of
        // anyone but root, this tool's next exchange included.
        (void)ioctl(fd_, TIOCNXCL);
#endif
        ::close(fd_);
    }

    int apply(const LineSettings& s) {
        speed_t speed;
        if (!speed_for(s.baud, speed)) return kComBadArgument;
        termios t{};
        if (tcgetattr(fd_, &t) != 0) return errno == EIO ? kComIoError : kComOpenFailed;
        cfmakeraw(&t);
        t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
#ifdef CRTSCTS
        t.c_cflag &= ~CRTSCTS;
#endif
        t.c_cflag |= CLOCAL | CREAD | HUPCL | size_flag(s.data_bits);
        if (s.stop_bits == 2) t.c_cflag |= CSTOPB;
        t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
        if (s.parity != kParityNone && !pty_) {
            t.c_cflag |= PARENB;
            if (s.parity == kParityOdd) t.c_cflag |= PARODD;
            t.c_iflag |= INPCK;
        }
        // Reads never block in the kernel: poll() bounds every wait, so a time-out and a
        // vanished device are both seen without a thread stuck in read().
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        baud_ = s.baud;
        if (cfsetispeed(&t, speed) != 0 || cfsetospeed(&t, speed) != 0) return kComBadArgument;
        if (tcsetattr(fd_, TCSANOW, &t) != 0) return errno == EIO ? kComIoError : kComOpenFailed;

        // tcsetattr succeeds when any one setting was taken; a device that quietly refused
        // the others must not pass for one that talks the protocol.
        termios got{};
        if (tcgetattr(fd_, &got) != 0) return kComIoError;
        const tcflag_t kLine = CSIZE | PARENB | PARODD | CSTOPB;
        if ((got.c_cflag & kLine) != (t.c_cflag & kLine) || cfgetospeed(&got) != speed) {
            return kComOpenFailed;
        }
        return 0;
    }

    int read_byte(double timeout_s) override {
        auto& clock = platform::clock();
        const double deadline = clock.now_s() + timeout_s;
        for (;;) {
            std::uint8_t byte;
            const ssize_t n = ::read(fd_, &byte, 1);
            if (n == 1) return byte;
            if (n == 0 && hung_up()) return kComIoError;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return kComIoError;
            }
            switch (platform::wait_for_fd(fd_, false, deadline)) {
                case platform::WaitEnd::Cancelled:
                    return kComCancelled;
                case platform::WaitEnd::Deadline:
                    // A byte may have come in the last instant.
                    if (::read(fd_, &byte, 1) == 1) return byte;
                    return kComTimeout;
                default:
                    break;
            }
        }
    }

    int write_byte(std::uint8_t byte, double timeout_s) override {
        auto& clock = platform::clock();
        const double deadline = clock.now_s() + timeout_s;
        for (;;) {
            const ssize_t n = ::write(fd_, &byte, 1);
            if (n == 1) return 1;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return kComIoError;
            }
            switch (platform::wait_for_fd(fd_, true, deadline)) {
                case platform::WaitEnd::Cancelled:
                    return kComCancelled;
                case platform::WaitEnd::Deadline:
                    return kComTimeout;
                default:
                    break;
            }
        }
    }

    // One write() for all of them where the kernel takes them: the bytes leave back to back.
    std::size_t write_bytes(const std::uint8_t* bytes, std::size_t count, double timeout_s,
                            int& error) override {
        auto& clock = platform::clock();
        const double deadline = clock.now_s() + timeout_s;
        std::size_t done = 0;
        error = 0;
        while (done < count) {
            const ssize_t n = ::write(fd_, bytes + done, count - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                error = kComIoError;
                return done;
            }
            switch (platform::wait_for_fd(fd_, true, deadline)) {
                case platform::WaitEnd::Cancelled:
                    error = kComCancelled;
                    return done;
                case platform::WaitEnd::Deadline:
                    error = kComTimeout;
                    return done;
                default:
                    break;
            }
        }
        return done;
    }

    int out_queue_len() override {
        int n = 0;
        if (ioctl(fd_, TIOCOUTQ, &n) != 0) return kComIoError;
        return n;
    }

    // Not tcdrain(): on a line held up by flow control, or a pty whose other side reads
    // nothing, it would never return. No descriptor event says "drained", so the queue is
    // looked at again after the time its bytes take on the line at this baud rate.
    int wait_out_empty(double timeout_s) override {
        constexpr double kMinCheck_s = 0.0005;
        constexpr double kMaxCheck_s = 0.01;
        auto& clock = platform::clock();
        const double deadline = clock.now_s() + timeout_s;
        for (;;) {
            const int n = out_queue_len();
            if (n <= 0) return n;
            if (hung_up()) return kComIoError;
            const double now = clock.now_s();
            if (now >= deadline) return kComTimeout;
            const double line_s = n * 10.0 / static_cast<double>(baud_);
            const double check = std::fmin(std::fmax(line_s, kMinCheck_s), kMaxCheck_s);
            if (platform::wait_for_fd(-1, false, std::fmin(deadline, now + check)) ==
                platform::WaitEnd::Cancelled) {
                return kComCancelled;
            }
        }
    }

    void flush_in() override {
        tcflush(fd_, TCIFLUSH);
    }
    void flush_out() override {
        tcflush(fd_, TCOFLUSH);
    }
    int reconfigure(const LineSettings& settings) override {
        return apply(settings);
    }
    std::optional<NodeStamp> node() const override {
        return node_;
    }

  private:
    // A vanished device or a closed pty master raises POLLHUP; asked after a read found
    // nothing, so no byte of the peer's is lost by reporting it.
    bool hung_up() {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    int fd_;
    bool pty_;
    long baud_ = 9600;
    std::optional<NodeStamp> node_;
};

class TermiosBackend : public Backend {
  public:
    std::unique_ptr<Connection> open(int, const std::string& device, const LineSettings& settings,
                                     int& error) override {
        speed_t speed;
        if (!speed_for(settings.baud, speed)) {
            error = kComBadArgument;
            return nullptr;
        }
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            error = open_error(errno);
            return nullptr;
        }
        // No isatty() of its own: the settings' first tcgetattr() is that question, and a
        // descriptor that is no terminal fails it (kComOpenFailed).
#ifdef TIOCEXCL
        // Two programs on one sensor line garble each other's exchanges; keep others out
        // (all but root: the device lock, port_lock.h, keeps root out as well).
        (void)ioctl(fd, TIOCEXCL);
#endif
        struct stat st {};
        const struct stat* node = fstat(fd, &st) == 0 ? &st : nullptr;
        auto connection =
            std::make_unique<TermiosConnection>(fd, node, is_pseudo_terminal(node, device));
        const int rc = connection->apply(settings);
        if (rc != 0) {
            error = rc;
            return nullptr;
        }
        error = 0;
        return connection;
    }

    std::unique_ptr<DeviceLock> lock(const std::string& device, int& error,
                                     std::string& holder) override {
        return lock_serial_device(device, error, holder);
    }
};

}  // namespace

Backend& device_backend() {
    static TermiosBackend backend;
    return backend;
}

}  // namespace solvanti::serial

#endif  // !_WIN32
