// Device locks through flock() and UUCP lock files (see port_lock.h).
#ifndef _WIN32

#include "platform/port_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/serial.h"

namespace solvanti::serial {
namespace {

// Every open the lock makes: never the controlling terminal, never waiting for a carrier.
constexpr int kOpenFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

int open_error(int err) {
    if (err == ENOENT || err == ENODEV || err == ENXIO) return kComNoDevice;
    // The exclusive mode of a program that keeps no lock file refuses us before any lock could.
    if (err == EBUSY) return kComInUse;
    return kComOpenFailed;
}

// The device's own path, every symbolic link followed. On Linux the kernel names the node an
// open descriptor stands for in one readlink (realpath() asks once per path component).
std::string real_path(int fd, const std::string& path) {
#ifdef __linux__
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target && target[0] == '/') {
        return std::string(target, static_cast<std::size_t>(n));
    }
#else
    (void)fd;
#endif
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string out(real);
    std::free(real);
    return out;
}

// Whether a process with this pid runs (EPERM: it does, under another user).
bool process_alive(long pid) {
    if (pid <= 0) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The pid a lock file names: ten characters of ASCII as cu and minicom write it, or the four
// binary bytes of older programs; nothing when it is neither.
std::optional<long> read_lock_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    char text[64] = {};
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    if (n == static_cast<ssize_t>(sizeof(int))) {
        bool ascii = true;
        for (ssize_t i = 0; i < n; ++i) {
            if ((text[i] < '0' || text[i] > '9') && text[i] != ' ' && text[i] != '\n') {
                ascii = false;
            }
        }
        if (!ascii) {
            int binary = 0;
            std::memcpy(&binary, text, sizeof binary);
            return binary > 0 ? std::optional<long>(binary) : std::nullopt;
        }
    }
    char* end = nullptr;
    errno = 0;
    const long pid = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || pid <= 0) return std::nullopt;
    return pid;
}

