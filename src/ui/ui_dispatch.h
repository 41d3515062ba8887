#pragma once
// Calls from other threads, carried out on the UI thread. Knows nothing of panels or events:
// every service wraps its work in OnUi, and the run-time drains the queue.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "ui/ui.h"

namespace solvanti::ui {

// Whether the application object (a QApplication) exists.
bool AppReady();

class Dispatcher {
  public:
    static Dispatcher& instance();
    // Runs f on the UI thread while the caller waits. kUiShutDown once closed.
    int call(const std::function<int()>& f);
    // Queues f to run on the UI thread after the calls queued before it; does not wait.
    // Dropped once closed.
    void post(std::function<void()> f);
    // UI thread: runs every queued call.
    void drain();
    // UI thread: waits until a call is queued or the time has passed.
    void waitForWork(double timeout_s);
    void close();
    void reopen();
    // Installed by InitUserInterface: wakes the UI thread to drain.
    std::function<void()> wake;

  private:
    struct Task {
        const std::function<int()>* fn = nullptr;
        std::function<void()> posted;  // a post(): nobody waits for it
        int result = 0;
        enum State { Pending, Running, Done, Cancelled } state = Pending;
    };
    std::mutex mutex_;
    std::condition_variable done_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<Task>> queue_;
    bool closed_ = false;
    bool wakePending_ = false;
};

// Runs f on the UI thread (directly when already there). f returns int.
template <typename F>
int OnUi(F&& f) {
    if (!AppReady()) return kUiNotInitialised;
    if (IsUiThread()) return f();
    std::function<int()> fn(std::forward<F>(f));
    return Dispatcher::instance().call(fn);
}

}  // namespace solvanti::ui
