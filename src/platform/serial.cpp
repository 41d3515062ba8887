// The port table: per port number the open connection, its time-out and the lock that keeps
// the calls on that port apart.
#include "platform/serial.h"

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/clock.h"
#include "platform/serial_backend.h"
#include "platform/wait_hook.h"

namespace solvanti::serial {
namespace {

constexpr double kDefaultTimeout_s = 10.0;

struct PortEntry {
    std::mutex mutex;
    std::unique_ptr<Connection> connection;
    std::string device;  // what the connection was opened on
    double timeout_s = kDefaultTimeout_s;
    // Set once a read or write found the device gone: the next open starts afresh instead of
    // re-applying settings to a dead handle.
    bool broken = false;
    // The port's name as a symbolic link when the connection was opened through one, and
    // such a link once its device was found gone (see OpenComConfig).
    std::optional<NodeStamp> opened_link;
    std::optional<NodeStamp> vanished_link;
    // The device's lock (HoldComPort in serial.h), on the node it was taken for; kept across
    // CloseCom while `held`. `holder`: who had it when the last attempt was refused.
    std::unique_ptr<DeviceLock> lock;
    std::optional<NodeStamp> locked_node;
    bool held = false;
    std::string holder;
};

std::mutex g_table_mutex;
std::map<int, std::unique_ptr<PortEntry>> g_table;
std::atomic<Backend*> g_backend{nullptr};

Backend& backend() {
    Backend* b = g_backend.load(std::memory_order_acquire);
    return b != nullptr ? *b : device_backend();
}

// Entries are never removed, so the pointer stays valid without the table lock.
PortEntry* entry(int port) {
    std::lock_guard<std::mutex> guard(g_table_mutex);
    auto& slot = g_table[port];
    if (!slot) slot = std::make_unique<PortEntry>();
    return slot.get();
}

PortEntry* existing_entry(int port) {
    std::lock_guard<std::mutex> guard(g_table_mutex);
    auto it = g_table.find(port);
    return it == g_table.end() ? nullptr : it->second.get();
}

void note_failure(PortEntry& e, int result) {
    if (result == kComIoError || result == kComNoDevice) {
        e.broken = true;
        if (e.opened_link) e.vanished_link = e.opened_link;
    }
}

// Whether the open connection is on the node the name leads to now. A backend without node
// identities (the in-memory peer) goes by the name alone.
bool still_there(const Connection& c, const std::optional<NodeStamp>& now) {
    const std::optional<NodeStamp> open = c.node();
    if (!open) return true;
    return now && *now == *open;
}

bool valid_settings(const LineSettings& s) {
    return s.baud > 0 && s.parity >= kParityNone && s.parity <= kParityEven && s.data_bits >= 5 &&
           s.data_bits <= 8 && (s.stop_bits == 1 || s.stop_bits == 2) && s.input_queue >= 0 &&
           s.output_queue >= 0;
}

// Locks the device for the entry unless it holds the lock on that node already. 0 or a
// negative code (kComInUse with e.holder saying who has it).
int lock_device(PortEntry& e, const std::string& device, const std::optional<NodeStamp>& node) {
    if (e.lock && e.locked_node == node) return 0;
    e.lock.reset();
    int error = kComOpenFailed;
    e.lock = backend().lock(device, error, e.holder);
    if (!e.lock) return error < 0 ? error : kComOpenFailed;
    e.locked_node = node;
    e.holder.clear();
    return 0;
}

// The connection goes, and the lock with it unless the port is held.
void close_entry(PortEntry& e) {
    e.connection.reset();
    e.broken = false;
    if (!e.held) e.lock.reset();
}

// Runs fn(connection) on an open port under its lock, or gives kComNotOpen.
template <typename Fn>
int with_open_port(int port, Fn fn) {
    PortEntry* e = existing_entry(port);
    if (e == nullptr) return kComNotOpen;
    std::lock_guard<std::mutex> guard(e->mutex);
    if (!e->connection) return kComNotOpen;
    return fn(*e);
}

}  // namespace

void set_backend(Backend* b) {
    std::lock_guard<std::mutex> guard(g_table_mutex);
    for (auto& [port, e] : g_table) {
        std::lock_guard<std::mutex> port_guard(e->mutex);
        e->connection.reset();
        e->broken = false;
        e->lock.reset();  // a lock is its backend's
    }
    g_backend.store(b, std::memory_order_release);
}

void close_all_ports() {
    std::lock_guard<std::mutex> guard(g_table_mutex);
    for (auto& [port, e] : g_table) {
        std::lock_guard<std::mutex> port_guard(e->mutex);
        close_entry(*e);
    }
}

}  // namespace solvanti::serial

