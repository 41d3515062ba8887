#pragma once
// The one way the tests start solvanti-sim: a child process with pipes on its standard input
// (control commands) and output (its device path first, then the answers), optionally on a fixed
// --link path, stopped (or killed) when this object goes. A killed simulator can be started again
// on the same link, as a sensor that is unplugged and plugged in again.
//
// Environment: SOLVANTI_BIN_DIR names the folder of the binaries (else the test's own folder);
// DRILL_SIM_VERBOSE=1 makes the simulator trace every byte on standard error.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsim {

inline std::string simulator_program() {
    if (const char* bin = std::getenv("SOLVANTI_BIN_DIR"); bin != nullptr && bin[0] != '\0') {
        return std::string(bin) + "/solvanti-sim";
    }
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string exe = n > 0 ? std::string(self, static_cast<std::size_t>(n)) : "./x";
    return exe.substr(0, exe.rfind('/')) + "/solvanti-sim";
}

inline bool simulator_built() {
    return access(simulator_program().c_str(), X_OK) == 0;
}

class SimProcess {
  public:
    // `link`: the --link path the simulator keeps pointing at its device ("" for none).
    explicit SimProcess(std::string link = "") : link_(std::move(link)) {}
    ~SimProcess() { kill_now(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // Starts the simulator with `extra` options (after --link and, when `steady`, --steady) and
    // waits, at most 10 s, for its device path and (with a link) for the link to be reachable.
    bool start(const std::vector<std::string>& extra = {}, bool steady = true) {
        kill_now();
        std::vector<std::string> args = {simulator_program()};
        if (!link_.empty()) args.insert(args.end(), {"--link", link_});
        if (steady) args.push_back("--steady");
        args.insert(args.end(), extra.begin(), extra.end());
        if (const char* v = std::getenv("DRILL_SIM_VERBOSE"); v != nullptr && v[0] == '1') {
            args.push_back("--verbose");
        }
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return false;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        in_fd_ = in[1];
        out_fd_ = out[0];
        if (pid_ <= 0) return false;
        // One device path per line served (one, or one per --sensor and per --bus).
        std::size_t sensors = 0;
        for (const std::string& a : extra) sensors += a == "--sensor" || a == "--bus" ? 1 : 0;
        devices_.clear();
        for (std::size_t i = 0; i < std::max<std::size_t>(sensors, 1); ++i) {
            const std::optional<std::string> path = read_line(10.0);
            if (!path || path->empty() || (*path)[0] != '/') return false;
            devices_.push_back(*path);
        }
        device_ = devices_.front();
        return link_.empty() || wait_for_path(link_, 10.0);
    }

    // Sends one control command and returns its answer line ("" when none came within 5 s).
    // A device that came back announces itself ("device PATH") between the answers.
    std::string answer(const std::string& line) {
        const std::string text = line + "\n";
        if (in_fd_ < 0 ||
            write(in_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            return "";
        }
        std::optional<std::string> got = read_line(5.0);
        while (got && got->rfind("device ", 0) == 0) {
            device_ = got->substr(7);
            got = read_line(5.0);
        }
        return got.value_or("");
    }
    // True when the command was answered "ok ...".
    bool command(const std::string& line) { return answer(line).rfind("ok", 0) == 0; }

    // The next line of standard output without its line end; nothing after `limit_s`.
    std::optional<std::string> read_line(double limit_s = 5.0) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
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
            all_output.append(buffer, static_cast<std::size_t>(n));
        }
    }

    // Ends its standard input (a pipe: the simulator then quits by itself).
    void close_stdin() {
        if (in_fd_ >= 0) close(in_fd_);
        in_fd_ = -1;
    }

    // Its exit code once it ended by itself, or -1 when it had to be killed after `limit_s`.
    int wait_exit(double limit_s = 5.0) {
        if (pid_ <= 0) return -1;
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill_now();
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Stops it at once (SIGTERM, SIGKILL after 2 s): the device vanishes as when the cable is
    // pulled.
    void kill_now() {
        close_stdin();
        if (out_fd_ >= 0) close(out_fd_);
        out_fd_ = -1;
        pending_.clear();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            pid_ = -1;
        }
    }

    // SIGKILL at once: the simulator cannot remove its link, which is left pointing at a pty
    // number that the kernel frees and hands to the next program that asks for one.
    void kill_hard() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        kill_now();
    }

    const std::string& link() const { return link_; }
    // The device the simulator serves now (its pseudo-terminal, or --device's); with several
    // --sensor or --bus, the first one's, and devices() has them all in order.
    const std::string& device() const { return device_; }
    const std::vector<std::string>& devices() const { return devices_; }
    // Everything read from its standard output so far.
    std::string all_output;

  private:
    static bool wait_for_path(const std::string& path, double limit_s) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
        struct stat st {};
        while (stat(path.c_str(), &st) != 0) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::string link_;
    std::string device_;
    std::vector<std::string> devices_;
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    std::string pending_;
};

}  // namespace testsim
