/*
 * Publishes messages to an MQTT broker from one background thread, through a spool that holds each
 * message until the broker confirms it. Callers only add to a queue under the mutex; the thread
 * empties that queue into the spool, connects when needed, sends the oldest messages first and
 * removes the confirmed ones. The client, the session and the spool are used by that thread alone,
 * while the queue, the counts and the stop request are shared under the mutex. A failed or lost
 * connection leaves the messages in the spool for the next attempt. start() comes first, and
 * stop() gives the thread a limited time to drain before joining it.
 */
#include "broker/mqtt_publisher.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

#include "broker/spool.h"
#include "platform/lazy_library.h"

namespace solvanti::broker {

namespace {

using Clock = std::chrono::steady_clock;

// Messages sent and not yet confirmed at any time: enough to fill a slow link, few enough
// that a lost connection sends little twice.
constexpr int kWindow = 20;
// Passed to mosquitto_connect: the longest silence, in seconds, before the client pings the
// broker.
constexpr int kKeepalive_s = 30;
constexpr double kFirstRetry_s = 0.5;
// The pause doubles from the first retry up to this limit: 0.5, 1, 2, 4, then 5 seconds each time.
constexpr double kMaxRetry_s = 5.0;
constexpr double kConnackWait_s = 5.0;

// Measured on the steady clock, so setting the system time neither shortens nor stretches a wait.
double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// libmosquitto (and the TLS libraries it brings) is loaded when publishing first starts rather
// than with the program: loading and relocating them cost every start of solvanti-cli about a
// millisecond, though few runs publish.
struct Mosquitto {
    // decltype takes only the type from the header's declaration and makes no reference to the
    // function, so the program needs no link to the library. A function added here must also be
    // named in the load list below.
    decltype(&::mosquitto_lib_init) mosquitto_lib_init;
    decltype(&::mosquitto_new) mosquitto_new;
    decltype(&::mosquitto_destroy) mosquitto_destroy;
    decltype(&::mosquitto_connect_callback_set) mosquitto_connect_callback_set;
    decltype(&::mosquitto_disconnect_callback_set) mosquitto_disconnect_callback_set;
    decltype(&::mosquitto_publish_callback_set) mosquitto_publish_callback_set;
    decltype(&::mosquitto_username_pw_set) mosquitto_username_pw_set;
    decltype(&::mosquitto_tls_set) mosquitto_tls_set;
    decltype(&::mosquitto_connect) mosquitto_connect;
    decltype(&::mosquitto_disconnect) mosquitto_disconnect;
    decltype(&::mosquitto_loop) mosquitto_loop;
    decltype(&::mosquitto_publish) mosquitto_publish;
    decltype(&::mosquitto_strerror) mosquitto_strerror;
    decltype(&::mosquitto_connack_string) mosquitto_connack_string;
};

// Loaded and initialised once, for the rest of the run; nullptr (and `why`) when it cannot be.
const Mosquitto* mosquitto_library(std::string& why) {
    static Mosquitto m{};
    static std::string problem;
    // The initialiser of a local static runs once, even when several threads arrive together. A
    // failure is therefore final for the run: later calls get the same stored reason and do not
    // try again.
    static const bool loaded = [] {
        const platform::LoadedLibrary library = platform::load_library(
            "libmosquitto.so.1",
            {
                {"mosquitto_lib_init", m.mosquitto_lib_init},
                {"mosquitto_new", m.mosquitto_new},
                {"mosquitto_destroy", m.mosquitto_destroy},
                {"mosquitto_connect_callback_set", m.mosquitto_connect_callback_set},
                {"mosquitto_disconnect_callback_set", m.mosquitto_disconnect_callback_set},
                {"mosquitto_publish_callback_set", m.mosquitto_publish_callback_set},
                {"mosquitto_username_pw_set", m.mosquitto_username_pw_set},
                {"mosquitto_tls_set", m.mosquitto_tls_set},
                {"mosquitto_connect", m.mosquitto_connect},
                {"mosquitto_disconnect", m.mosquitto_disconnect},
                {"mosquitto_loop", m.mosquitto_loop},
                {"mosquitto_publish", m.mosquitto_publish},
                {"mosquitto_strerror", m.mosquitto_strerror},
                {"mosquitto_connack_string", m.mosquitto_connack_string},
            });
        switch (library.outcome) {
            case platform::LibraryLoad::kLoaded:
                break;
            case platform::LibraryLoad::kNotOpened:
                problem = "libmosquitto cannot be loaded: " + library.detail;
                return false;
            case platform::LibraryLoad::kIncomplete:
                problem = "libmosquitto.so.1 lacks functions this program needs";
                return false;
        }
        m.mosquitto_lib_init();
        return true;
    }();
    if (!loaded) why = problem;
    return loaded ? &m : nullptr;
}

// What libmosquitto's callbacks report, on the publisher's thread (they run inside
// mosquitto_loop).
struct Session {
    Spool* spool = nullptr;
    int connack = -1;  // -1 until the broker answered CONNECT
    bool lost = false;
    // Not reset on a reconnect, so it counts over the whole run of the thread.
    std::size_t confirmed = 0;
};

extern "C" void on_connect(struct mosquitto*, void* obj, int rc) {
    static_cast<Session*>(obj)->connack = rc;
}

// The reason code is ignored: whatever ended the connection, run() drops this client and makes a
// new one.
extern "C" void on_disconnect(struct mosquitto*, void* obj, int) {
    static_cast<Session*>(obj)->lost = true;
}

extern "C" void on_publish(struct mosquitto*, void* obj, int mid) {
    auto* s = static_cast<Session*>(obj);
    // Messages are sent from the front of the spool, so those with a mid come first and the search
    // can end at the first 0. The message is only marked here; run() removes it after
    // mosquitto_loop returns, so the container does not change during this walk.
    for (SpoolMessage& m : s->spool->messages()) {
        if (m.mid == mid && !m.acked) {
            m.acked = true;
            ++s->confirmed;
            return;
        }
        // The messages in flight are the first ones; a mid beyond them was dropped.
        if (m.mid == 0) return;
    }
}

// Makes one file name out of any host and prefix: "h_1883_lab/bench1" becomes "h_1883_lab_bench1",
// so a slash in the prefix does not create a directory.
std::string safe_name(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.';
        out += plain ? c : '_';
    }
    return out;
}

}  // namespace

