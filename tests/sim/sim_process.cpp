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

double Now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int RemainingMs(double deadline) {
    const double left = deadline - Now_s();
    return left <= 0 ? 0 : static_cast<int>(left * 1000) + 1;
}

}  // namespace

std::string SimBinary() {
    // The tests live beside the binaries; the variable names that folder when it is set.
    if (const char* dir = std::getenv("SOLVANTI_BIN_DIR"); dir && *dir) {
        return std::string(dir) + "/solvanti-sim";
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string("./x");
    return exe.substr(0, exe.rfind('/')) + "/solvanti-sim";
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
}

bool SimProcess::Start(const std::vector<std::string>& args) {
    int to_child[2], from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(to_child[0], STDIN_FILENO);
        dup2(from_child[1], STDOUT_FILENO);
        close(to_child[0]);
        close(to_child[1]);
        close(from_child[0]);
        close(from_child[1]);
        std::vector<char*> argv;
        const std::string binary = SimBinary();
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
    const auto line = ReadLine();
    if (!line || line->empty() || (*line)[0] != '/') return false;
    path = *line;
    return true;
}

std::optional<std::string> SimProcess::ReadLine(double timeout_s) {
    const double deadline = Now_s() + timeout_s;
    while (true) {
        const std::size_t nl = pending_.find('\n');
        if (nl != std::string::npos) {
            std::string line = pending_.substr(0, nl);
            pending_.erase(0, nl + 1);
            return line;
        }
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, RemainingMs(deadline)) <= 0) return std::nullopt;
        char buf[512];
        const ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return std::nullopt;
        pending_.append(buf, static_cast<std::size_t>(n));
        all_output.append(buf, static_cast<std::size_t>(n));
    }
}

std::string SimProcess::Command(const std::string& line) {
    const std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) return {};
    return ReadLine().value_or("");
}

void SimProcess::CloseStdin() {
    if (in_ >= 0) close(in_);
    in_ = -1;
}

int SimProcess::Wait(double timeout_s) {
    const double deadline = Now_s() + timeout_s;
    while (pid_ > 0) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (Now_s() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        usleep(10000);
    }
    return -1;
}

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
    t.c_cflag = (t.c_cflag & ~CSIZE) | csize | CLOCAL | CREAD;
    if (echo) t.c_lflag |= ECHO;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    tcflush(fd_, TCIOFLUSH);
    return true;
}

void TestPort::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

bool TestPort::Write(const Bytes& bytes) {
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
        const ssize_t n = read(fd_, b, std::min(sizeof b, count - out.size()));
        if (n <= 0) break;
        out.insert(out.end(), b, b + n);
    }
    return out;
}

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
    const std::size_t n = static_cast<std::size_t>(frame[9]) << 8 | frame[10];
    const Bytes rest = Read(n + 2, deadline - Now_s());
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame.size() == 13 + n ? frame : Bytes{};
}

}  // namespace solvanti::sim::test
