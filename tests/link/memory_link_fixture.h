#pragma once
// A sensor line in memory with virtual time: what the link writes is recorded, the peer answers
// through a responder, and every time-out passes at once.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/link_trace.h"
#include "link/modbus_dump.h"
#include "platform/clock.h"
#include "platform/serial_backend.h"

using Bytes = std::vector<std::uint8_t>;

inline Bytes ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class MemoryLinkTest : public ::testing::Test {
  protected:
    static constexpr int kPort = 7;

    void SetUp() override {
        setenv("SOLVANTI_COM7", "memory", 1);
        solvanti::platform::set_clock(&clock_);
        solvanti::serial::set_backend(&peer_);
        set_modbus_dump_observer([this](const char* line) { dump_.push_back(line); });
    }

    void TearDown() override {
        set_modbus_dump_observer({});
        set_link_trace_observer({});
        solvanti::serial::set_backend(nullptr);
        solvanti::platform::set_clock(nullptr);
    }

    // Virtual seconds since the test began.
    double elapsed_s() { return clock_.now_s() - start_s_; }

    solvanti::platform::FakeClock clock_;
    double start_s_ = clock_.now_s();
    solvanti::serial::MemoryPort peer_;
    std::vector<std::string> dump_;
};
