#include "link/sensor_finder.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/modbus_bus.h"
#include "link/modbus_telegram.h"
#include "link/zeta_exchange.h"
#include "link/zeta_frame.h"
#include "link/zeta_reply.h"
#include "platform/serial.h"
#include "platform/wait_hook.h"

namespace {

constexpr int kServiceAddress = 253;  // modbus_service_address
constexpr int kModbusQueue = 512;
constexpr const char* kFindCommand = "GetSerialNumber!";

// Writes the bytes and waits until they are on the line. False when a byte was refused.
bool write_all(int port, std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        if (ComWrtByte(port, b) != 1) return false;
    }
    WaitOutQEmpty(port, kFindReplyTimeout_s);
    return true;
}

// Reads `n` bytes into out; false at the first time-out or error.
bool read_bytes(int port, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const int b = ComRdByte(port);
        if (b < 0) return false;
        out[i] = static_cast<std::uint8_t>(b);
    }
    return true;
}

// The framed probe; true with the serial number when a correct reply came.
bool probe_framed(int port, const std::string& device, std::string& serial) {
    if (OpenComConfig(port, device.c_str(), kZetaBaud, kParityNone, 8, 1, kZetaQueueSize,
                      kZetaQueueSize) < 0) {
        return false;
    }
    SetComTime(port, kFindReplyTimeout_s);
    FlushInQ(port);
    FlushOutQ(port);
    if (!write_all(port, build_zeta_frame(0, 0, kFindCommand))) return false;
    // Hunt for the start byte, as the framed receiver does, but within the short time-out.
    const auto hunt_until =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(kFindReplyTimeout_s);
    std::vector<std::uint8_t> frame(1);
    for (;;) {
        const int b = ComRdByte(port);
        if (b < 0) return false;
        if (b == kZetaStartByte) break;
        if (std::chrono::steady_clock::now() > hunt_until) return false;
    }
    frame[0] = kZetaStartByte;
    // No serial number is longer than this: a longer frame is not a sensor's reply.
    constexpr std::size_t kLongestSerial = 99;
    ZetaFrameDecode d = decode_zeta_frame(std::span(frame.data(), 1), kLongestSerial);
    std::size_t have = 1;
    while (d.verdict == ZetaFrameVerdict::kIncomplete) {
        frame.resize(d.wanted);
        if (!read_bytes(port, frame.data() + have, d.wanted - have)) return false;
        have = d.wanted;
        d = decode_zeta_frame(frame, kLongestSerial);
    }
    if (d.verdict != ZetaFrameVerdict::kComplete) return false;
    const std::string text(
        frame.begin() + kZetaHeaderSize,
        frame.begin() + static_cast<std::ptrdiff_t>(kZetaHeaderSize + d.payload_length));
    // A late answer to another command is no serial number.
    if (!reply_fits(zeta_reply_shape(kFindCommand), text)) return false;
    serial = text;
    return true;
}

// One Modbus read of register kFindModbusRegister at `slave` on the open port, with the port's
// time-out: the slave address its answer carries, or -1 when no answer with a correct CRC came.
int modbus_answer(int port, int slave) {
    // What the sensor may still send after an earlier request is no answer to this one.
    FlushInQ(port);
    const auto request = build_modbus_request(slave, 3, kFindModbusRegister, 1);
    if (!write_all(port, request)) return -1;
    std::array<std::uint8_t, 7> r{};
    if (!read_bytes(port, r.data(), 2)) return -1;
    // An exception response (function code with bit 7 set) is five bytes: slave, function,
    // code and the CRC. Only a Modbus slave sends one, so it proves the mode as well.
    const std::size_t length = (r[1] & 0x80) != 0 ? 5 : 7;
    if (!read_bytes(port, r.data() + 2, length - 2)) return -1;
    // One register asked for: an answer must carry two data bytes.
    if (length == 7 && r[kModbusAtByteCount] != 2) return -1;
    if (!modbus_crc_ok(std::span<const std::uint8_t>(r.data(), length))) return -1;
    return r[kModbusAtSlave];
}

// The Modbus probe at the service address; true when a response with a correct CRC came, with
// the slave address it carries.
bool probe_modbus(int port, const std::string& device, int& answered_as) {
    if (OpenComConfig(port, device.c_str(), 9600, kParityEven, 8, 1, kModbusQueue, kModbusQueue) <
        0) {
        return false;
    }
    SetComTime(port, kFindReplyTimeout_s);
    answered_as = modbus_answer(port, kServiceAddress);
    return answered_as >= 0;
}

// The slave address of the one sensor that answered at 253: the one its answer named, when
// that is an address of its own, else the first of 1 to 247 that answers, asked one after
// another with the bus scan's short time-out until `until`. 0 when none answered in time.
int find_slave(int port, int answered_as, std::chrono::steady_clock::time_point until) {
    if (answered_as >= 1 && answered_as <= 247) return answered_as;
    SetComTime(port, kBusScanTimeout_s);
    for (int slave = 1; slave <= 247 && std::chrono::steady_clock::now() < until; ++slave) {
        if (modbus_answer(port, slave) == slave) return slave;
    }
    return 0;
}

