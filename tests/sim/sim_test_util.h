// Small helpers for the simulator's tests: hex byte strings, request builders and a driver that
// runs the simulator over made-up time and records what it puts on the line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "sim/checksums.h"
#include "sim/simulator.h"

namespace solvanti::sim::test {

using Bytes = std::vector<std::uint8_t>;

// "81 00 FE" -> {0x81, 0x00, 0xFE}
inline Bytes Hex(std::string_view text) {
    Bytes out;
    std::istringstream in{std::string(text)};
    std::string word;
    while (in >> word) out.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return out;
}

inline std::string ToHex(const Bytes& bytes) {
    std::string s;
    char buf[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, s.empty() ? "%02X" : " %02X", b);
        s += buf;
    }
    return s;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A request frame as the tool sends it: both parameters 0.
inline Bytes ZetaRequest(std::string_view command) {
    // Sized first and filled in place: g++ 12 misjudges inserting into a braced-built vector.
    Bytes f(11 + command.size());
    const std::uint8_t header[] = {0x81,
                                   0,
                                   0,
                                   0,
                                   0,
                                   0xFE,
                                   0xFE,
                                   0xFE,
                                   0xFE,
                                   static_cast<std::uint8_t>(command.size() >> 8),
                                   static_cast<std::uint8_t>(command.size())};
    std::copy(std::begin(header), std::end(header), f.begin());
    std::copy(command.begin(), command.end(), f.begin() + 11);
    const std::uint16_t c = ZetaCheckValue(f);
    f.push_back(static_cast<std::uint8_t>(c >> 8));
    f.push_back(static_cast<std::uint8_t>(c));
    return f;
}

inline Bytes WithModbusCrc(Bytes body) {
    const std::uint16_t c = ModbusCrc(body);
    body.push_back(static_cast<std::uint8_t>(c & 0xFF));
    body.push_back(static_cast<std::uint8_t>(c >> 8));
    return body;
}

inline Bytes ModbusRequest(std::uint8_t slave, std::uint8_t fc, std::uint16_t reg,
                           std::uint16_t value) {
    return WithModbusCrc({slave, fc, static_cast<std::uint8_t>(reg >> 8),
                          static_cast<std::uint8_t>(reg), static_cast<std::uint8_t>(value >> 8),
                          static_cast<std::uint8_t>(value)});
}

// The payload text of a well-formed reply frame ("" when it is not one).
inline std::string ZetaPayload(const Bytes& frame) {
    if (frame.size() < 13) return {};
    const std::size_t n = static_cast<std::size_t>(frame[9]) << 8 | frame[10];
    if (frame.size() != 13 + n) return {};
    return std::string(frame.begin() + 11, frame.begin() + 11 + static_cast<std::ptrdiff_t>(n));
}

// Drives a Simulator over virtual time, starting at t = 100 s.
class SimDriver {
  public:
    explicit SimDriver(SimConfig config = {.steady = true}) : sim(config) {}

    // Sends `request` at the current time and collects everything up to `window_s` later.
    Bytes Exchange(const Bytes& request, double window_s = 0.5) {
        sim.Receive(request, now_s);
        return Collect(window_s);
    }

    // Everything the simulator emits within the next `window_s`, time advancing to its end.
    Bytes Collect(double window_s) {
        Bytes out;
        const double end = now_s + window_s;
        while (true) {
            const double next = std::max(now_s, sim.NextDue_s());
            if (next > end) break;
            now_s = next;
            Emission e = sim.Poll(now_s, peer_present);
            out.insert(out.end(), e.bytes.begin(), e.bytes.end());
            if (e.disconnect) {
                disconnects.push_back(now_s);
                sim.Reconnected();
            }
        }
        now_s = end;
        return out;
    }

    std::string Command(std::string_view command) {
        return ZetaPayload(Exchange(ZetaRequest(command)));
    }

    Simulator sim;
    double now_s = 100.0;
    bool peer_present = true;
    std::vector<double> disconnects;
};

}  // namespace solvanti::sim::test
