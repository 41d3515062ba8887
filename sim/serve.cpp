#include "serve.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "control_commands.h"
#include "line_port.h"

namespace solvanti::sim {
namespace {

volatile sig_atomic_t g_stop = 0;

void OnSignal(int) {
    g_stop = 1;
}

void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    // A closed stdout must not kill us mid-reply; a background start must not stop us on read.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);
}

double Now_s() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Trace(bool verbose, const char* dir, const std::vector<std::uint8_t>& bytes) {
    if (!verbose || bytes.empty()) return;
    std::string line = dir;
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

// Whether the end of standard input means the one who started us is gone.
bool EofQuits() {
    struct stat st {};
    if (fstat(STDIN_FILENO, &st) != 0) return false;
    return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode);
}

class Server {
  public:
    explicit Server(const ServeOptions& o) : options_(o), sim_(o.sim) {}

    int Run() {
        std::string error;
        port_ = options_.device ? LinePort::OpenDevice(*options_.device, error)
                                : LinePort::OpenPty(error);
        if (!port_) {
            std::fprintf(stderr, "solvanti-sim: %s\n", error.c_str());
            return 1;
        }
        if (options_.link && !PointLink(*options_.link, port_->path(), error)) {
            std::fprintf(stderr, "solvanti-sim: %s\n", error.c_str());
            return 1;
        }
        linked_target_ = port_->path();
        PrintLine(port_->path());
        InstallSignals();
        eof_quits_ = EofQuits();
        while (!g_stop && !quit_) Step();
        if (options_.link) RemoveLinkIfOurs(*options_.link, linked_target_);
        return 0;
    }

  private:
    void Step() {
        // The time is taken before the waiting bytes are: a silence is judged at a moment when
        // the line really had nothing waiting, never across a stretch in which this process
        // was not scheduled while the rest of a request sat in the buffer.
        // Also while nobody holds the port open: a sensor takes the bytes a PC wrote just before
        // closing its port (a request that expects no reply), and leaving them waiting would
        // hand them to the sensor late, in one lump with the next request.
        const double now = Now_s();
        if (!standby_) DrainPort();
        if (standby_) {
            if (now >= back_at_s_) ComeBack();
        } else {
            const bool peer = port_->PeerPresent();
            hung_up_ = !peer;
            Emission e = sim_.Poll(now, peer);
            Trace(options_.verbose, "tx", e.bytes);
            out_.insert(out_.end(), e.bytes.begin(), e.bytes.end());
            Flush();
            if (e.disconnect) Vanish(now);
            if (!standby_ && sim_.mode() != applied_mode_ && out_.empty() &&
                !sim_.HasPendingOutput()) {
                port_->ApplyMode(sim_.mode());
                applied_mode_ = sim_.mode();
            }
        }
        Wait(now);
    }

    void Flush() {
        while (!out_.empty()) {
            const ssize_t n = write(port_->fd(), out_.data(), out_.size());
            if (n <= 0) break;  // full: keep the rest for POLLOUT
            out_.erase(out_.begin(), out_.begin() + n);
        }
        if (out_.size() > kMaxOut) out_.resize(kMaxOut);
    }

    void Vanish(double now) {
        // The new pty is made before the old one goes, so it cannot get the same number and a
        // tool still holding the old slave sees a different device come back.
        std::string error;
        // While the device is gone its name is gone too, as a pulled USB adapter's is: a link
        // left pointing at the old pty's number would lead a tool into whichever pty gets that
        // number next, another program's. ComeBack() points it at the new one.
        if (options_.link) RemoveLinkIfOurs(*options_.link, linked_target_);
        next_port_ = options_.device ? nullptr : LinePort::OpenPty(error);
        if (!options_.device && !next_port_) {
            std::fprintf(stderr, "solvanti-sim: cannot recreate the pty: %s\n", error.c_str());
        }
        out_.clear();
        if (options_.device) {
            port_.reset();
        } else {
            port_ = std::move(next_port_);
            if (!port_) {
                quit_ = true;
                return;
            }
        }
        standby_ = true;
        back_at_s_ = now + kVanished_s;
    }

