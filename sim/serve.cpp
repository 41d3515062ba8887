#include "serve.h"

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus_line.h"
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

// One line: the port, the protocol state machine of each sensor on it (one, or several on a
// shared bus, who all hear every byte), the bytes waiting to go out and the --link name. The
// Loop below serves any number of lines.
class SensorLine {
  public:
    SensorLine(const ServeOptions& o, std::vector<SimConfig> configs,
               std::optional<std::string> link)
        : options_(o), link_(std::move(link)) {
        for (const SimConfig& c : configs) sims_.emplace_back(c);
    }

    bool Open(std::string& error) {
        port_ = options_.device ? LinePort::OpenDevice(*options_.device, error)
                                : LinePort::OpenPty(error);
        if (!port_) return false;
        if (link_ && !PointLink(*link_, port_->path(), error)) return false;
        linked_target_ = port_->path();
        return true;
    }

    void Close() {
        if (link_) RemoveLinkIfOurs(*link_, linked_target_);
    }

    std::vector<Simulator>& sims() { return sims_; }
    const std::string& path() const { return port_->path(); }
    bool failed() const { return failed_; }

    void Step(double now) {
        // The time is taken before the waiting bytes are: a silence is judged at a moment when
        // the line really had nothing waiting, never across a stretch in which this process
        // was not scheduled while the rest of a request sat in the buffer.
        // Also while nobody holds the port open: a sensor takes the bytes a PC wrote just before
        // closing its port (a request that expects no reply), and leaving them waiting would
        // hand them to the sensor late, in one lump with the next request.
        if (!standby_) DrainPort();
        if (standby_) {
            if (now >= back_at_s_) ComeBack();
        } else {
            const bool peer = port_->PeerPresent();
            hung_up_ = !peer;
            std::vector<std::vector<std::uint8_t>> talking;
            bool disconnect = false;
            bool pending = false;
            for (Simulator& sim : sims_) {
                Emission e = sim.Poll(now, peer);
                if (!e.bytes.empty()) talking.push_back(std::move(e.bytes));
                disconnect = disconnect || e.disconnect;
                pending = pending || sim.HasPendingOutput();
            }
            // Sensors that answer the same request talk at the same time: on a shared line
            // their bytes collide.
            const std::vector<std::uint8_t> bytes =
                talking.empty() ? std::vector<std::uint8_t>{}
                                : CollideOnLine(talking, sims_.front().mode() == Mode::kModbus);
            Trace(options_.verbose, "tx", bytes);
            out_.insert(out_.end(), bytes.begin(), bytes.end());
            Flush();
            if (disconnect) Vanish(now);
            // The line's settings follow the first sensor's mode (a bus is one mode in practice).
            const Mode mode = sims_.front().mode();
            if (!standby_ && mode != applied_mode_ && out_.empty() && !pending) {
                port_->ApplyMode(mode);
                applied_mode_ = mode;
            }
        }
    }

    // Adds this line's descriptor to `fds` (when it is to be watched) and returns how long the
    // line may be left alone.
    double Watch(std::vector<pollfd>& fds, double now) {
        index_ = -1;
        // A hung-up master reports POLLHUP at once, every time: poll it on a short beat instead.
        if (!standby_ && !hung_up_ && !failed_) {
            index_ = static_cast<int>(fds.size());
            fds.push_back(
                {port_->fd(), static_cast<short>(POLLIN | (out_.empty() ? 0 : POLLOUT)), 0});
        }
        double next_s = std::numeric_limits<double>::infinity();
        for (const Simulator& sim : sims_) next_s = std::min(next_s, sim.NextDue_s());
        double wait_s = standby_ ? back_at_s_ - now : next_s - now;
        if (hung_up_) wait_s = std::min(wait_s, 0.02);
        return wait_s;
    }

    void Handle(const std::vector<pollfd>& fds) {
        if (index_ < 0) return;
        const short revents = fds[static_cast<std::size_t>(index_)].revents;
        if (revents & POLLIN) ReadPort();
        if (revents & POLLOUT) Flush();
    }

  private:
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
        if (link_) RemoveLinkIfOurs(*link_, linked_target_);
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
                failed_ = true;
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
                failed_ = true;
                standby_ = false;
                return;
            }
        }
        std::string error;
        if (link_) {
            if (!PointLink(*link_, port_->path(), error)) {
                std::fprintf(stderr, "solvanti-sim: %s\n", error.c_str());
            } else {
                linked_target_ = port_->path();
            }
        }
        standby_ = false;
        for (Simulator& sim : sims_) sim.Reconnected();
        applied_mode_ = Mode::kZeta;
        port_->ApplyMode(sims_.front().mode());
        applied_mode_ = sims_.front().mode();
        PrintLine("device " + port_->path());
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
            for (Simulator& sim : sims_) sim.ReceiveGarbled(now);
            return true;
        }
        Trace(options_.verbose, "rx", bytes);
        // Bytes found waiting continue a request: a real silence shows as a poll that timed
        // out, after which Step() judges it.
        for (Simulator& sim : sims_) sim.Receive(bytes, now, /*judge_silence=*/false);
        return true;
    }

    static constexpr std::size_t kMaxOut = 65536;

    const ServeOptions& options_;
    std::optional<std::string> link_;
    std::vector<Simulator> sims_;
    std::unique_ptr<LinePort> port_;
    std::unique_ptr<LinePort> next_port_;
    std::string linked_target_;
    std::vector<std::uint8_t> out_;
    Mode applied_mode_ = Mode::kZeta;
    bool hung_up_ = false;
    bool standby_ = false;
    bool failed_ = false;
    double back_at_s_ = 0;
    int index_ = -1;
};

