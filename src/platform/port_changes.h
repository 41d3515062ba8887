#pragma once
// A thread that follows the serial ports sleeps here until they may have changed: a tty device
// was added, removed or changed (udev), a link that a SOLVANTI_COM<n> names was made, moved,
// removed or re-pointed (inotify on its folder), or a test installed another port lister. No
// periodic wake-up where the system can tell; where it cannot (no udev monitor), once a second.

#include <memory>
#include <string>
#include <vector>

namespace solvanti::serial {

class PortChangeWatch {
  public:
    PortChangeWatch();
    ~PortChangeWatch();
    PortChangeWatch(const PortChangeWatch&) = delete;
    PortChangeWatch& operator=(const PortChangeWatch&) = delete;

    // Blocks until the ports may have changed (true) or stop() was called (false).
    // `named_devices` are the paths the environment names (ComPort::device of ports with
    // from_environment); the first call, and a call whose paths differ from the last call's,
    // returns true at once, as something may have changed before the new folders were watched.
    // `retry_ms` >= 0: also true after that long (a look that could not be taken in yet is
    // tried again). One thread at a time.
    bool wait(const std::vector<std::string>& named_devices, int retry_ms = -1);

    // Ends the current and every later wait (false). Any thread.
    void stop();

    struct Impl;  // per system

  private:
    std::unique_ptr<Impl> impl_;
};

// Wakes every PortChangeWatch (set_port_lister calls it: the ports a test presents changed).
void notify_port_watches();

}  // namespace solvanti::serial