    void ComeBack() {
        if (options_.device) {
            std::string error;
            port_ = LinePort::OpenDevice(*options_.device, error);
            if (!port_) {
                std::fprintf(stderr, "solvanti-sim: %s\n", error.c_str());
                quit_ = true;
                return;
            }
        }
        std::string error;
        if (options_.link) {
            if (!PointLink(*options_.link, port_->path(), error)) {
                std::fprintf(stderr, "solvanti-sim: %s\n", error.c_str());
            } else {
                linked_target_ = port_->path();
            }
        }
        standby_ = false;
        sim_.Reconnected();
        applied_mode_ = Mode::kZeta;
        port_->ApplyMode(sim_.mode());
        applied_mode_ = sim_.mode();
        PrintLine("device " + port_->path());
    }

    void Wait(double now) {
        pollfd fds[2];
        nfds_t n = 0;
        int port_index = -1;
        int stdin_index = -1;
        // A hung-up master reports POLLHUP at once, every time: poll it on a short beat instead.
        if (!standby_ && !hung_up_) {
            port_index = static_cast<int>(n);
            fds[n++] = {port_->fd(), static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0};
        }
        if (stdin_open_) {
            stdin_index = static_cast<int>(n);
            fds[n++] = {STDIN_FILENO, POLLIN, 0};
        }
        double wait_s = standby_ ? back_at_s_ - now : sim_.NextDue_s() - now;
        if (hung_up_) wait_s = std::min(wait_s, 0.02);
        wait_s = std::clamp(wait_s, 0.0, 1.0);
        const int timeout_ms = static_cast<int>(std::ceil(wait_s * 1000.0));
        if (poll(fds, n, timeout_ms) <= 0) return;
        if (port_index >= 0 && (fds[port_index].revents & POLLIN)) ReadPort();
        if (port_index >= 0 && (fds[port_index].revents & POLLOUT)) Flush();
        if (stdin_index >= 0 &&
            (fds[stdin_index].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            ReadStdin();
    }

    void DrainPort() {
        while (ReadPort()) {
        }
    }

    // Reads what is waiting; false when nothing was.
    bool ReadPort() {
        std::uint8_t buf[4096];
        const ssize_t n = read(port_->fd(), buf, sizeof buf);
        if (n <= 0) return false;
        const std::vector<std::uint8_t> bytes(buf, buf + n);
        const double now = Now_s();
        if (!port_->LineSettingsMatch()) {
            if (options_.verbose) {
                std::fprintf(stderr,
                             "rx %zd bytes ignored: the line is not 9600 baud without echo\n", n);
            }
            sim_.ReceiveGarbled(now);
            return true;
        }
        Trace(options_.verbose, "rx", bytes);
        // Bytes found waiting continue a request: a real silence shows as a poll that timed
        // out, after which Step() judges it.
        sim_.Receive(bytes, now, /*judge_silence=*/false);
        return true;
    }

    void ReadStdin() {
        char buf[1024];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            stdin_open_ = false;
            if (eof_quits_) quit_ = true;
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                if (line_.size() < kMaxLine) line_ += buf[i];
                continue;
            }
            const ControlCommand c = ParseControlCommand(line_);
            const std::string answer = ApplyControlCommand(c, line_, sim_);
            if (!answer.empty()) PrintLine(answer);
            if (c.kind == ControlCommand::Kind::kQuit) quit_ = true;
            line_.clear();
        }
    }

    static constexpr std::size_t kMaxOut = 65536;
    static constexpr std::size_t kMaxLine = 1024;

    ServeOptions options_;
    Simulator sim_;
    std::unique_ptr<LinePort> port_;
    std::unique_ptr<LinePort> next_port_;
    std::string linked_target_;
    std::vector<std::uint8_t> out_;
    std::string line_;
    Mode applied_mode_ = Mode::kZeta;
    bool stdin_open_ = true;
    bool eof_quits_ = false;
    bool quit_ = false;
    bool hung_up_ = false;
    bool standby_ = false;
    double back_at_s_ = 0;
};

}  // namespace

int Serve(const ServeOptions& options) {
    return Server(options).Run();
}

}  // namespace solvanti::sim
