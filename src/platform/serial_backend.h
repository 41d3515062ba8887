#pragma once
// Where the COM ports lead: real devices (termios, Win32) by default, or a backend that a test
// or tool installs, such as the in-memory peer below.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/serial_device_name.h"

namespace solvanti::serial {

struct LineSettings {
    long baud = 9600;
    int parity = 0;  // 0 none, 1 odd, 2 even
    int data_bits = 8;
    int stop_bits = 1;
    int input_queue = 512;
    int output_queue = 512;
};

// One open port. Calls come one at a time (the port services serialise them).
class Connection {
  public:
    virtual ~Connection() = default;
    // 0..255; kComTimeout after timeout_s without a byte; another negative code on error.
    virtual int read_byte(double timeout_s) = 0;
    // 1, or a negative code.
    virtual int write_byte(std::uint8_t byte, double timeout_s) = 0;
    // Queues the bytes in order; how many were queued before the first failure (all of them
    // when none failed), with that failure's code in `error`. Unless a backend can do better,
    // one write_byte after the other.
    virtual std::size_t write_bytes(const std::uint8_t* bytes, std::size_t count, double timeout_s,
                                    int& error) {
        std::size_t done = 0;
        for (; done < count; ++done) {
            error = write_byte(bytes[done], timeout_s);
            if (error != 1) return done;
        }
        error = 0;
        return done;
    }
    virtual int out_queue_len() = 0;
    // 0 when drained within timeout_s, kComTimeout, or another negative code.
    virtual int wait_out_empty(double timeout_s) = 0;
    virtual void flush_in() = 0;
    virtual void flush_out() = 0;
    // Applies new settings to the open port. 0 or a negative code.
    virtual int reconfigure(const LineSettings& settings) = 0;
    // The node this connection has open (rdev and inode, as device_node gives them), so that
    // an open can tell whether the port's name still leads to it; nothing when the backend
    // has no such identity (then the name alone decides).
    virtual std::optional<NodeStamp> node() const { return std::nullopt; }
};

// A device kept for this program while it lives (platform/port_lock.h); the port services take
// one before the first open of a device and let it go when the port is closed and not held.
class DeviceLock {
  public:
    virtual ~DeviceLock() = default;
};

class Backend {
  public:
    virtual ~Backend() = default;
    // Opens COM `port` (device: the name derived from the number, or the caller's).
    // Returns nullptr with error set to a negative code on failure.
    virtual std::unique_ptr<Connection> open(int port, const std::string& device,
                                             const LineSettings& settings, int& error) = 0;
    // Locks the device for this program. nullptr with error kComInUse and `holder` naming the
    // program that has it, or with another negative code. By default every device is this
    // program's alone already (the in-memory peer; Windows opens a port for one program).
    virtual std::unique_ptr<DeviceLock> lock(const std::string& device, int& error,
                                             std::string& holder) {
        (void)device;
        holder.clear();
        error = 0;
        return std::make_unique<DeviceLock>();
    }
};

// Installs a backend for every port (nullptr: real devices again). Ports that are open are
// closed first. The backend must outlive its use.
void set_backend(Backend* backend);

// Closes every open port (after a cancelled operation). Any thread.
void close_all_ports();

// The backend for real devices on this platform (termios or Win32).
Backend& device_backend();

// The system's port list in COM order: USB adapters (names starting with ttyUSB or ttyACM)
// first, then the rest, each group sorted by name. Entries are device paths or names; only
// the last path component decides the group.
std::vector<std::string> order_port_names(std::vector<std::string> names);

// An in-memory peer on the other end of the line, for tests: it records what the tool
// writes, answers through a responder, and waits for nothing real (time-outs pass through the
// clock seam). Thread-safe.
class MemoryPort : public Backend {
  public:
    // Called after every byte the tool writes, with every byte written since the last call
    // that returned bytes (or since the last open or FlushOutQ). Returning bytes queues them
    // for the tool to read; returning nothing keeps collecting.
    using Responder = std::function<std::vector<std::uint8_t>(const std::vector<std::uint8_t>&)>;

    std::unique_ptr<Connection> open(int port, const std::string& device,
                                     const LineSettings& settings, int& error) override;

    void set_responder(Responder responder);
    // Queues bytes for the tool to read.
    void push(std::span<const std::uint8_t> bytes);
    void push(std::initializer_list<std::uint8_t> bytes);
    // Every byte the tool has written, in order (across opens), and clearing it.
    std::vector<std::uint8_t> written() const;
    void clear_written();
    // Bytes queued for reading that the tool has not read (or flushed) yet.
    std::size_t pending() const;

    // Faults: the next opens fail with this code (0: they succeed again; a positive code is
    // taken as kComOpenFailed).
    void fail_open(int code);
    // Writes succeed for n more bytes, then fail with kComIoError (-1: never fail).
    void fail_write_after(long n);
    // After n more bytes have been read, the device vanishes: reads and writes fail at once
    // with kComIoError until the next open (-1: never).
    void vanish_after_reads(long n);

    // What the tool did: settings of the last open, how many opens and closes, whether the
    // port is open now, and the time-out of the last read.
    LineSettings last_settings() const;
    int open_count() const;
    int close_count() const;
    bool is_open() const;
    // Seconds; 0 before the first read.
    double last_read_timeout_s() const;

  private:
    friend class MemoryConnection;
    struct State;
    std::shared_ptr<State> state_ = make_state();
    static std::shared_ptr<State> make_state();
};

}  // namespace solvanti::serial