using solvanti::platform::cancelled_here;
using solvanti::serial::close_entry;
using solvanti::serial::LineSettings;
using solvanti::serial::NodeStamp;
using solvanti::serial::PortEntry;
using solvanti::serial::with_open_port;

int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits,
                  int stopBits, int inputQueueSize, int outputQueueSize) {
    using namespace solvanti::serial;
    if (port < 0) return kComBadArgument;
    LineSettings settings{baudRate, parity, dataBits, stopBits, inputQueueSize, outputQueueSize};
    if (!valid_settings(settings)) return kComBadArgument;
    std::string device = deviceName != nullptr && deviceName[0] != '\0' ? std::string(deviceName)
                                                                        : ComPortDevice(port);
    if (device.empty()) return kComNoDevice;

    PortEntry* e = entry(port);
    std::lock_guard<std::mutex> guard(e->mutex);
    if (cancelled_here()) {
        // What is left of a cancelled operation talks to nobody, and leaves the port closed.
        e->connection.reset();
        return kComCancelled;
    }
    // A symbolic link that outlived its device (its maker killed without clean-up) is not
    // followed into a pseudo-terminal again until the link itself is renewed: the kernel
    // gives a freed pty number to whichever program asks next (a terminal window, a login),
    // and the sensor's frames must not land there. A serial adapter's node stands for an
    // adapter only, so a link to one that comes back is followed at once.
    const std::optional<NodeStamp> link = link_stamp(device);
    if (e->vanished_link && link != e->vanished_link) e->vanished_link.reset();
    const std::optional<NodeStamp> node = device_node(device);
    if (e->vanished_link && node && is_pseudo_terminal_node(*node)) {
        e->connection.reset();
        e->broken = false;
        e->lock.reset();
        return kComNoDevice;
    }
    // The connection is kept only while the name leads to the very node it has open: the
    // same text may lead elsewhere now (a link re-pointed at a new pty, an adapter re-plugged).
    if (e->connection && !e->broken && e->device == device && still_there(*e->connection, node)) {
        const int rc = e->connection->reconfigure(settings);
        if (rc == 0) return 0;
        // A device that refuses the settings of an open port is given one fresh open: a
        // handle gone stale (adapter re-plugged) would otherwise keep failing.
    }
    // A device found gone may be back on the same node; its lock is taken afresh with it.
    if (e->broken) e->lock.reset();
    e->connection.reset();
    e->broken = false;
    // Locked before the open, and so before the open sets the exclusive mode, which would
    // refuse the lock's own descriptor to anyone but root.
    if (const int rc = solvanti::serial::lock_device(*e, device, node); rc != 0) {
        if (rc == kComNoDevice && link) e->vanished_link = link;
        return rc;
    }
    int error = kComOpenFailed;
    e->connection = backend().open(port, device, settings, error);
    if (!e->connection) {
        if (error == kComNoDevice && link) e->vanished_link = link;
        if (!e->held) e->lock.reset();
        return error < 0 ? error : kComOpenFailed;
    }
    e->device = device;
    e->opened_link = link;
    return 0;
}

