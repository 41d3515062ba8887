#pragma once
// Shared pieces of the benchmark programs: the clock, order statistics, the lines that
// scripts/bench.sh gathers into its table, and the simulator as a child process.
// No Qt here: the launcher of the start-up benchmark links this without the toolkit.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Monotonic seconds (CLOCK_MONOTONIC, the clock the start-up probes report in too).
double now_s();

double median(std::vector<double> values);
double percentile(std::vector<double> values, double p);  // p in [0, 1]
double min_of(const std::vector<double>& values);

// One row of the summary table: "ROW|figure|measured|goal|verdict". bench.sh collects these
// lines from every program's output; everything else a program prints is detail for the log.
void table_row(const std::string& figure, const std::string& measured, const std::string& goal,
               const std::string& verdict);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// User + system processor seconds of the whole process so far (getrusage, all threads).
double process_cpu_s();
// Resident memory of the calling process in MiB (VmRSS).
double resident_mib();
// This process's resident memory by what it holds (from /proc/self/smaps), in MiB, in a fixed
// order of kinds: the program's own binary, heap and anonymous memory, the X server's shared
// image of the windows, Qt Widgets, Qt Gui and Core, other Qt libraries and plugins, the C++
// runtime, fonts, other libraries, other files.
std::vector<std::pair<std::string, double>> resident_by_kind();

// The folder the running executable lies in (where solvanti-sim and the panel file are).
std::string executable_dir();

// Runs argv[0] with its arguments as a whole process, its standard output thrown away, and
// waits for it: the wall seconds it took, how it ended (exit code, or -1 when it did not
// exit, or could not be started) and its peak resident memory.
struct ProcessRun {
    double seconds = -1;
    int exit_code = -1;
    double peak_rss_mib = -1;
};
ProcessRun run_quiet(const std::vector<std::string>& argv);

// solvanti-sim on a pseudo-terminal, started with `args` (after --link PATH, unless the path is
// empty), commanded through its standard input. The device path (of its first line, with
// several) is known once the constructor returns.
class SimProcess {
  public:
    SimProcess(const std::string& sim_path, const std::string& link_path,
               const std::vector<std::string>& args);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool started() const { return pid_ > 0 && !device_.empty(); }
    const std::string& device() const { return device_; }
    // Sends one control command ("fault silent", "mode modbus", ...) and returns the
    // simulator's answer line ("ok ..." / "error ..."), or "" when none came within 5 s.
    std::string command(const std::string& line);

  private:
    std::string read_line(double timeout_s);

    pid_t pid_ = -1;
    int to_child_ = -1;
    int from_child_ = -1;
    std::string pending_;
    std::string device_;
};

// A bare client on the simulator's device: raw 9600, poll and read, nothing else.
// open_bare_line gives the descriptor (or -1); bare_exchange writes `request` (in one write, or
// one write per byte as the tool's ComWrtByte does) and reads until reply_length(bytes so far)
// bytes are in, within 1 s. Returns the seconds from the first write to the last byte, or -1.
int open_bare_line(const std::string& device);
std::vector<std::uint8_t> modbus_read_request(int slave, int reg);
std::size_t framed_length(const std::vector<std::uint8_t>& reply_so_far);
std::size_t modbus_read_length(const std::vector<std::uint8_t>& reply_so_far);
double bare_exchange(int fd, const std::vector<std::uint8_t>& request, bool one_write_per_byte,
                     std::size_t (*reply_length)(const std::vector<std::uint8_t>&),
                     std::size_t* reply_size = nullptr);

// The simulator's own reply latency, measured with a bare client on its device (raw 9600,
// poll and read, nothing else): for each of `rounds` requests, the time from the request's
// write to the last reply byte read, less the rig's time for that reply (the 5 ms turnaround
// and n - 1 byte times). Framed: "GetCounts!"; Modbus: a read of register 3 from slave 1,
// with the simulator put into Modbus mode for it and back into framed mode after.
// Medians in seconds; negative when the simulator did not answer.
struct RigLatency {
    double framed_s = -1;
    double modbus_s = -1;
};
RigLatency measure_rig_latency(SimProcess& sim, int rounds);

// Keeps the simulator's pseudo-terminal open from our side between the tool's exchanges, as a
// real serial line stays up. The tool closes its port after every exchange; on a pty that is a
// hang-up, and the simulator then looks at its side only every 20 ms until someone opens it
// again, which would add 0-20 ms to each first request after an open. The holder never reads,
// so every byte still goes to the tool. Needs a reopen to pass the tool's TIOCEXCL (root);
// active() is false where it does not.
class LineHolder {
  public:
    explicit LineHolder(const std::string& device);
    ~LineHolder();
    LineHolder(const LineHolder&) = delete;
    LineHolder& operator=(const LineHolder&) = delete;
    bool active() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace bench
