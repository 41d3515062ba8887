// PortChangeWatch on Linux: one poll() on a udev monitor (tty devices), an inotify descriptor
// (the folders of the environment-named links) and an eventfd (stop, a new port lister).
#ifndef _WIN32

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/port_changes.h"
#include "udev_api.h"

namespace solvanti::serial {
namespace {

namespace fs = std::filesystem;

// A plug brings several tty events and the by-id links after them; a simulator replaces its
// link by removing it and making it again. What comes within this settle is taken in one look.
constexpr int kSettle_ms = 50;
constexpr int kSettleMax_ms = 500;
// Without a udev monitor the system cannot say when a port comes or goes.
constexpr int kUnmonitoredRound_ms = 1000;

std::mutex g_watches_mutex;
std::set<int> g_wake_fds;  // the eventfd of every live watch

void signal(int fd) {
    const std::uint64_t one = 1;
    while (::write(fd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// What a watched folder's events are looked at for: the names in it that matter. An empty
// set means the folder itself (or anything in it) matters.
using Folders = std::map<std::string, std::set<std::string>>;

// The folder to watch for `path` and the name in it that leads to `path`: its own folder, or,
// while that does not exist, the nearest folder above that does (the name then being the next
// component down, whose creation starts the way back to the link).
bool watch_point(const std::string& path, std::string& folder, std::string& name) {
    if (path.find('/') == std::string::npos) return false;  // not a file ("memory")
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec).lexically_normal();
    if (ec) return false;
    while (p.has_parent_path() && p != p.root_path()) {
        const fs::path parent = p.parent_path();
        if (fs::is_directory(parent, ec)) {
            folder = parent.string();
            name = p.filename().string();
            return true;
        }
        p = parent;
    }
    return false;
}

}  // namespace

struct PortChangeWatch::Impl {
    const UdevApi* api = udev_api();
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int inotify_fd = -1;
    int wake_fd = -1;
    bool stopped = false;  // under g_watches_mutex
    bool armed = false;
    Folders folders;                 // as armed
    std::map<int, std::string> wds;  // watch descriptor -> folder

    Impl() {
        context = api != nullptr ? api->new_context() : nullptr;
        if (context != nullptr) {
            const char* source = udev_daemon_running() ? "udev" : "kernel";
            monitor = api->monitor_new_from_netlink(context, source);
            if (monitor != nullptr &&
                (api->monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr) < 0 ||
                 api->monitor_enable_receiving(monitor) < 0)) {
                api->monitor_unref(monitor);
                monitor = nullptr;
            }
        }
        inotify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        std::lock_guard lock(g_watches_mutex);
        if (wake_fd >= 0) g_wake_fds.insert(wake_fd);
    }
    ~Impl() {
        {
            std::lock_guard lock(g_watches_mutex);
            g_wake_fds.erase(wake_fd);
        }
        if (monitor != nullptr) api->monitor_unref(monitor);
        if (context != nullptr) api->unref(context);
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (wake_fd >= 0) ::close(wake_fd);
    }

    // Watches the folders for `named`; true when they differ from those watched so far.
    bool arm(const std::vector<std::string>& named) {
        Folders wanted;
        for (const std::string& path : named) {
            std::string folder, name;
            if (watch_point(path, folder, name)) wanted[folder].insert(name);
        }
        if (armed && wanted == folders) return false;
        armed = true;
        if (inotify_fd >= 0) {
            for (const auto& [wd, folder] : wds) ::inotify_rm_watch(inotify_fd, wd);
            wds.clear();
            constexpr std::uint32_t kMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                            IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
            for (const auto& [folder, names] : wanted) {
                const int wd = ::inotify_add_watch(inotify_fd, folder.c_str(), kMask);
                if (wd >= 0) wds[wd] = folder;
            }
        }
        folders = std::move(wanted);
        return true;
    }

    // Takes every inotify event off its descriptor; true when one concerns a watched name or
    // folder (other files come and go in a folder like /tmp all the time).
    bool drain_inotify() {
        bool any = false;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(inotify_fd, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if ((e->mask & IN_Q_OVERFLOW) != 0) {
                    any = true;  // events were lost: look, and watch afresh
                    armed = false;
                    continue;
                }
                const auto wd = wds.find(e->wd);
                if (wd == wds.end()) continue;  // a watch this one removed when re-arming
                if ((e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
                    any = true;  // the folder itself moved or went: watch afresh
                    armed = false;
                    continue;
                }
                if (e->len == 0) continue;
                const std::set<std::string>& names = folders[wd->second];
                if (names.count(std::string(e->name)) != 0) any = true;
            }
        }
        return any;
    }

    bool drain_udev() {
        bool any = false;
        for (;;) {
            pollfd p{api->monitor_get_fd(monitor), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0) break;
            udev_device* d = api->monitor_receive_device(monitor);
            any = true;  // also a message that could not be read: look to be sure
            if (d == nullptr) break;
            api->device_unref(d);
        }
        return any;
    }

    bool take_wake() {
        std::uint64_t count = 0;
        return ::read(wake_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
    }

    bool is_stopped() {
        std::lock_guard lock(g_watches_mutex);
        return stopped;
    }

    // One poll over every source; true when something that matters came.
    bool poll_once(int timeout_ms, bool& timed_out) {
        pollfd fds[3];
        int n = 0;
        fds[n++] = {wake_fd, POLLIN, 0};
        if (inotify_fd >= 0) fds[n++] = {inotify_fd, POLLIN, 0};
        if (monitor != nullptr) fds[n++] = {api->monitor_get_fd(monitor), POLLIN, 0};
        const int r = ::poll(fds, static_cast<nfds_t>(n), timeout_ms);
        timed_out = r == 0;
        if (r <= 0) return false;
        bool any = false;
        if ((fds[0].revents & POLLIN) != 0) any = take_wake() || any;
        if (inotify_fd >= 0 && (fds[1].revents & POLLIN) != 0) any = drain_inotify() || any;
        if (monitor != nullptr && (fds[n - 1].revents & POLLIN) != 0) any = drain_udev() || any;
        return any;
    }
};

PortChangeWatch::PortChangeWatch() : impl_(std::make_unique<Impl>()) {}
PortChangeWatch::~PortChangeWatch() = default;

bool PortChangeWatch::wait(const std::vector<std::string>& named_devices, int retry_ms) {
    Impl& w = *impl_;
    if (w.is_stopped()) return false;
    if (w.arm(named_devices)) return true;
    int round = w.monitor != nullptr && w.wake_fd >= 0 ? -1 : kUnmonitoredRound_ms;
    if (retry_ms >= 0 && (round < 0 || retry_ms < round)) round = retry_ms;
    for (;;) {
        bool timed_out = false;
        const bool changed = w.poll_once(round, timed_out);
        if (w.is_stopped()) return false;
        if (timed_out) return true;
        if (changed) break;
    }
    // Let the rest of a burst come, so that one look sees it whole.
    for (int waited = 0; waited < kSettleMax_ms; waited += kSettle_ms) {
        bool timed_out = false;
        w.poll_once(kSettle_ms, timed_out);
        if (w.is_stopped()) return false;
        if (timed_out) break;
    }
    return true;
}

void PortChangeWatch::stop() {
    std::lock_guard lock(g_watches_mutex);
    impl_->stopped = true;
    if (impl_->wake_fd >= 0) signal(impl_->wake_fd);
}

void notify_port_watches() {
    std::lock_guard lock(g_watches_mutex);
    for (int fd : g_wake_fds) signal(fd);
}

}  // namespace solvanti::serial

#endif  // !_WIN32