std::string default_spool_path(const BrokerUrl& url) {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    // Only an absolute XDG_DATA_HOME is used; a relative one would make the spool's place depend
    // on the working directory.
    if (data != nullptr && data[0] == '/') {
        base = std::string(data) + "/solvanti-config";
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : ".") + "/.local/share/solvanti-config";
    }
    return base + "/broker-spool/" +
           safe_name(url.host + "_" + std::to_string(url.port) + "_" + url.prefix) + ".spool";
}

MqttPublisher::~MqttPublisher() {
    stop();
}

// Library and spool are opened on the caller's thread, so their failures come back through why and
// no thread is started. An earlier run must have been ended with stop(): assigning to a
// std::thread that is still joinable terminates the program.
bool MqttPublisher::start(PublisherOptions options, std::string& why) {
    options_ = std::move(options);
    if (options_.spool_path.empty()) options_.spool_path = default_spool_path(options_.url);
    if (mosquitto_library(why) == nullptr) return false;
    auto spool = std::make_shared<Spool>();
    if (!spool->open(options_.spool_path, options_.spool_max_bytes, why)) return false;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        counts_ = {};
        counts_.waiting = spool->size();
        counts_.dropped = spool->take_dropped();
    }
    if (counts_.dropped > 0 && options_.warn) {
        options_.warn("the broker spool " + spool->path() + " was too full: the oldest " +
                      std::to_string(counts_.dropped) + " readings were dropped");
    }
    // The lambda holds its own share of the spool, which keeps it alive until the thread is done;
    // spool_ptr_ is valid only while run() executes.
    thread_ = std::thread([this, spool] {
        spool_ptr_ = spool.get();
        run();
        spool_ptr_ = nullptr;
    });
    return true;
}

// Wraps a finished message as a maker for the other overload. The maker moves its strings out, so
// it may be called only once, as run() does.
void MqttPublisher::publish(std::string topic, std::string payload) {
    publish([topic = std::move(topic), payload = std::move(payload)]() mutable {
        return std::pair{std::move(topic), std::move(payload)};
    });
}

// Neither the maker nor any network or spool work runs here, so a caller waits for no more than
// the mutex. The maker is called later on the publisher's thread, and whatever it captures must
// still be valid then.
void MqttPublisher::publish(MakeMessage make) {
    {
        std::lock_guard lock(mutex_);
        incoming_.push_back(std::move(make));
        ++counts_.handed;
    }
    wake_.notify_one();
}

