#pragma once
// How a command runs on its ports: every port on a thread of its own, from the first exchange
// to the last, with nothing between the ports but the output. A port never waits for another:
// a silent or slow one costs only its own time.
//
// The unit is the port, not the sensor: whatever a command does on one port (several slaves
// on one bus, several readings one after another) runs in order on that port's thread.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "cli/port_session.h"

// Runs fn(session, i) for every port i at once, each on a thread of its own with its own
// session (one port: on the calling thread), and returns when every one has returned. fn
// hands its results on itself (InOrder below, or the printer at once for streaming output).
template <typename Fn>
void on_every_port(const std::vector<ResolvedPort>& ports, TraceSink& sink, Fn fn) {
    if (ports.size() == 1) {
        PortSession s(ports[0], sink);
        fn(s, std::size_t{0});
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            PortSession s(ports[i], sink);
            fn(s, i);
        });
    }
    for (std::thread& t : threads) t.join();
}

// Hands results on in port order, each as soon as it and every one before it are done: the
// output keeps the order given, and a slow first port holds back only what comes after it,
// never longer than it takes itself. done() may be called from any thread; release runs
// under the lock, one result at a time.
template <typename T>
class InOrder {
  public:
    InOrder(std::size_t n, std::function<void(std::size_t, const T&)> release)
        : slots_(n), release_(std::move(release)) {}

    void done(std::size_t i, T value) {
        const std::lock_guard lock(mutex_);
        slots_[i] = std::move(value);
        while (next_ < slots_.size() && slots_[next_]) {
            release_(next_, *slots_[next_]);
            ++next_;
        }
    }

  private:
    std::mutex mutex_;
    std::vector<std::optional<T>> slots_;
    std::size_t next_ = 0;
    std::function<void(std::size_t, const T&)> release_;
};