struct Search {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FoundPort> found;
    std::vector<bool> done;
    std::size_t remaining = 0;
};

void probe(const std::shared_ptr<Search>& search, std::size_t index,
           const solvanti::serial::ComPort port, int link_port_number,
           std::chrono::steady_clock::time_point slave_search_until) {
    FoundPort result;
    result.number = port.number;
    result.device = port.device;
    result.adapter = solvanti::serial::adapter_name(port.info);
    {
        // Only the link's own port can meet an exchange of the window or the logger.
        const bool link_port = port.number == link_port_number;
        if (link_port) solvanti::link::lock_link();
        std::string serial;
        const int opened = OpenComConfig(port.number, port.device.c_str(), kZetaBaud, kParityNone,
                                         8, 1, kZetaQueueSize, kZetaQueueSize);
        if (opened == kComInUse) {
            // Another program's line: not probed, and who has it is worth saying.
            result.problem = "in use by " + ComPortHolder(port.number);
        } else if (opened < 0) {
            result.problem = "cannot be opened";
        } else if (probe_framed(port.number, port.device, serial)) {
            result.mode = ProtocolMode::kZeta;
            result.serial_number = serial;
        } else if (int answered_as = -1; probe_modbus(port.number, port.device, answered_as)) {
            result.mode = ProtocolMode::kModbus;
            result.slave = find_slave(port.number, answered_as, slave_search_until);
        } else {
            result.problem = "no answer";
        }
        CloseCom(port.number);
        if (result.mode != ProtocolMode::kUnknown) note_protocol_reply(port.number, result.mode);
        if (link_port) solvanti::link::unlock_link();
    }
    std::lock_guard lock(search->mutex);
    search->found[index] = std::move(result);
    search->done[index] = true;
    --search->remaining;
    search->changed.notify_all();
}

}  // namespace

std::vector<FoundPort> find_sensors(const std::vector<solvanti::serial::ComPort>& ports,
                                    double slave_search_s, const FoundOne& found_one) {
    auto search = std::make_shared<Search>();
    search->found.resize(ports.size());
    search->done.assign(ports.size(), false);
    search->remaining = ports.size();
    int link_port = 0;
    {
        solvanti::link::LinkGuard guard;
        link_port = current_com_port;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(kFindBound_s + slave_search_s));
    // The probes proper take at most two reply time-outs; the slave search has what is left.
    const auto slave_search_until =
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(2 * kFindReplyTimeout_s + slave_search_s));
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Detached: a probe stuck in a device that does not let go must not hold up the
        // search; the shared state outlives it.
        std::thread(probe, search, i, ports[i], link_port, slave_search_until).detach();
    }
    const auto slice = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double>(solvanti::platform::kBlockedWaitSlice_s));
    std::vector<bool> told(ports.size(), false);
    // Hands on the entries of the probes that ended since the last look, outside the lock.
    auto tell_ended = [&](std::unique_lock<std::mutex>& held) {
        if (!found_one) return;
        std::vector<std::pair<std::size_t, FoundPort>> ended;
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (search->done[i] && !told[i]) {
                told[i] = true;
                ended.emplace_back(i, search->found[i]);
            }
        }
        held.unlock();
        for (const auto& [i, entry] : ended) found_one(i, entry);
        held.lock();
    };
    std::unique_lock lock(search->mutex);
    while (search->remaining > 0 && std::chrono::steady_clock::now() < deadline) {
        search->changed.wait_for(lock, slice);
        tell_ended(lock);
        lock.unlock();
        solvanti::platform::run_blocked_wait_hook();  // keeps the window painted
        lock.lock();
    }
    tell_ended(lock);
    std::vector<FoundPort> out = search->found;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (told[i] || search->done[i]) continue;
        out[i].number = ports[i].number;
        out[i].device = ports[i].device;
        out[i].adapter = solvanti::serial::adapter_name(ports[i].info);
        out[i].problem = "no answer in time";
    }
    lock.unlock();
    if (found_one) {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (!told[i]) found_one(i, out[i]);
        }
    }
    return out;
}

int sensors_found(const std::vector<FoundPort>& found) {
    int n = 0;
    for (const FoundPort& f : found) {
        if (f.mode != ProtocolMode::kUnknown) ++n;
    }
    return n;
}

std::string found_port_line(const FoundPort& f) {
    std::string line = "COM " + std::to_string(f.number) + "  ";
    if (f.mode == ProtocolMode::kUnknown) {
        line += "-       " + f.problem;
    } else {
        line += protocol_mode_name(f.mode);
        if (f.slave > 0) line += " slave " + std::to_string(f.slave);
        line += f.mode == ProtocolMode::kZeta ? "    " : "  ";
        line += f.serial_number.empty() ? "-" : f.serial_number;
    }
    line += "  " + f.adapter;
    return line;
}