// The pid that holds a flock on the node, as /proc/locks lists it (Linux): "1: FLOCK  ADVISORY
// WRITE 1234 00:05:17 0 EOF", the file system as major:minor in hex and then the inode.
std::optional<long> flock_holder(int fd) {
#ifdef __linux__
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream in(line);
        std::string index, kind, mode, access, node;
        long pid = 0;
        if (!(in >> index >> kind)) continue;
        if (kind == "->") continue;  // a waiter, not the holder
        if (!(in >> mode >> access >> pid >> node) || kind != "FLOCK") continue;
        unsigned maj = 0, min = 0;
        unsigned long long ino = 0;
        if (std::sscanf(node.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
        if (maj == major(st.st_dev) && min == minor(st.st_dev) &&
            ino == static_cast<unsigned long long>(st.st_ino)) {
            return pid;
        }
    }
#else
    (void)fd;
#endif
    return std::nullopt;
}

class UucpLock : public DeviceLock {
  public:
    UucpLock(int fd, std::string lock_file) : fd_(fd), lock_file_(std::move(lock_file)) {}
    ~UucpLock() override {
        // Only our own file goes: one that another program took over after a mistaken stale
        // judgement stays its.
        if (!lock_file_.empty() && read_lock_file(lock_file_) == static_cast<long>(::getpid())) {
            ::unlink(lock_file_.c_str());
        }
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

  private:
    int fd_;
    std::string lock_file_;
};

enum class FileLock { kTaken, kHeld, kNone };

#ifdef O_TMPFILE
// The pid written into a file without a name in `dir`, linked to `path` later; -1 where the
// folder's file system has no such files (or /proc is not there to link it by).
int unnamed_lock_file(const std::string& dir, const char* text) {
    const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    if (::write(fd, text, 11) != 11) {
        ::close(fd);
        return -1;
    }
    return fd;
}
#endif

// Makes the lock file in one step, so that nobody ever reads it half written: the text goes
// into a file without a name that is then linked to the lock's name (one file made, nothing to
// remove after), or where that cannot be done into a temporary file of ours, linked to the
// name and removed. kHeld with `pid` when a live process has it.
FileLock take_lock_file(const std::string& dir, const std::string& path, long& pid) {
    const long self = static_cast<long>(::getpid());
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", self);
    // Closed on every way out: the unnamed file vanishes with it unless it was linked.
    struct Unnamed {
        int fd = -1;
        ~Unnamed() {
            if (fd >= 0) ::close(fd);
        }
    } unnamed_file;
    int& unnamed = unnamed_file.fd;
    char unnamed_link[32] = {};
#ifdef O_TMPFILE
    unnamed = unnamed_lock_file(dir, text);
    std::snprintf(unnamed_link, sizeof unnamed_link, "/proc/self/fd/%d", unnamed);
#endif
    const std::string temporary = dir + "/LTMP." + std::to_string(self);
    // A lock taken over from a dead process may be lost to another taker in between: a few
    // rounds decide it.
    for (int round = 0; round < 3; ++round) {
        int linked = -1;
        int err = 0;
        if (unnamed >= 0) {
            linked = ::linkat(AT_FDCWD, unnamed_link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
            err = errno;
            if (linked != 0 && err != EEXIST) {
                // No /proc to link it by: the named temporary file instead.
                ::close(unnamed);
                unnamed = -1;
            }
        }
        if (unnamed < 0) {
            ::unlink(temporary.c_str());
            const int fd = ::open(temporary.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0) return FileLock::kNone;
            const bool written = ::write(fd, text, 11) == 11;
            ::close(fd);
            if (!written) {
                ::unlink(temporary.c_str());
                return FileLock::kNone;
            }
            linked = ::link(temporary.c_str(), path.c_str());
            err = errno;
            ::unlink(temporary.c_str());
        }
        if (linked == 0) return FileLock::kTaken;
        if (err != EEXIST) return FileLock::kNone;
        const std::optional<long> owner = read_lock_file(path);
        // Our own pid in a file we did not make is a dead process's that had our number (a
        // container starts its programs with few pids): ours to take over.
        if (owner && *owner != self && process_alive(*owner)) {
            pid = *owner;
            return FileLock::kHeld;
        }
        ::unlink(path.c_str());
    }
    return FileLock::kNone;
}

}  // namespace

std::string uucp_lock_name(const std::string& real_device) {
    std::string name;
    if (real_device.rfind("/dev/", 0) == 0) {
        name = real_device.substr(5);
    } else {
        const std::size_t slash = real_device.find_last_of('/');
        name = slash == std::string::npos ? real_device : real_device.substr(slash + 1);
    }
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return "LCK.." + name;
}

std::string uucp_lock_dir() {
    for (const char* dir : {"/run/lock", "/var/lock"}) {
        struct stat st {};
        if (::stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && ::access(dir, W_OK | X_OK) == 0) {
            return dir;
        }
    }
    return {};
}

std::string describe_process(long pid) {
    std::string name;
#ifdef __linux__
    // The name the program was started by, as a technician would type it; /proc's short name
    // (cut at 15 characters) where the command line cannot be read.
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::getline(cmdline, name, '\0');
    const std::size_t slash = name.find_last_of('/');
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.empty()) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::getline(comm, name);
    }
#endif
    // Only what can be shown on one line.
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (name.size() > 64) name.resize(64);
    if (name.empty()) name = "another program";
    return name + " (pid " + std::to_string(pid) + ")";
}

std::unique_ptr<DeviceLock> lock_serial_device(const std::string& device, int& error,
                                               std::string& holder) {
    holder.clear();
    const int fd = ::open(device.c_str(), kOpenFlags);
    if (fd < 0) {
        error = open_error(errno);
        if (error == kComInUse) holder = "another program";
        return nullptr;
    }
    if (!::isatty(fd)) {
        // No serial line, nothing to lock (and no lock file named after it).
        ::close(fd);
        error = kComOpenFailed;
        return nullptr;
    }
    // Looked for once: which folder takes lock files does not change while the program runs.
    static const std::string lock_dir = uucp_lock_dir();
    const std::string lock_file =
        lock_dir.empty() ? std::string() : lock_dir + "/" + uucp_lock_name(real_path(fd, device));

    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            // A program that also writes the lock file names itself there; one that does not
            // is found in the kernel's list of locks.
            std::optional<long> pid;
            if (!lock_file.empty()) pid = read_lock_file(lock_file);
            if (!pid || !process_alive(*pid)) pid = flock_holder(fd);
            ::close(fd);
            holder = pid ? describe_process(*pid) : "another program";
            error = kComInUse;
            return nullptr;
        }
        // A device without flock (some network file systems) keeps the lock file alone.
    }
    std::string made;
    if (!lock_file.empty()) {
        long pid = 0;
        switch (take_lock_file(lock_dir, lock_file, pid)) {
            case FileLock::kTaken:
                made = lock_file;
                break;
            case FileLock::kHeld:
                ::close(fd);
                holder = describe_process(pid);
                error = kComInUse;
                return nullptr;
            case FileLock::kNone:
                break;
        }
    }
    error = 0;
    return std::make_unique<UucpLock>(fd, made);
}

}  // namespace solvanti::serial

#endif  // !_WIN32
