#pragma once
// Child processes for tests that need a peer on a pseudo-terminal (socat, the simulator) or
// run a program of ours: every wait has a limit, and a child is never left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testproc {

// The running test's name as one path component: a parameterised test's "/" would nest.
inline std::string test_dir_name() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

// Whether an executable of that name is on PATH.
inline bool on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string p = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        const std::size_t end = p.find(':', start);
        const std::string dir = p.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

inline std::vector<char*> argv_of(std::vector<std::string>& args) {
    std::vector<char*> v;
    for (auto& a : args) v.push_back(a.data());
    v.push_back(nullptr);
    return v;
}

// A background child; stopped (SIGTERM, then SIGKILL) when it goes out of scope.
class Child {
  public:
    // stdout_fd_out: when not null, receives the read end of a pipe on the child's stdout.
    // stdin_fd_out: likewise the write end of a pipe on its stdin (kept open, the child sees
    // no end of input until it is closed).
    explicit Child(std::vector<std::string> args, int* stdout_fd_out = nullptr,
                   int* stdin_fd_out = nullptr) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        int out[2] = {-1, -1};
        int in[2] = {-1, -1};
        if (stdout_fd_out != nullptr && pipe2(out, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
            posix_spawn_file_actions_addclose(&actions, out[0]);
            posix_spawn_file_actions_addclose(&actions, out[1]);
        }
        if (stdin_fd_out != nullptr && pipe2(in, O_CLOEXEC) == 0) {
            posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
            posix_spawn_file_actions_addclose(&actions, in[0]);
            posix_spawn_file_actions_addclose(&actions, in[1]);
        }
        auto argv = argv_of(args);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (out[1] >= 0) close(out[1]);
        if (in[0] >= 0) close(in[0]);
        if (stdout_fd_out != nullptr) *stdout_fd_out = out[0];
        if (stdin_fd_out != nullptr) *stdin_fd_out = in[1];
    }
    ~Child() { stop(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {  // up to 2 s
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Waits until every path exists, at most limit_s seconds.
inline bool wait_for_paths(const std::vector<std::string>& paths, double limit_s) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    for (;;) {
        bool all = true;
        for (const auto& p : paths) all = all && std::filesystem::exists(p);
        if (all) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

struct RunResult {
    int exit_code = -1;  // -1: killed at the limit or did not start
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs a program to its end with extra environment entries ("NAME=value"), collecting its
// output; killed after limit_s seconds.
inline RunResult run(std::vector<std::string> args, const std::vector<std::string>& env_extra,
                     double limit_s) {
    RunResult r;
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    // An extra entry replaces the inherited one of its name (getenv takes the first).
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto equals = entry.find('=');
        const std::string name = entry.substr(0, equals == std::string::npos ? 0 : equals + 1);
        bool replaced = false;
        for (const std::string& extra : env_extra) {
            replaced |= !name.empty() && extra.rfind(name, 0) == 0;
        }
        if (!replaced) env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), env_extra.begin(), env_extra.end());
    auto envp = argv_of(env_strings);
    auto argv = argv_of(args);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(limit_s);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds) {
        if (f.fd >= 0) close(f.fd);
    }
    if (r.timed_out) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!r.timed_out && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

}  // namespace testproc