int SetComTime(int port, double timeout_s) {
    if (!(timeout_s >= 0) || !std::isfinite(timeout_s)) return kComBadArgument;
    return with_open_port(port, [&](PortEntry& e) {
        e.timeout_s = timeout_s;
        return 0;
    });
}

int FlushInQ(int port) {
    return with_open_port(port, [](PortEntry& e) {
        e.connection->flush_in();
        return 0;
    });
}

int FlushOutQ(int port) {
    return with_open_port(port, [](PortEntry& e) {
        e.connection->flush_out();
        return 0;
    });
}

int ComWrtByte(int port, int byte) {
    if (cancelled_here()) return kComCancelled;
    return with_open_port(port, [&](PortEntry& e) {
        // As a UART would: only the low eight bits go on the line.
        const int rc =
            e.connection->write_byte(static_cast<std::uint8_t>(byte & 0xFF), e.timeout_s);
        solvanti::serial::note_failure(e, rc);
        return rc;
    });
}

int ComWrt(int port, const unsigned char* bytes, int count) {
    if (cancelled_here()) return kComCancelled;
    return with_open_port(port, [&](PortEntry& e) {
        const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
        int error = 0;
        const std::size_t done = e.connection->write_bytes(bytes, n, e.timeout_s, error);
        if (done < n) solvanti::serial::note_failure(e, error);
        return static_cast<int>(done);
    });
}

int GetOutQLen(int port) {
    return with_open_port(port, [](PortEntry& e) {
        const int rc = e.connection->out_queue_len();
        solvanti::serial::note_failure(e, rc);
        return rc;
    });
}

int WaitOutQEmpty(int port, double timeout_s) {
    if (!(timeout_s >= 0) || !std::isfinite(timeout_s)) return kComBadArgument;
    if (cancelled_here()) return kComCancelled;
    return with_open_port(port, [&](PortEntry& e) {
        const int rc = e.connection->wait_out_empty(timeout_s);
        solvanti::serial::note_failure(e, rc);
        return rc;
    });
}

int ComRdByte(int port) {
    if (cancelled_here()) return kComCancelled;
    return with_open_port(port, [](PortEntry& e) {
        const int rc = e.connection->read_byte(e.timeout_s);
        solvanti::serial::note_failure(e, rc);
        return rc;
    });
}

int CloseCom(int port) {
    PortEntry* e = solvanti::serial::existing_entry(port);
    if (e == nullptr) return 0;
    std::lock_guard<std::mutex> guard(e->mutex);
    close_entry(*e);
    return 0;
}

int HoldComPort(int port) {
    if (port < 0) return kComBadArgument;
    PortEntry* e = solvanti::serial::entry(port);
    std::lock_guard<std::mutex> guard(e->mutex);
    e->held = true;
    // An open port holds its lock already (it may have been opened by another name).
    if (e->connection && e->lock) return 0;
    const std::string device = ComPortDevice(port);
    if (device.empty()) return kComNoDevice;
    return solvanti::serial::lock_device(*e, device, solvanti::serial::device_node(device));
}

void ReleaseComPort(int port) {
    PortEntry* e = solvanti::serial::existing_entry(port);
    if (e == nullptr) return;
    std::lock_guard<std::mutex> guard(e->mutex);
    e->held = false;
    if (!e->connection) e->lock.reset();
}

std::string ComPortHolder(int port) {
    PortEntry* e = solvanti::serial::existing_entry(port);
    if (e == nullptr) return {};
    std::lock_guard<std::mutex> guard(e->mutex);
    return e->holder;
}

void Delay(double seconds) {
    using namespace solvanti::platform;
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    Clock& c = solvanti::platform::clock();
    const double deadline = c.now_s() + seconds;
    // The last slice may fall a hair short in floating point; that is not worth a wait.
    while (deadline - c.now_s() > 1e-9) {
        const WaitEnd end = wait_for_fd(-1, false, deadline);
        if (end == WaitEnd::Cancelled || end == WaitEnd::Deadline) break;
    }
}
