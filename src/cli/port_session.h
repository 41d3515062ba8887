#pragma once
// One port's exchanges for the CLI's commands, each ending in an outcome that says in words
// what happened and names the device. Each port runs on a thread of its own; a session is used
// by that thread alone.
//
// The link's typed results (link/link_result.h) say how an exchange failed ("cut short after 9
// of 23 bytes", "no reply" against "only noise"); the session words them. For --trace it
// prints the bytes of its own thread's exchanges from the link's trace.

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "cli/port_choice.h"
#include "link/link_result.h"

// Where --trace lines go: one stream shared by every port's thread.
struct TraceSink {
    std::ostream* err = nullptr;  // nullptr: no trace
    bool name_ports = false;      // several ports: each line headed by its port
    std::mutex mutex;
};

// What one step of a command came to.
struct Outcome {
    int status = 0;       // 0 ok, 1 communication failure, 3 refused / disagreed
    std::string code;     // stable snake_case when status != 0
    std::string message;  // words, naming the device
    bool ok() const { return status == 0; }
};

class PortSession {
  public:
    PortSession(const ResolvedPort& port, TraceSink& trace);
    ~PortSession();
    PortSession(const PortSession&) = delete;
    PortSession& operator=(const PortSession&) = delete;

    const ResolvedPort& port() const { return port_; }

    // The framed exchange with its two tries. On success `reply` holds the reply text (which
    // may be "ERROR": what that means is the caller's to judge).
    Outcome zeta(const std::string& command, std::string& reply);
    // Sends a framed command once and reads no reply (the switch to Modbus); the port stays
    // open as the link leaves it.
    Outcome zeta_send_only(const std::string& command);

    // Function 3, one register, with the 7-byte response: `value` 0..65535.
    Outcome modbus_read(int slave, int reg, int& value);
    // Sends request bytes and reads the 8-byte response (function 6 echo).
    Outcome modbus_exchange8(const std::vector<std::uint8_t>& request, int& first, int& second);
    // Sends request bytes and reads nothing (the mode-select request).
    Outcome modbus_send_only(const std::vector<std::uint8_t>& request);

    // Function 3 for `count` registers from `first` of `slave` in one request, with the
    // --timeout of the run (modbus_bus.h): `values` holds them on success.
    Outcome modbus_read_registers(int slave, int first, int count,
                                  std::vector<std::uint16_t>& values);
    // A Modbus exchange that the link's core ran on this port, in words.
    Outcome modbus_outcome(const LinkResult& result);

    // Closes the port (after a hunt that timed out the link leaves it open).
    void close();

    // For the link's trace observer: the bytes of this thread's exchanges.
    void observe(bool sent, const std::uint8_t* bytes, std::size_t size);

    // The session of the calling thread, or nullptr.
    static PortSession* current();

  private:
    // The outcome of a link result; `command` is the framed command sent ("" for Modbus).
    Outcome link_failure(const LinkResult& result, const std::string& command);
    Outcome open_failure();

    ResolvedPort port_;
    TraceSink& trace_;
    bool modbus_ = false;  // the exchange under way is a Modbus one
};

// A reply as it came, for a message line: control characters written as \xNN, so that a stray
// escape sequence cannot act on the terminal.
std::string shown_reply(const std::string& text);

// The ports of one run while it lives: every one held (PortHolds), and the link's trace
// observer installed that feeds the sessions' --trace lines into `sink()` (to `trace`, nullptr
// for none). One per run, made before its first exchange.
class RunPorts {
  public:
    RunPorts(const std::vector<ResolvedPort>& ports, std::ostream* trace);
    ~RunPorts();
    RunPorts(const RunPorts&) = delete;
    RunPorts& operator=(const RunPorts&) = delete;

    TraceSink& sink() { return sink_; }

  private:
    PortHolds holds_;
    TraceSink sink_;
};
