// Runs solvanti-sim as a child process with pipes on its standard input and output, the way a
// test of the tool or a technician's script would, and a small termios serial port of its own.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "sim_test_util.h"

namespace solvanti::sim::test {

std::string SimBinary();  // from SOLVANTI_BIN_DIR

class SimProcess {
  public:
    ~SimProcess();
    // Starts the simulator; true once it printed its device path (kept in `path`).
    bool Start(const std::vector<std::string>& args);
    // The next line of standard output, without its line end; nothing after `timeout_s`.
    std::optional<std::string> ReadLine(double timeout_s = 5.0);
    // Sends a control command and returns its answer line ("" on time-out).
    std::string Command(const std::string& line);
    void CloseStdin();
    // The exit code, or -1 when it had to be killed after `timeout_s`.
    int Wait(double timeout_s = 5.0);

    std::string path;
    std::string all_output;  // everything read from standard output so far

  private:
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string pending_;
};

// The tool's side of the line: opens `path` raw at the given settings.
class TestPort {
  public:
    ~TestPort();
    bool Open(const std::string& path, speed_t speed = B9600, tcflag_t csize = CS8,
              bool echo = false);
    void Close();
    bool Write(const Bytes& bytes);
    // Reads until `count` bytes arrived or `timeout_s` passed.
    Bytes Read(std::size_t count, double timeout_s);
    // Reads one framed reply (hunting for 0x81); empty when none completes within `timeout_s`.
    Bytes ReadZetaFrame(double timeout_s = 3.0);
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
};

}  // namespace solvanti::sim::test
