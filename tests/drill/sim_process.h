#pragma once
// solvanti-sim as a child on a fixed --link path, steered through its standard input: every
// command waits a bounded time for its answer line, and the child is stopped (or killed) when
// this object goes. A killed simulator can be started again on the same path, as a sensor that
// is unplugged and plugged in again.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "link/child_process.h"

namespace drill {

inline std::string simulator_program() {
    const char* bin = std::getenv("SOLVANTI_BIN_DIR");
    return std::string(bin != nullptr ? bin : ".") + "/solvanti-sim";
}

class SimProcess {
  public:
    explicit SimProcess(std::string link) : link_(std::move(link)) {}
    ~SimProcess() { kill_now(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator and waits (at most 10 s) until its device is reachable under the link.
    bool start(const std::vector<std::string>& extra = {}) {
        kill_now();
        std::vector<std::string> args = {simulator_program(), "--link", link_, "--steady"};
        args.insert(args.end(), extra.begin(), extra.end());
        // DRILL_SIM_VERBOSE=1: the simulator traces every byte on standard error.
        if (const char* v = std::getenv("DRILL_SIM_VERBOSE"); v != nullptr && v[0] == '1') {
            args.push_back("--verbose");
        }
        child_ = std::make_unique<testproc::Child>(args, &out_fd_, &in_fd_);
        if (!child_->started()) return false;
        // Its first line is the device path; the link follows.
        if (!read_line(10.0)) return false;
        return testproc::wait_for_paths({link_}, 10.0);
    }

    // Sends one control command; true when it was answered "ok ...".
    bool command(const std::string& line) {
        const std::string text = line + "\n";
        if (in_fd_ < 0 ||
            write(in_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return false;
        }
        // A device that came back announces itself ("device PATH") between the answers.
        std::optional<std::string> answer = read_line(5.0);
        while (answer && answer->rfind("device ", 0) == 0) answer = read_line(5.0);
        return answer && answer->rfind("ok", 0) == 0;
    }

    // The device vanishes at once, as when the cable is pulled: SIGKILL, no clean-up of its own.
    void kill_now() {
        if (in_fd_ >= 0) close(in_fd_);
        if (out_fd_ >= 0) close(out_fd_);
        in_fd_ = out_fd_ = -1;
        pending_.clear();
        child_.reset();  // SIGTERM, then SIGKILL after 2 s
    }

    const std::string& link() const { return link_; }

  private:
    std::optional<std::string> read_line(double limit_s) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        for (;;) {
            const std::size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_fd_ < 0) return std::nullopt;
            pollfd fd{out_fd_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[256];
            const ssize_t n = read(out_fd_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::string link_;
    std::unique_ptr<testproc::Child> child_;
    int out_fd_ = -1;
    int in_fd_ = -1;
    std::string pending_;
};

}  // namespace drill