class Server {
  public:
    explicit Server(const ServeOptions& o) : options_(o) {}

    int Run() {
        if (options_.lines.empty()) {
            lines_.push_back(std::make_unique<SensorLine>(
                options_, std::vector<SimConfig>{options_.sim}, options_.link));
        } else {
            // Each sensor gets a seed of its own, so two of them do not wander in step.
            std::uint32_t n = 0;
            for (const LineSetup& setup : options_.lines) {
                std::vector<SimConfig> configs;
                for (std::size_t i = 0; i < setup.sensors.size(); ++i) {
                    configs.push_back(options_.sim);
                    configs.back().seed = options_.sim.seed + n++;
                }
                auto line = std::make_unique<SensorLine>(options_, configs, setup.link);
                for (std::size_t i = 0; i < setup.sensors.size(); ++i) {
                    ApplySensorSetup(setup.sensors[i], line->sims()[i]);
                }
                lines_.push_back(std::move(line));
            }
        }
        // "sensor N" counts the sensors of every line in order, those on a bus one by one.
        for (const auto& line : lines_) {
            for (Simulator& sim : line->sims()) sensors_.push_back(&sim);
        }
        for (const auto& line : lines_) {
            std::string error;
            if (!line->Open(error)) {
                std::fprintf(stderr, "solvanti-sim: %s\n", error.c_str());
                for (const auto& opened : lines_) opened->Close();
                return 1;
            }
        }
        for (const auto& line : lines_) PrintLine(line->path());
        InstallSignals();
        eof_quits_ = EofQuits();
        while (!g_stop && !quit_) Step();
        for (const auto& line : lines_) line->Close();
        return 0;
    }

  private:
    void Step() {
        const double now = Now_s();
        bool all_failed = true;
        for (const auto& line : lines_) {
            if (line->failed()) continue;
            line->Step(now);
            all_failed = all_failed && line->failed();
        }
        if (all_failed) {
            quit_ = true;
            return;
        }
        std::vector<pollfd> fds;
        double wait_s = 1.0;
        for (const auto& line : lines_) {
            if (!line->failed()) wait_s = std::min(wait_s, line->Watch(fds, now));
        }
        int stdin_index = -1;
        if (stdin_open_) {
            stdin_index = static_cast<int>(fds.size());
            fds.push_back({STDIN_FILENO, POLLIN, 0});
        }
        wait_s = std::clamp(wait_s, 0.0, 1.0);
        // To the nanosecond: a Modbus telegram is judged by pauses of 1.7 and 4 ms, which
        // whole milliseconds would blur.
        const auto ns = static_cast<long>(std::ceil(wait_s * 1e9));
        const timespec timeout{ns / 1000000000L, ns % 1000000000L};
        if (ppoll(fds.data(), fds.size(), &timeout, nullptr) <= 0) return;
        for (const auto& line : lines_) line->Handle(fds);
        if (stdin_index >= 0 && (fds[static_cast<std::size_t>(stdin_index)].revents &
                                 (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
            ReadStdin();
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
            Command(line_);
            line_.clear();
        }
    }

    // "sensor N COMMAND" speaks to the N-th sensor (from 1); a plain command to the first.
    void Command(const std::string& text) {
        std::string_view rest = text;
        std::size_t target = 0;
        const std::size_t start = rest.find_first_not_of(" \t");
        if (start != std::string_view::npos && rest.substr(start).starts_with("sensor ")) {
            rest = rest.substr(start + 7);
            const std::size_t digits_at = rest.find_first_not_of(' ');
            const std::string_view digits =
                digits_at == std::string_view::npos ? std::string_view{} : rest.substr(digits_at);
            unsigned n = 0;
            const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (ec != std::errc{} || n < 1 || n > sensors_.size()) {
                PrintLine("error no sensor of that number (1 to " +
                          std::to_string(sensors_.size()) + ")");
                return;
            }
            target = n - 1;
            rest = std::string_view(p, static_cast<std::size_t>(digits.data() + digits.size() - p));
        }
        const ControlCommand c = ParseControlCommand(rest);
        const std::string answer = ApplyControlCommand(c, rest, *sensors_[target]);
        if (!answer.empty()) PrintLine(answer);
        if (c.kind == ControlCommand::Kind::kQuit) quit_ = true;
    }

    static constexpr std::size_t kMaxLine = 1024;

    ServeOptions options_;
    std::vector<std::unique_ptr<SensorLine>> lines_;
    std::vector<Simulator*> sensors_;
    std::string line_;
    bool stdin_open_ = true;
    bool eof_quits_ = false;
    bool quit_ = false;
};

}  // namespace

int Serve(const ServeOptions& options) {
    return Server(options).Run();
}

}  // namespace solvanti::sim
