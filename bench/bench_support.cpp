/*
 * Takes the time and memory figures of the benchmark programs and drives the simulator they
 * measure against. SimProcess spawns the simulator, talks to it line by line over two pipes and
 * learns the device path from its first output line; the bare-line functions then open that path
 * as a raw serial line. measure_rig_latency joins the two: it builds requests closed by crc16,
 * times them with bare_exchange, subtracts the reply's nominal duration and keeps the median.
 * Failures come back as values such as -1, 0 or an empty string, so callers have to check for
 * them.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace bench {

// The zero point of this clock is arbitrary, so only differences between two readings mean
// anything. Setting the system's date does not make it jump, which keeps the deadlines below
// valid.
double now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Interpolates linearly between the two nearest ranks. For {1, 2, 4, 10} and p = 0.5 the rank is
// 0.5 * 3 = 1.5, so the result lies halfway between 2 and 4: 3. The vector is taken by value
// because it gets sorted; an empty one gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = p * static_cast<double>(values.size() - 1);
    const auto low = static_cast<std::size_t>(at);
    // At p = 1 the rank is already the last index, and the clamp keeps the upper neighbour inside
    // the vector.
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - static_cast<double>(low));
}

double median(std::vector<double> values) {
    return percentile(std::move(values), 0.5);
}

double min_of(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

void table_row(const std::string& figure, const std::string& measured, const std::string& goal,
               const std::string& verdict) {
    std::printf("ROW|%s|%s|%s|%s\n", figure.c_str(), measured.c_str(), goal.c_str(),
                verdict.c_str());
    // Standard output is block-buffered when it goes to a pipe or a file; the flush gets the row
    // out at once, even if the program ends abnormally later.
    std::fflush(stdout);
}

std::string format(const char* fmt, ...) {
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Text beyond 511 characters is cut off, and the result is still terminated.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

double process_cpu_s() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The measures of memory read /proc with read() and parse it with the C library alone: a
// stream (std::ifstream, operator>>) would bring a stretch of the C++ library's pages (file
// buffers, locales, number parsing) into the very figure it reads, in both subjects alike.
namespace {

// A /proc file whole, ended by a '\0'; empty when it cannot be read.
std::vector<char> proc_text(const char* path) {
    std::vector<char> text;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    std::size_t used = 0;
    for (;;) {
        // The size of a /proc file is not known beforehand, so the buffer grows by 64 KiB whenever
        // less than 4 KiB is free, and reading goes on until read() returns 0.
        if (text.size() - used < 4096) text.resize(text.size() + 65536);
        const ssize_t n = read(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    close(fd);
    // The extra byte holds the terminator that strstr, strchr and strtod rely on. A file that
    // opens but holds nothing therefore gives one '\0', while a failed open gives an empty vector.
    text.resize(used + 1);
    text[used] = '\0';
    return text;
}

}  // namespace

double resident_mib() {
    const std::vector<char> status = proc_text("/proc/self/status");
    if (status.empty()) return 0;
    const char* at = std::strstr(status.data(), "\nVmRSS:");
    // The 7 skips "\nVmRSS:" itself; strtod passes over the blanks and stops at the unit. The
    // kernel reports KiB, so 20480 gives 20 MiB.
    return at == nullptr ? 0 : std::strtod(at + 7, nullptr) / 1024.0;
}

std::vector<std::pair<std::string, double>> resident_by_kind() {
    // kind_of returns indices into this table, so its order and the numbers there must change
    // together.
    static const char* const kKinds[] = {
        "the program's own binary",
        "heap and anonymous memory",
        "the X server's shared image of the windows",
        "Qt Widgets",
        "Qt Gui and Core",
        "other Qt libraries and plugins",
        "the C++ runtime (libstdc++, libgcc_s, libm)",
        "fonts and font caches",
        "other libraries",
        "other files",
    };
    constexpr std::size_t kCount = sizeof kKinds / sizeof kKinds[0];
    char self[4096] = {};
    // readlink writes no terminator, so one byte of the buffer is held back for it.
    const ssize_t self_length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (self_length > 0) self[self_length] = '\0';
    // `path` is the rest of a mapping's line: its path up to the line's end, or nothing.
    auto kind_of = [&self](const char* path, std::size_t length) -> std::size_t {
        char name[4096];
        length = std::min(length, sizeof name - 1);
        std::memcpy(name, path, length);
        name[length] = '\0';
        auto has = [&name](const char* part) { return std::strstr(name, part) != nullptr; };
        // The first match wins, so narrow tests come before wide ones: Widgets, Gui and Core
        // before any other libQt6, and every named library before the plain ".so". A path such as
        // libfontconfig.so.1 thus counts under fonts, not under other libraries.
        if (std::strcmp(name, self) == 0) return 0;
        if (name[0] == '\0' || name[0] == '[') return 1;  // [heap], [stack], anonymous
        if (has("memfd:") || has("SYSV") || has("/dev/shm/")) return 2;
        if (has("libQt6Widgets")) return 3;
        if (has("libQt6Gui") || has("libQt6Core")) return 4;
        if (has("libQt6") || has("/qt6/plugins/")) return 5;
        if (has("libstdc++") || has("libgcc_s") || has("/libm.so")) return 6;
        if (has(".ttf") || has(".otf") || has(".pcf") || has(".pfb") || has("fontconfig")) return 7;
        if (has(".so")) return 8;
        return 9;
    };
    double kib[kCount] = {};
    const std::vector<char> smaps = proc_text("/proc/self/smaps");
    // Each Rss line is added to the kind of the mapping line last seen above it; this start value
    // covers the case that none has come yet.
    std::size_t current = kCount - 1;
    for (const char* line = smaps.empty() ? nullptr : smaps.data(); line != nullptr && *line;) {
        const char* end = std::strchr(line, '\n');
        const std::size_t length = end == nullptr ? std::strlen(line) : end - line;
        if (std::strncmp(line, "Rss:", 4) == 0) {
            kib[current] += std::strtod(line + 4, nullptr);
        } else {
            // A mapping's first line: "start-end perms offset dev inode [path]".
            const char* dash = static_cast<const char*>(std::memchr(line, '-', length));
            const char* colon = static_cast<const char*>(std::memchr(line, ':', length));
            // Attribute lines have their colon first ("Size: ..."), whereas a mapping line starts
            // with an address range, so its dash comes before the colon of its device number.
            if (dash != nullptr && dash != line && (colon == nullptr || colon > dash)) {
                std::size_t pos = 0;
                for (int field = 0; field < 5 && pos < length; ++field) {
                    while (pos < length && line[pos] != ' ') ++pos;
                    while (pos < length && line[pos] == ' ') ++pos;
                }
                // After five fields pos stands at the path. For an anonymous mapping it stands at
                // the line's end, which passes length 0 and lands in kind 1.
                current = kind_of(line + pos, length - std::min(pos, length));
            }
        }
        line = end == nullptr ? nullptr : end + 1;
    }
    std::vector<std::pair<std::string, double>> result;
    for (std::size_t i = 0; i < kCount; ++i) result.emplace_back(kKinds[i], kib[i] / 1024.0);
    return result;
}

std::string executable_dir() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string exe(path, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

ProcessRun run_quiet(const std::vector<std::string>& args) {
    // argv needs writable strings, so it points into this copy, which has to stay unchanged until
    // the spawn is done.
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const double start = now_s();
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the first argument must be a usable path. Only standard
    // output is redirected; error messages of the child still show.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    // wait4 gives the usage of this one child. getrusage with RUSAGE_CHILDREN would give the
    // largest peak among all children waited for so far.
    wait4(pid, &status, 0, &usage);
    run.seconds = now_s() - start;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.peak_rss_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
    return run;
}

SimProcess::SimProcess(const std::string& sim_path, const std::string& link_path,
                       const std::vector<std::string>& args) {
    int in_pipe[2];
    int out_pipe[2];
    // Close-on-exec keeps these descriptors out of every spawned program; the child gets only the
    // duplicates made below as its standard input and output. A stray copy of a write end would
    // keep the reader from seeing end of file.
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return;
    if (pipe2(out_pipe, O_CLOEXEC) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return;
    }
    std::vector<std::string> words = {sim_path};
    if (!link_path.empty()) words.insert(words.end(), {"--link", link_path});
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, sim_path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here so that read_line sees end of file when the simulator
    // exits, instead of waiting out its time limit.
    close(in_pipe[0]);
    close(out_pipe[1]);
    // Stored before the spawn result is checked, so the destructor closes both ends after a failed
    // start too.
    to_child_ = in_pipe[1];
    from_child_ = out_pipe[0];
    if (rc != 0) {
        std::fprintf(stderr, "bench: cannot start %s\n", sim_path.c_str());
        return;
    }
    pid_ = pid;
    device_ = read_line(10.0);
    // The link must point at the device before the tool looks for it.
    for (int i = 0; !link_path.empty() && i < 500 && access(link_path.c_str(), F_OK) != 0; ++i) {
        usleep(10000);
    }
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        command("quit");
        // A simulator that does not go within 2 s is ended; it is our own child.
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            // With WNOHANG the result is 0 while the child runs and its pid once it has been
            // reaped. After that the pid may belong to another process, so kill is reached only
            // when gone is still false.
            gone = waitpid(pid_, &status, WNOHANG) == pid_;
            if (!gone) usleep(10000);
        }
        if (!gone) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status, 0);
        }
    }
    if (to_child_ >= 0) close(to_child_);
    if (from_child_ >= 0) close(from_child_);
}

std::string SimProcess::command(const std::string& line) {
    const std::string text = line + "\n";
    // A partial write counts as a failure. Each command is paired with the next line the simulator
    // prints.
    if (write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
    return read_line(5.0);
}

// Returns the next line without its newline, or "" on time-out, end of file or read error. Bytes
// after the newline stay in pending_ for the next call: "ok\nerr" returns "ok" and keeps "err".
std::string SimProcess::read_line(double timeout_s) {
    const double deadline = now_s() + timeout_s;
    for (;;) {
        const std::size_t eol = pending_.find('\n');
        if (eol != std::string::npos) {
            std::string line = pending_.substr(0, eol);
            pending_.erase(0, eol + 1);
            return line;
        }
        const double left = deadline - now_s();
        if (left <= 0) return "";
        pollfd p{from_child_, POLLIN, 0};
        // The added 1 ms rounds up, so a remainder of 0.4 ms does not become a zero time-out that
        // spins. A time-out or an interrupted poll goes back to the deadline check above.
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
        char buf[512];
        const ssize_t n = read(from_child_, buf, sizeof buf);
        if (n <= 0) return "";
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

namespace {

// Bitwise CRC-16, lowest bit first, with the reflected polynomial 0xA001. Modbus uses start 0xFFFF
// and plain bytes; the framed protocol uses start 0 and inverts each byte before it enters.
std::uint16_t crc16(const std::vector<std::uint8_t>& bytes, std::uint16_t start, bool complement) {
    std::uint16_t crc = start;
    for (std::uint8_t b : bytes) {
        crc ^= complement ? static_cast<std::uint8_t>(~b) : b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

}  // namespace

int open_bare_line(const std::string& device) {
    // O_NOCTTY keeps the line from becoming the process's controlling terminal. O_NONBLOCK lets
    // bare_exchange read without hanging past its deadline. The caller owns the descriptor and
    // closes it.
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode switches off echo, line editing and character translation, which would otherwise
    // alter binary bytes such as 0x0D or 0x0A.
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Builds function 3 for a single register, high byte first, with the CRC low byte first. Slave 1,
// register 3 gives 01 03 00 03 00 01 with CRC 0x0A74, sent as 74 0A.
std::vector<std::uint8_t> modbus_read_request(int slave, int reg) {
    std::vector<std::uint8_t> r = {
        static_cast<std::uint8_t>(slave),      3, static_cast<std::uint8_t>(reg >> 8),
        static_cast<std::uint8_t>(reg & 0xFF), 0, 1};
    const std::uint16_t crc = crc16(r, 0xFFFF, false);
    r.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    r.push_back(static_cast<std::uint8_t>(crc >> 8));
    return r;
}

double bare_exchange(int fd, const std::vector<std::uint8_t>& request, bool one_write_per_byte,
                     std::size_t (*reply_length)(const std::vector<std::uint8_t>&),
                     std::size_t* reply_size) {
    // Drops input left over from an earlier exchange, which would otherwise count towards this
    // reply.
    tcflush(fd, TCIFLUSH);
    const double t0 = now_s();
    if (one_write_per_byte) {
        for (std::uint8_t b : request) {
            if (write(fd, &b, 1) != 1) return -1;
        }
    } else if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        return -1;
    }
    std::vector<std::uint8_t> reply;
    const double deadline = t0 + 1.0;
    // reply_length is asked again after every read, because a framed reply tells its length only
    // once its header is in. It is not called while the reply is empty.
    while (reply.empty() || reply.size() < reply_length(reply)) {
        const double left = deadline - now_s();
        if (left <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left * 1000) + 1);
        std::uint8_t buf[256];
        // The result of poll is not needed: with nothing to read, the non-blocking read returns -1
        // and the loop checks the deadline again.
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) reply.insert(reply.end(), buf, buf + n);
    }
    if (reply_size != nullptr) *reply_size = reply.size();
    return now_s() - t0;
}

std::size_t framed_length(const std::vector<std::uint8_t>& r) {
    // Asks for the 11 header bytes first, then adds the payload length from bytes 9 and 10 and two
    // CRC bytes. A payload of 10 gives 13 + 10 = 23.
    return r.size() < 11 ? 11 : 13u + r[9] * 256u + r[10];
}

std::size_t modbus_read_length(const std::vector<std::uint8_t>&) {
    // Slave, function, byte count, one register of two bytes and the CRC. A shorter reply does not
    // satisfy it, and the exchange ends as -1 at the time limit.
    return 7;
}

namespace {

// The latency of one bare exchange beyond the rig's time for its reply.
double bare_latency(int fd, const std::vector<std::uint8_t>& request, double byte_time_s,
                    std::size_t (*reply_length)(const std::vector<std::uint8_t>&)) {
    std::size_t n = 0;
    const double took = bare_exchange(fd, request, false, reply_length, &n);
    if (took < 0) return -1;
    // The first byte is due when the turnaround ends, so only n - 1 byte times follow. A Modbus
    // reply of 7 bytes at 11 bits each is due after 5 + 6 * 1.146 = 11.9 ms; one that took 12.4 ms
    // has about 0.5 ms of latency.
    return took - (0.005 + static_cast<double>(n - 1) * byte_time_s);
}

}  // namespace

RigLatency measure_rig_latency(SimProcess& sim, int rounds) {
    RigLatency result;
    const int fd = open_bare_line(sim.device());
    if (fd < 0) return result;

    // The last two header bytes are the payload length, 10 for "GetCounts!", and must change with
    // the text.
    std::vector<std::uint8_t> frame = {0x81, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE, 0, 10};
    for (char c : std::string("GetCounts!")) frame.push_back(static_cast<std::uint8_t>(c));
    const std::uint16_t zc = crc16(frame, 0, true);
    // This CRC goes out high byte first, the reverse of the Modbus order.
    frame.push_back(static_cast<std::uint8_t>(zc >> 8));
    frame.push_back(static_cast<std::uint8_t>(zc & 0xFF));

    const std::vector<std::uint8_t> read_counts = modbus_read_request(1, 3);

    std::vector<double> framed, modbus;
    for (int i = 0; i < rounds; ++i) {
        const double l = bare_latency(fd, frame, 10.0 / 9600.0, framed_length);
        // Timing jitter can put a latency slightly below zero, so values down to -1 ms are kept;
        // the -1 of a failed exchange is dropped.
        if (l >= -0.001) framed.push_back(l);
        usleep(20000);
    }
    // The Modbus rounds run only if the simulator accepts the switch; otherwise modbus_s keeps its
    // -1 and there is no mode to restore. The pause after each switch gives it time to take
    // effect.
    if (sim.command("mode modbus").rfind("ok", 0) == 0) {
        usleep(50000);
        for (int i = 0; i < rounds; ++i) {
            const double l = bare_latency(fd, read_counts, 11.0 / 9600.0, modbus_read_length);
            if (l >= -0.001) modbus.push_back(l);
            usleep(20000);
        }
        sim.command("mode zeta");
        usleep(50000);
    }
    close(fd);
    if (!framed.empty()) result.framed_s = median(framed);
    if (!modbus.empty()) result.modbus_s = median(modbus);
    return result;
}

LineHolder::LineHolder(const std::string& device) {
    const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // The tool marks the line exclusive whenever it opens it; with our descriptor keeping the
    // line open the mark outlives the tool's close. Try what the tool will do twice over.
    for (int i = 0; i < 2; ++i) {
        // The first probe meets an unmarked line and marks it; the second shows whether an open
        // still succeeds against that mark, which takes privilege.
        const int probe = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            // The mark belongs to the terminal, not to a descriptor, so it is cleared before
            // giving up; fd_ stays -1.
            ioctl(fd, TIOCNXCL);
            close(fd);
            return;
        }
        ioctl(probe, TIOCEXCL);
        close(probe);
    }
    // Clears the mark of the last probe, so that holding the line open does not itself shut out
    // others.
    ioctl(fd, TIOCNXCL);
    fd_ = fd;
}

LineHolder::~LineHolder() {
    if (fd_ >= 0) close(fd_);
}

}  // namespace bench
