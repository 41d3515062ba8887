#pragma once
// Publishes readings to an MQTT broker (libmosquitto), QoS 1, in order, on a thread of its
// own: publish() only hands the message over, so the logger's tick never waits for the
// network, the disk or the broker.
//
// Every message goes through the spool (spool.h) first and leaves it when the broker has
// confirmed it (PUBACK). While the broker cannot be reached the messages wait there and the
// publisher tries again, 0.5 s after the first failure and then at most every 5 s; once it is
// reached, the waiting messages are sent oldest first before newer ones. After a lost
// connection the messages not yet confirmed are sent again from the first of them, on a new
// session: a consumer may see such a message twice and drops it by its id.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "broker/broker_url.h"

namespace solvanti::broker {

class Spool;

struct PublisherOptions {
    BrokerUrl url;
    std::string password;  // "" for none; never written anywhere by the publisher
    std::string ca_file;   // mqtts://: the CA certificates to check the broker by ("" the system's)
    std::string spool_path;  // default_spool_path(url) unless a test says
    std::size_t spool_max_bytes = 16 * 1024 * 1024;
    // Told from the publisher's thread: the broker lost and found again, a full spool. One
    // sentence, no password.
    std::function<void(const std::string&)> warn;
};

// What the publisher has done so far (for tests and the window's status).
struct PublisherCounts {
    std::size_t handed = 0;     // publish() calls
    std::size_t confirmed = 0;  // confirmed by the broker
    std::size_t dropped = 0;    // dropped from a full spool
    std::size_t waiting = 0;    // in the spool, not yet confirmed
    bool connected = false;
    bool ever_failed = false;  // a connection attempt failed or a connection was lost
};

// $XDG_DATA_HOME/solvanti-config/broker-spool/HOST_PORT_PREFIX.txt (else ~/.local/share/...),
// the prefix's "/" as "_".
std::string default_spool_path(const BrokerUrl& url);

class MqttPublisher {
  public:
    MqttPublisher() = default;
    ~MqttPublisher();  // stop()
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Opens the spool (with what an earlier run left) and starts the thread, which connects
    // on its own. False with `why` when the spool cannot be used.
    bool start(PublisherOptions options, std::string& why);
    // Hands one message over; returns at once.
    void publish(std::string topic, std::string payload);
    // The same, with the message made on the publisher's thread: the caller's thread (the
    // logger's tick) pays only for the hand-over, not for writing the JSON.
    using MakeMessage = std::function<std::pair<std::string, std::string>()>;  // topic, payload
    void publish(MakeMessage make);
    // Sends what is waiting for at most drain_s seconds when the broker is reached, then
    // disconnects, writes the spool file with what is still unconfirmed and ends the thread.
    void stop(double drain_s = 2.0);

    PublisherCounts counts();

  private:
    void run();

    PublisherOptions options_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<MakeMessage> incoming_;  // under mutex_
    bool stopping_ = false;             // under mutex_
    double drain_s_ = 0;                // under mutex_
    PublisherCounts counts_;            // under mutex_
    Spool* spool_ptr_ = nullptr;        // the thread's, while it runs
};

}  // namespace solvanti::broker
