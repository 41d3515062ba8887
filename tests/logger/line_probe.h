#pragma once
// A backend in front of the harness's in-memory line that watches the exchanges: which COM
// port each one opened, and whether one exchange ever touched the line while another was open
// (an exchange runs from the open of its port to its close).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_backend.h"

namespace logger_test {

class LineProbe : public solvanti::serial::Backend {
  public:
    explicit LineProbe(solvanti::serial::Backend& line) : line_(line) {}

    std::unique_ptr<solvanti::serial::Connection> open(int port, const std::string& device,
                                                       const solvanti::serial::LineSettings& s,
                                                       int& error) override {
        claim("open");
        auto inner = line_.open(port, device, s, error);
        if (!inner) {
            release();
            return nullptr;
        }
        {
            std::lock_guard lock(mutex_);
            ports_.push_back(port);
        }
        return std::make_unique<Watched>(*this, std::move(inner));
    }

    std::vector<int> ports() const {
        std::lock_guard lock(mutex_);
        return ports_;
    }
    // "open by thread X while thread Y's exchange was open", the first few.
    std::vector<std::string> overlaps() const {
        std::lock_guard lock(mutex_);
        return overlaps_;
    }
    int exchanges() const { return exchanges_.load(); }
    // Whether another thread than the caller has an exchange open right now.
    bool open_on_another_thread() const {
        std::lock_guard lock(mutex_);
        return owner_ != std::thread::id{} && owner_ != std::this_thread::get_id();
    }

  private:
    class Watched : public solvanti::serial::Connection {
      public:
        Watched(LineProbe& probe, std::unique_ptr<solvanti::serial::Connection> inner)
            : probe_(probe), inner_(std::move(inner)) {}
        ~Watched() override {
            inner_.reset();
            probe_.release();
        }
        int read_byte(double t) override {
            probe_.claim("read");
            return inner_->read_byte(t);
        }
        int write_byte(std::uint8_t b, double t) override {
            probe_.claim("write");
            return inner_->write_byte(b, t);
        }
        int out_queue_len() override {
            probe_.claim("queue");
            return inner_->out_queue_len();
        }
        int wait_out_empty(double t) override {
            probe_.claim("drain");
            return inner_->wait_out_empty(t);
        }
        void flush_in() override {
            probe_.claim("flush");
            inner_->flush_in();
        }
        void flush_out() override {
            probe_.claim("flush");
            inner_->flush_out();
        }
        int reconfigure(const solvanti::serial::LineSettings& s) override {
            probe_.claim("reopen");
            return inner_->reconfigure(s);
        }

      private:
        LineProbe& probe_;
        std::unique_ptr<solvanti::serial::Connection> inner_;
    };

    // The calling thread takes the line, or is recorded as overlapping whoever has it.
    void claim(const char* what) {
        std::lock_guard lock(mutex_);
        const std::thread::id me = std::this_thread::get_id();
        if (owner_ == std::thread::id{}) {
            owner_ = me;
            ++exchanges_;
        } else if (owner_ != me && overlaps_.size() < 5) {
            overlaps_.push_back(std::string(what) + " by another thread during an open exchange");
        }
    }
    void release() {
        std::lock_guard lock(mutex_);
        owner_ = std::thread::id{};
    }

    solvanti::serial::Backend& line_;
    mutable std::mutex mutex_;
    std::thread::id owner_{};
    std::vector<int> ports_;
    std::vector<std::string> overlaps_;
    std::atomic<int> exchanges_{0};
};

}  // namespace logger_test
