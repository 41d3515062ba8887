#pragma once
// The whole program offscreen (tests/harness) plus what the operation tests need on top: which
// COM ports were opened with which settings, the two log texts, and a bounded watchdog for
// tests that make two threads meet at the link lock.

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "harness/app_harness.h"
#include "panel/panel_contract.h"
#include "platform/serial_backend.h"
#include "ui/ui.h"

namespace opstest {

using harness::Bytes;

struct PortOpen {
    int port;
    solvanti::serial::LineSettings settings;
    bool reconfigured;  // new settings applied to a port that was open already
};

// Passes every open on to the harness's line and notes the port number and settings, also of
// an open that only applies new settings to a port still open.
//
// A port opened again starts a new request as the sensor sees it: the in-memory line keeps
// collecting unanswered bytes until a flush, so a silent step (such as "SwitchToModbus!", which
// gets no reply) would otherwise run into the next request.
class PortRecorder : public solvanti::serial::Backend {
  public:
    explicit PortRecorder(solvanti::serial::Backend& inner) : inner_(inner) {}
    std::unique_ptr<solvanti::serial::Connection> open(
        int port, const std::string& device, const solvanti::serial::LineSettings& settings,
        int& error) override {
        note(port, settings, false);
        auto inner = inner_.open(port, device, settings, error);
        if (!inner) return nullptr;
        return std::make_unique<Recorded>(*this, port, std::move(inner));
    }
    std::vector<PortOpen> opens() const {
        std::lock_guard lock(mutex_);
        return opens_;
    }

  private:
    class Recorded : public solvanti::serial::Connection {
      public:
        Recorded(PortRecorder& owner, int port, std::unique_ptr<solvanti::serial::Connection> inner)
            : owner_(owner), port_(port), inner_(std::move(inner)) {}
        int read_byte(double timeout_s) override { return inner_->read_byte(timeout_s); }
        int write_byte(std::uint8_t byte, double timeout_s) override {
            return inner_->write_byte(byte, timeout_s);
        }
        int out_queue_len() override { return inner_->out_queue_len(); }
        int wait_out_empty(double timeout_s) override { return inner_->wait_out_empty(timeout_s); }
        void flush_in() override { inner_->flush_in(); }
        void flush_out() override { inner_->flush_out(); }
        int reconfigure(const solvanti::serial::LineSettings& settings) override {
            owner_.note(port_, settings, true);
            inner_->flush_out();
            return inner_->reconfigure(settings);
        }

      private:
        PortRecorder& owner_;
        int port_;
        std::unique_ptr<solvanti::serial::Connection> inner_;
    };

    void note(int port, const solvanti::serial::LineSettings& settings, bool reconfigured) {
        std::lock_guard lock(mutex_);
        opens_.push_back({port, settings, reconfigured});
    }

    solvanti::serial::Backend& inner_;
    mutable std::mutex mutex_;
    std::vector<PortOpen> opens_;
};

class OpsTest : public harness::AppHarness {
  protected:
    void SetUp() override {
        AppHarness::SetUp();
        recorder_ = std::make_unique<PortRecorder>(line());
        solvanti::serial::set_backend(recorder_.get());
        set_value(ModbusPage, ModbusAddressInput, 1);
        set_value(ModbusPage, NewModbusAddressInput, 5);
    }
    void TearDown() override {
        AppHarness::TearDown();
        recorder_.reset();
    }

    std::string comm_log() { return text(CommPanel, CommLog); }
    std::string modbus_log() { return text(ModbusPage, ModbusLog); }
    std::vector<PortOpen> opens() const { return recorder_->opens(); }
    std::vector<int> opened_ports() const {
        std::vector<int> ports;
        for (const PortOpen& open : recorder_->opens()) ports.push_back(open.port);
        return ports;
    }
    std::string wire() { return harness::hex(line().written()); }

    // Puts a status that no operation sets, so that a test sees whether anything was set.
    void mark_status() {
        SetCtrlAttribute(MainPanel, StatusLed, ATTR_ON_COLOR, 0x123456);
        SetCtrlVal(MainPanel, StatusText, "untouched");
    }

  private:
    std::unique_ptr<PortRecorder> recorder_;
};

// A frame in hex, for comparing with the bytes on the wire.
inline std::string frame_hex(const std::string& command) {
    return harness::hex(harness::zeta_frame(command));
}

}  // namespace opstest
