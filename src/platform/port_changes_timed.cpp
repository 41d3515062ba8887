// PortChangeWatch where the system is not asked when its ports change (Windows: the window,
// which would hear WM_DEVICECHANGE, is not built there): a look once a second.
#ifdef _WIN32

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include "platform/port_changes.h"

namespace solvanti::serial {
namespace {

constexpr auto kRound = std::chrono::seconds(1);

}  // namespace

struct PortChangeWatch::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    bool woken = false;
    bool first = true;
};

namespace {
std::mutex g_watches_mutex;
std::set<PortChangeWatch::Impl*> g_watches;
}  // namespace

PortChangeWatch::PortChangeWatch() : impl_(std::make_unique<Impl>()) {
    std::lock_guard lock(g_watches_mutex);
    g_watches.insert(impl_.get());
}

PortChangeWatch::~PortChangeWatch() {
    std::lock_guard lock(g_watches_mutex);
    g_watches.erase(impl_.get());
}

bool PortChangeWatch::wait(const std::vector<std::string>&, int) {
    std::unique_lock lock(impl_->mutex);
    if (impl_->stopped) return false;
    if (impl_->first) {
        impl_->first = false;
        return true;
    }
    impl_->wake.wait_for(lock, kRound, [this] { return impl_->stopped || impl_->woken; });
    impl_->woken = false;
    return !impl_->stopped;
}

void PortChangeWatch::stop() {
    std::lock_guard lock(impl_->mutex);
    impl_->stopped = true;
    impl_->wake.notify_all();
}

void notify_port_watches() {
    std::lock_guard lock(g_watches_mutex);
    for (PortChangeWatch::Impl* w : g_watches) {
        std::lock_guard inner(w->mutex);
        w->woken = true;
        w->wake.notify_all();
    }
}

}  // namespace solvanti::serial

#endif  // _WIN32
