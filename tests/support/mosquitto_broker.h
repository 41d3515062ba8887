#pragma once
// A real MQTT broker for the tests: Debian's mosquitto on a loopback port of its own (free
// when chosen), with persistence, so that a subscriber's session and the messages queued for
// it survive a stop and start of the broker, as they would at a lab. And a subscriber that
// keeps every message it receives, in order.

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testbroker {

inline const char* kMosquitto = "/usr/sbin/mosquitto";

inline bool mosquitto_installed() {
    return access(kMosquitto, X_OK) == 0;
}

inline int free_loopback_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port = ntohs(a.sin_port);
    }
    close(fd);
    return port;
}

inline bool port_accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class Broker {
  public:
    // `folder`: where its configuration and database go (made if missing).
    explicit Broker(std::string folder) : folder_(std::move(folder)), port_(free_loopback_port()) {
        std::filesystem::create_directories(folder_);
        std::ofstream conf(folder_ + "/mosquitto.conf");
        conf << "listener " << port_ << " 127.0.0.1\n"
             << "allow_anonymous true\n"
             << "persistence true\n"
             << "persistence_location " << folder_ << "/\n"
             << "log_dest file " << folder_ << "/mosquitto.log\n";
        // Started as root it would become the user "mosquitto", who may not write here.
        if (getuid() == 0) conf << "user root\n";
    }
    ~Broker() { stop(); }
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& prefix) const {
        return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
    }

    // Starts it and waits, at most 10 s, until it takes connections.
    bool start() {
        stop();
        std::string conf = folder_ + "/mosquitto.conf";
        std::string program = kMosquitto, c = "-c";
        char* argv[] = {program.data(), c.data(), conf.data(), nullptr};
        if (posix_spawn(&pid_, kMosquitto, nullptr, nullptr, argv, environ) != 0) {
            pid_ = -1;
            return false;
        }
        for (int i = 0; i < 200; ++i) {
            if (port_accepts(port_)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Stops it as an operator would (SIGTERM: it saves its sessions) and waits for its end.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    std::string folder_;
    int port_;
    pid_t pid_ = -1;
};

struct Received {
    std::string topic;
    std::string payload;
};

// Subscribes to `filter` with QoS 1 on a session that outlives a broker's restart, and
// reconnects on its own.
class Subscriber {
  public:
    Subscriber(int port, const std::string& filter) : filter_(filter) {
        mosquitto_lib_init();
        client_ = mosquitto_new("solvanti-test-subscriber", false, this);
        mosquitto_connect_callback_set(client_, [](mosquitto* m, void* obj, int rc) {
            auto* self = static_cast<Subscriber*>(obj);
            if (rc == 0) mosquitto_subscribe(m, nullptr, self->filter_.c_str(), 1);
        });
        mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* obj, int, int, const int*) {
            auto* self = static_cast<Subscriber*>(obj);
            std::lock_guard lock(self->mutex_);
            self->subscribed_ = true;
        });
        mosquitto_message_callback_set(
            client_, [](mosquitto*, void* obj, const mosquitto_message* m) {
                auto* self = static_cast<Subscriber*>(obj);
                std::lock_guard lock(self->mutex_);
                self->received_.push_back(
                    {m->topic, std::string(static_cast<const char*>(m->payload),
                                           static_cast<std::size_t>(m->payloadlen))});
            });
        mosquitto_reconnect_delay_set(client_, 1, 1, false);
        mosquitto_connect(client_, "127.0.0.1", port, 30);
        mosquitto_loop_start(client_);
    }
    ~Subscriber() {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, true);
        mosquitto_destroy(client_);
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;

    // Waits, at most timeout_s, until the subscription is in place.
    bool wait_subscribed(double timeout_s = 10) {
        return wait_for([this] { return subscribed_; }, timeout_s);
    }
    // Waits, at most timeout_s, until `n` messages have come.
    bool wait_count(std::size_t n, double timeout_s) {
        return wait_for([this, n] { return received_.size() >= n; }, timeout_s);
    }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

  private:
    template <typename Pred>
    bool wait_for(Pred done, double timeout_s) {
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(static_cast<int>(timeout_s * 1000));
        while (std::chrono::steady_clock::now() < until) {
            {
                std::lock_guard lock(mutex_);
                if (done()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::lock_guard lock(mutex_);
        return done();
    }

    std::string filter_;
    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    bool subscribed_ = false;
    std::vector<Received> received_;
};

}  // namespace testbroker