void MqttPublisher::stop(double drain_s) {
    // Makes a second stop(), the destructor after a stop(), and a stop() without a successful
    // start() do nothing.
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        drain_s_ = drain_s;
    }
    wake_.notify_one();
    thread_.join();
}

PublisherCounts MqttPublisher::counts() {
    std::lock_guard lock(mutex_);
    return counts_;
}

void MqttPublisher::run() {
    std::string unused;
    const Mosquitto& mq = *mosquitto_library(unused);  // start() has loaded it
    Spool& spool = *spool_ptr_;
    const std::string where = options_.url.text();
    const auto warn = [this](const std::string& text) {
        if (options_.warn) options_.warn(text);
    };
    Session session;
    session.spool = &spool;
    struct mosquitto* client = nullptr;
    bool connected = false;
    bool outage_told = false;
    double retry_s = kFirstRetry_s;
    auto next_attempt = Clock::now();
    std::optional<Clock::time_point> stop_at;

    // Ends an attempt or a connection and sets the time of the next one. It takes the mutex
    // itself, so call it without holding it. An outage is warned of once: the first failure is
    // told, further failed retries are not, until a connection has been made again.
    const auto drop_connection = [&](const std::string& what) {
        {
            std::lock_guard lock(mutex_);
            counts_.ever_failed = true;
        }
        if (client != nullptr) mq.mosquitto_destroy(client);
        client = nullptr;
        if (connected || !outage_told) {
            warn(what + ": readings wait in " + spool.path());
            outage_told = true;
        }
        connected = false;
        // Whatever was in flight goes again, from the oldest, on the next session.
        for (SpoolMessage& m : spool.messages()) m.mid = 0;
        next_attempt = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(retry_s));
        retry_s = std::min(retry_s * 2, kMaxRetry_s);
    };

    for (;;) {
        std::deque<MakeMessage> taken;
        {
            std::unique_lock lock(mutex_);
            // While connected, the thread does not wait here; mosquitto_loop below paces it
            // instead.
            if (!connected && incoming_.empty()) {
                // Without a broker there is nothing to do until the next attempt, new
                // messages or the end (which waits no longer than its drain time).
                auto until = next_attempt;
                if (stop_at && *stop_at < until) until = *stop_at;
                // On the first pass that sees stopping_, stop_at is not set yet, so the wait is
                // skipped and the drain time starts at once. An early wake-up does no harm,
                // because every condition is checked again on the next pass.
                if (!stopping_ || stop_at) wake_.wait_until(lock, until);
            }
            taken.swap(incoming_);
            if (stopping_ && !stop_at) {
                stop_at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(drain_s_));
            }
        }
        // The makers run after the mutex is released, so a slow one does not hold up publish().
        for (MakeMessage& make : taken) {
            auto [topic, payload] = make();
            spool.push(std::move(topic), std::move(payload));
        }
        if (const std::size_t dropped = spool.take_dropped(); dropped > 0) {
            {
                std::lock_guard lock(mutex_);
                counts_.dropped += dropped;
            }
            warn("the broker spool " + spool.path() + " is full: the oldest " +
                 std::to_string(dropped) + " readings were dropped");
        }
        // Checked after the queue has gone into the spool, so messages handed over before the stop
        // are stored even when no time is left to send them.
        if (stop_at && (spool.size() == 0 || Clock::now() >= *stop_at)) break;
        if (!connected) {
            std::lock_guard lock(mutex_);
            counts_.waiting = spool.size() + incoming_.size();
            counts_.connected = false;
        }

        if (client == nullptr && Clock::now() >= next_attempt) {
            // A null id lets the library choose a random one, which it allows only with a clean
            // session. The broker then remembers nothing between connections, and resending is
            // left to the spool.
            client = mq.mosquitto_new(nullptr, true, &session);
            if (client == nullptr) {
                drop_connection("the broker client cannot be made");
                continue;
            }
            mq.mosquitto_connect_callback_set(client, on_connect);
            mq.mosquitto_disconnect_callback_set(client, on_disconnect);
            mq.mosquitto_publish_callback_set(client, on_publish);
            const BrokerUrl& url = options_.url;
            if (!url.user.empty() || !options_.password.empty()) {
                mq.mosquitto_username_pw_set(
                    client, url.user.empty() ? nullptr : url.user.c_str(),
                    options_.password.empty() ? nullptr : options_.password.c_str());
            }
            if (url.tls) {
                const bool own_ca = !options_.ca_file.empty();
                // The library needs a CA file or a CA directory: the user's own file replaces the
                // system's directory. The remaining null arguments mean that no client certificate
                // is presented.
                const int tls = mq.mosquitto_tls_set(
                    client, own_ca ? options_.ca_file.c_str() : nullptr,
                    own_ca ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
                if (tls != MOSQ_ERR_SUCCESS) {
                    drop_connection("TLS for " + where + " cannot be set up (" +
                                    mq.mosquitto_strerror(tls) + ")");
                    continue;
                }
            }
            // Cleared before connecting, since the wait below would otherwise take the previous
            // connection's answer for this one.
            session.connack = -1;
            session.lost = false;
            const int rc = mq.mosquitto_connect(client, url.host.c_str(), url.port, kKeepalive_s);
            if (rc != MOSQ_ERR_SUCCESS) {
                drop_connection("the broker " + where + " cannot be reached (" +
                                (rc == MOSQ_ERR_ERRNO ? std::string(std::strerror(errno))
                                                      : mq.mosquitto_strerror(rc)) +
                                ")");
                continue;
            }
            const auto asked = Clock::now();
            // mosquitto_connect returns before the broker has accepted the session; the answer
            // arrives through on_connect inside mosquitto_loop. Afterwards connack is 0 if
            // accepted, positive if refused, and still -1 if no answer came.
            while (session.connack < 0 && !session.lost && seconds_since(asked) < kConnackWait_s) {
                if (mq.mosquitto_loop(client, 50, 1) != MOSQ_ERR_SUCCESS) break;
            }
            if (session.connack != 0) {
                drop_connection("the broker " + where + " did not take the connection (" +
                                (session.connack > 0 ? mq.mosquitto_connack_string(session.connack)
                                                     : "no answer") +
                                ")");
                continue;
            }
            connected = true;
            retry_s = kFirstRetry_s;
            if (outage_told) {
                warn("the broker " + where + " is reached again: sending " +
                     std::to_string(spool.size()) + " waiting readings");
            }
            outage_told = false;
        }
        if (!connected) continue;

        int in_flight = 0;
        // Messages already sent count towards the window too: with 18 of the first 20 in flight,
        // two more are sent. They go out with QoS 1, so the broker confirms each one, and without
        // the retain flag.
        for (SpoolMessage& m : spool.messages()) {
            if (in_flight >= kWindow) break;
            ++in_flight;
            if (m.mid != 0) continue;
            int mid = 0;
            const int rc = mq.mosquitto_publish(client, &mid, m.topic.c_str(),
                                                static_cast<int>(m.payload.size()),
                                                m.payload.data(), 1, false);
            if (rc != MOSQ_ERR_SUCCESS) {
                session.lost = true;
                break;
            }
            // Must be stored before the next mosquitto_loop, where on_publish looks for it.
            m.mid = mid;
        }
        // Publishing does not wake this wait, so its length bounds how long a new message sits in
        // the queue: about 10 ms with messages in flight, 50 ms when idle.
        const int rc = mq.mosquitto_loop(client, in_flight > 0 ? 10 : 50, 1);
        // Done before a lost connection is handled, so that messages confirmed in this pass are
        // not sent again on the next session.
        spool.pop_acked();
        {
            std::lock_guard lock(mutex_);
            counts_.confirmed = session.confirmed;
            counts_.waiting = spool.size() + incoming_.size();
            counts_.connected = connected;
        }
        if (rc != MOSQ_ERR_SUCCESS || session.lost) {
            drop_connection("the connection to the broker " + where + " was lost");
        }
    }

    if (client != nullptr) {
        if (connected) {
            // One more turn of the loop gives the DISCONNECT a chance to go out, so the broker
            // sees an orderly end. The client is destroyed while the session and the spool its
            // callbacks use still exist.
            mq.mosquitto_disconnect(client);
            mq.mosquitto_loop(client, 10, 1);
        }
        mq.mosquitto_destroy(client);
    }
    spool.close();
    // The final figures, so that counts() after stop() tells how many messages were confirmed and
    // how many still wait.
    std::lock_guard lock(mutex_);
    counts_.confirmed = session.confirmed;
    counts_.waiting = spool.size();
    counts_.connected = false;
}

}  // namespace solvanti::broker
