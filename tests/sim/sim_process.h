// The simulator as a child process (support/sim_process.h) and a small termios serial port of
// the tool's side.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

#include "sim_test_util.h"
#include "support/sim_process.h"

namespace solvanti::sim::test {

inline std::string SimBinary() {
    return testsim::simulator_program();
}

// The tests' one way to start the simulator.
using SimProcess = testsim::SimProcess;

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
