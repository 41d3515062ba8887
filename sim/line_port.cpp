/*
 * Opens the simulator's end of the line, either a fresh pseudo-terminal master or an existing
 * serial device, and manages the symbolic link that can name it. Both ways of opening hand back an
 * object that owns the descriptor until its destructor closes it. On a pty the tool chooses the
 * line settings, so they are only inspected after opening; on a device they are set here at each
 * change of mode.
 */
#include "line_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace solvanti::sim {
namespace {

// Reads errno, so the message must be built before a clean-up call such as close() or unlink() can
// overwrite it.
std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<LinePort> LinePort::OpenPty(std::string& error) {
    const int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = Errno("posix_openpt");
        return nullptr;
    }
    char name[128];
    if (grantpt(fd) != 0 || unlockpt(fd) != 0 || ptsname_r(fd, name, sizeof name) != 0) {
        error = Errno("preparing the pseudo-terminal");
        close(fd);
        return nullptr;
    }
    // Raw, so no byte of a frame is translated, swallowed or echoed. The speed stays at the
    // kernel's default: a tool that never sets 9600 baud is not answered, as on a real line.
    termios t{};
    if (tcgetattr(fd, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
    return std::unique_ptr<LinePort>(new LinePort(fd, true, name));
}

std::unique_ptr<LinePort> LinePort::OpenDevice(const std::string& path, std::string& error) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = Errno("opening " + path);
        return nullptr;
    }
    termios t{};
    // Doubles as the test for a serial device: on a regular file tcgetattr fails with ENOTTY.
    if (tcgetattr(fd, &t) != 0) {
        error = Errno(path + " is not a serial device");
        close(fd);
        return nullptr;
    }
    std::unique_ptr<LinePort> port(new LinePort(fd, false, path));
    port->ApplyMode(Mode::kZeta);
    return port;
}

LinePort::~LinePort() {
    close(fd_);
}

bool LinePort::LineSettingsMatch() const {
    if (!is_pty_) return true;
    termios t{};
    // On Linux a query on the master returns the slave's settings, which are the ones the tool has
    // made.
    if (tcgetattr(fd_, &t) != 0) return false;
    return cfgetospeed(&t) == B9600 && cfgetispeed(&t) == B9600 && (t.c_lflag & ECHO) == 0;
}

bool LinePort::PeerPresent() const {
    if (!is_pty_) return true;
    pollfd p{fd_, POLLIN, 0};
    // The zero timeout makes this a glance, not a wait. POLLHUP is reported without being asked
    // for, and a failed poll counts as present.
    if (poll(&p, 1, 0) < 0) return true;
    return (p.revents & POLLHUP) == 0;
}

void LinePort::ApplyMode(Mode mode) {
    if (is_pty_) return;
    termios t{};
    if (tcgetattr(fd_, &t) != 0) return;
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    // With PARODD cleared, PARENB below means even parity.
    t.c_cflag &= ~(CSTOPB | PARODD | CRTSCTS);
    if (mode == Mode::kModbus) {
        t.c_cflag |= PARENB;
    } else {
        t.c_cflag &= ~PARENB;
    }
    // Lets output already written leave under the old parity before the settings change.
    tcdrain(fd_);
    tcsetattr(fd_, TCSANOW, &t);
}

bool PointLink(const std::string& link, const std::string& target, std::string& error) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = link + " exists and is not a symbolic link; not replacing it";
        return false;
    }
    // The temporary name lies in the link's own directory because rename() replaces in one step
    // only within a file system. The process id keeps two running simulators apart.
    const std::string temp = link + ".new-" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = Errno("creating a link beside " + link);
        return false;
    }
    if (rename(temp.c_str(), link.c_str()) != 0) {
        error = Errno("placing the link " + link);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveLinkIfOurs(const std::string& link, const std::string& target) {
    char buf[4096];
    // readlink() adds no terminator, so one byte of the buffer is held back for it.
    const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = '\0';
    if (target == buf) unlink(link.c_str());
}

}  // namespace solvanti::sim
