/*
 * Keeps one process-wide record behind a mutex: a map from device to the mode last proven on it,
 * and one failure flag per protocol, shared by all ports. Replies write the map and failures only
 * set flags, so a failed exchange leaves the last seen mode standing. The hint needs both halves:
 * a mode from the map and the other protocol's flag.
 */
#include "link/protocol_mode.h"

#include <map>
#include <mutex>

#include "platform/serial.h"

namespace {

struct Modes {
    std::mutex mutex;
    std::map<std::string, ProtocolMode> by_device;
    bool zeta_failed = false;
    bool modbus_failed = false;
};

// Built on first use, which the language makes thread-safe.
Modes& modes() {
    static Modes m;
    return m;
}

// The key of a port: the device it stands for now, or the number itself when it stands for
// none (nothing can be proven there, but a forget must still find the entry).
std::string device_key(int port) {
    // With no device behind it, port 5 gets the key "#5".
    std::string device = ComPortDevice(port);
    return device.empty() ? "#" + std::to_string(port) : device;
}

}  // namespace

const char* protocol_mode_name(ProtocolMode mode) {
    switch (mode) {
        case ProtocolMode::kZeta:
            return "Zeta";
        case ProtocolMode::kModbus:
            return "Modbus";
        case ProtocolMode::kUnknown:
            break;
    }
    return "unknown";
}

void note_protocol_reply(int port, ProtocolMode mode) {
    const std::string key = device_key(port);
    std::lock_guard lock(modes().mutex);
    modes().by_device[key] = mode;
}

void note_protocol_failure(int, ProtocolMode protocol) {
    std::lock_guard lock(modes().mutex);
    if (protocol == ProtocolMode::kZeta) modes().zeta_failed = true;
    if (protocol == ProtocolMode::kModbus) modes().modbus_failed = true;
}

void forget_protocol_mode(int port) {
    // The key is worked out before locking, so the device lookup never runs under the mutex.
    const std::string key = device_key(port);
    std::lock_guard lock(modes().mutex);
    modes().by_device.erase(key);
}

ProtocolMode last_seen_protocol_mode(int port) {
    const std::string key = device_key(port);
    std::lock_guard lock(modes().mutex);
    // find() rather than [], which would insert an entry for each device asked about.
    const auto it = modes().by_device.find(key);
    return it == modes().by_device.end() ? ProtocolMode::kUnknown : it->second;
}

void reset_protocol_modes() {
    std::lock_guard lock(modes().mutex);
    modes().by_device.clear();
    modes().zeta_failed = false;
    modes().modbus_failed = false;
}

void begin_protocol_watch() {
    std::lock_guard lock(modes().mutex);
    modes().zeta_failed = false;
    modes().modbus_failed = false;
}

std::string protocol_mismatch_hint(int port) {
    // Must come before the lock: this call takes the same non-recursive mutex.
    const ProtocolMode seen = last_seen_protocol_mode(port);
    std::lock_guard lock(modes().mutex);
    if (seen == ProtocolMode::kModbus && modes().zeta_failed) {
        return "The sensor was last seen in Modbus mode";
    }
    if (seen == ProtocolMode::kZeta && modes().modbus_failed) {
        return "The sensor was last seen in Zeta mode";
    }
    return {};
}
