#pragma once
// Sensors on one Modbus line for the window's tests, behind AppHarness::answer_modbus: each
// answers its own slave address; at 253 every one of them answers, and more than one reply at
// once arrives garbled (a bad CRC), as on a real bus. A write of register 4 at 253 gives every
// sensor that heard it the new address. Written from the register map, not from the link.

#include <cstdint>
#include <mutex>
#include <vector>

#include "harness/app_harness.h"

namespace bustest {

using harness::Bytes;

struct FakeSensor {
    int slave;
    std::uint16_t temperature = 12150;   // 21.50 °C
    std::uint16_t water_content = 2345;  // 23.45 %
    std::uint16_t counts = 812;
};

class FakeBus {
  public:
    explicit FakeBus(std::vector<FakeSensor> sensors = {}) : sensors_(std::move(sensors)) {}

    void set(std::vector<FakeSensor> sensors) {
        std::lock_guard lock(mutex_);
        sensors_ = std::move(sensors);
    }
    std::vector<FakeSensor> sensors() const {
        std::lock_guard lock(mutex_);
        return sensors_;
    }

    Bytes answer(const Bytes& request) {
        std::lock_guard lock(mutex_);
        if (request.size() != 8) return {};
        const int slave = request[0];
        const int function = request[1];
        const int reg = request[2] * 256 + request[3];
        const int value = request[4] * 256 + request[5];
        std::vector<FakeSensor*> heard;
        for (FakeSensor& s : sensors_) {
            if (s.slave == slave || slave == 253 || slave == 0) heard.push_back(&s);
        }
        Bytes reply;
        if (function == 3 && reg == 0 && value == 4 && !heard.empty()) {
            const FakeSensor& s = *heard.front();
            reply = {request[0], 0x03, 0x08};
            for (const std::uint16_t v :
                 {s.temperature, s.water_content, std::uint16_t{0}, s.counts}) {
                reply.push_back(static_cast<std::uint8_t>(v >> 8));
                reply.push_back(static_cast<std::uint8_t>(v & 0xFF));
            }
            reply = harness::with_modbus_crc(reply);
        } else if (function == 3 && reg == 3 && value == 1 && !heard.empty()) {
            reply = harness::modbus_read_response(request[0], heard.front()->counts);
        } else if (function == 6 && reg == 4 && slave == 253) {
            for (FakeSensor* s : heard) s->slave = value;
            if (!heard.empty()) reply = request;
        }
        if (slave == 0) return {};  // a broadcast is answered by no one
        if (heard.size() > 1 && !reply.empty()) reply.back() ^= 0x5A;  // collided on the line
        return reply;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<FakeSensor> sensors_;
};

// The function 3 request of registers 0 to 3 that the bus reads take.
inline Bytes measurement_request(int slave) {
    return harness::with_modbus_crc({static_cast<std::uint8_t>(slave), 0x03, 0, 0, 0, 4});
}

}  // namespace bustest
