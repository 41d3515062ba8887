#pragma once
// A simulated sensor on a real pseudo-terminal that the tool knows as a COM number: a folder of
// the test's own, the simulator's --link inside it, and SOLVANTI_COM<n> naming that link. All of
// it is undone when the object goes (simulator stopped, variables unset, folder removed), after a
// failed test too. Putting the tool on the real line and the real clock is the harness's part:
// it owns the fake ones (AppHarness::use_real_line_and_clock).

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "support/sim_process.h"

namespace testsupport {

class SimOnComPort {
  public:
    // COM `port` leads to <folder>/com, the simulator's link; `prefix` names the folder.
    SimOnComPort(int port, const std::string& prefix)
        : dir_(prefix), sim_((dir_.path() / "com").string()), port_(port) {
        name(port, sim_.link());
    }
    // A simulator of several sensors, each on a link of its own (--sensor link=...), with no
    // link of the simulator's own: name_port gives each its COM number.
    explicit SimOnComPort(const std::string& prefix) : dir_(prefix), sim_(""), port_(0) {}
    ~SimOnComPort() {
        sim_.kill_now();
        for (int n : named_) unsetenv(variable(n).c_str());
    }
    SimOnComPort(const SimOnComPort&) = delete;
    SimOnComPort& operator=(const SimOnComPort&) = delete;

    // One more COM number, <folder>/com<n>, for a simulator of several sensors (--sensor
    // link=...) or a port that leads nowhere; returns the path.
    std::string name_port(int n) {
        const std::string path = (dir_.path() / ("com" + std::to_string(n))).string();
        name(n, path);
        return path;
    }

    testsim::SimProcess& sim() { return sim_; }
    testsim::SimProcess* operator->() { return &sim_; }
    const std::filesystem::path& dir() const { return dir_.path(); }
    const std::string& link() const { return sim_.link(); }
    int port() const { return port_; }

  private:
    static std::string variable(int n) { return "SOLVANTI_COM" + std::to_string(n); }
    void name(int n, const std::string& path) {
        setenv(variable(n).c_str(), path.c_str(), 1);
        named_.push_back(n);
    }

    ScratchDir dir_;  // first in, last out: the simulator's link lives in it
    testsim::SimProcess sim_;
    int port_;
    std::vector<int> named_;
};

}  // namespace testsupport
