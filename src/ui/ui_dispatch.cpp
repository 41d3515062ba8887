// Calls from other threads, carried out on the UI thread while the caller waits.
//
// Not a BlockingQueuedConnection: that would leave a caller waiting forever once the UI
// thread stops running its event loop at shutdown. Here the caller waits on our own
// condition, which CloseCrossThreadCalls releases at once.
#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <chrono>

#include "ui/ui_dispatch.h"
#include "ui/ui_qt.h"

namespace solvanti::ui {

bool AppReady() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

Dispatcher& Dispatcher::instance() {
    static Dispatcher dispatcher;
    return dispatcher;
}

int Dispatcher::call(const std::function<int()>& f) {
    auto task = std::make_shared<Task>();
    task->fn = &f;
    bool needWake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return kUiShutDown;
        queue_.push_back(task);
        needWake = !wakePending_;
        wakePending_ = true;
    }
    work_.notify_all();
    if (needWake && wake) wake();
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return task->state == Task::Done || task->state == Task::Cancelled; });
    return task->state == Task::Done ? task->result : kUiShutDown;
}

void Dispatcher::post(std::function<void()> f) {
    auto task = std::make_shared<Task>();
    task->posted = std::move(f);
    bool needWake = false;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        queue_.push_back(task);
        needWake = !wakePending_;
        wakePending_ = true;
    }
    work_.notify_all();
    if (needWake && wake) wake();
}

void Dispatcher::drain() {
    std::unique_lock lock(mutex_);
    wakePending_ = false;
    while (!queue_.empty()) {
        auto task = queue_.front();
        queue_.pop_front();
        task->state = Task::Running;
        lock.unlock();
        int result = 0;
        if (task->fn != nullptr) {
            result = (*task->fn)();
        } else {
            task->posted();
        }
        lock.lock();
        task->result = result;
        task->state = Task::Done;
        done_.notify_all();
    }
}

void Dispatcher::waitForWork(double timeout_s) {
    std::unique_lock lock(mutex_);
    if (!queue_.empty()) return;
    work_.wait_for(lock, std::chrono::duration<double>(timeout_s),
                   [&] { return !queue_.empty() || closed_; });
}

void Dispatcher::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    // A call that has started runs to its end (its caller is woken when it is done); the
    // calls still queued are refused.
    for (auto& task : queue_) task->state = Task::Cancelled;
    queue_.clear();
    done_.notify_all();
    work_.notify_all();
}

void Dispatcher::reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
}

}  // namespace solvanti::ui

bool IsUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

void CloseCrossThreadCalls() {
    solvanti::ui::Dispatcher::instance().close();
}

int CallOnUiThread(const std::function<int()>& f) {
    return solvanti::ui::OnUi([&f] { return f(); });
}

void PostToUiThread(std::function<void()> f) {
    if (!solvanti::ui::AppReady()) return;
    if (IsUiThread()) {
        f();
        return;
    }
    solvanti::ui::Dispatcher::instance().post(std::move(f));
}

namespace solvanti::ui {
void ReopenCrossThreadCalls() {
    Dispatcher::instance().reopen();
}
}  // namespace solvanti::ui
