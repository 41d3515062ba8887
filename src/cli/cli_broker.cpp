/*
 * Starts an MQTT publisher from the command line's broker options, passes it readings, and stops
 * it at the end with a note on what is still waiting. publisher_ is set once start has fully
 * succeeded, so without --mqtt or after a refused start, publish and finish do nothing. Built
 * without SOLVANTI_HAVE_BROKER, start refuses a broker address and the other two are empty.
 */
#include "cli/cli_broker.h"

#include <cstdlib>
#include <fstream>

#ifdef SOLVANTI_HAVE_BROKER
#include "broker/broker_url.h"
#include "broker/mqtt_publisher.h"
#else
namespace solvanti::broker {
// An empty class is enough here: the unique_ptr member needs a complete type to be destroyed.
class MqttPublisher {};
}  // namespace solvanti::broker
#endif

CliBroker::CliBroker(Printer& printer) : printer_(printer) {}

// Defaulted here because the header only forward-declares MqttPublisher, which unique_ptr cannot
// delete.
CliBroker::~CliBroker() = default;

#ifdef SOLVANTI_HAVE_BROKER

namespace {

// The first line of the file, without its line end. False when it cannot be read.
bool read_password_file(const std::string& path, std::string& password) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::getline(in, password);
    // The file is read in binary, so a CRLF line end leaves a '\r' that would otherwise become
    // part of the password.
    if (!password.empty() && password.back() == '\r') password.pop_back();
    return true;
}

}  // namespace

bool CliBroker::start(const CliRequest& r, std::string& why) {
    if (r.mqtt_url.empty()) return true;
    namespace broker = solvanti::broker;
    const auto url = broker::parse_broker_url(r.mqtt_url, why);
    if (!url) return false;
    broker::PublisherOptions options;
    options.url = *url;
    if (!r.mqtt_password_file.empty()) {
        // The file wins: the environment variable is looked at only when no file was named.
        if (!read_password_file(r.mqtt_password_file, options.password)) {
            why = "the password file " + r.mqtt_password_file + " cannot be read";
            return false;
        }
    } else if (const char* p = std::getenv("SOLVANTI_MQTT_PASSWORD"); p != nullptr) {
        options.password = p;
    }
    if (!r.mqtt_ca_file.empty()) {
        if (!url->tls) {
            why = "--mqtt-ca is for mqtts:// addresses";
            return false;
        }
        if (!std::ifstream(r.mqtt_ca_file)) {
            why = "the CA file " + r.mqtt_ca_file + " cannot be read";
            return false;
        }
        options.ca_file = r.mqtt_ca_file;
    }
    // The callback holds this, so the publisher must not outlive this object.
    options.warn = [this](const std::string& text) { printer_.tell(text); };
    auto publisher = std::make_unique<broker::MqttPublisher>();
    if (!publisher->start(std::move(options), why)) return false;
    prefix_ = url->prefix;
    publisher_ = std::move(publisher);
    return true;
}

void CliBroker::publish(const solvanti::reading::ReadingRecord& record) {
    if (!publisher_) return;
    // Record and prefix are captured by copy, since the topic and JSON are built when the
    // publisher calls this.
    publisher_->publish([record, prefix = prefix_] {
        return std::pair{solvanti::reading::record_topic(prefix, record),
                         solvanti::reading::record_json(record)};
    });
}

void CliBroker::finish() {
    if (!publisher_) return;
    // Stopped before counting, so the count is what remained.
    publisher_->stop(2.0);
    const auto counts = publisher_->counts();
    if (counts.waiting > 0) {
        printer_.tell(std::to_string(counts.waiting) +
                      " readings wait in the broker spool; they are sent first at the next "
                      "log --mqtt to this broker");
    }
    publisher_.reset();
}

#else

bool CliBroker::start(const CliRequest& r, std::string& why) {
    if (r.mqtt_url.empty()) return true;
    why = "this build of solvanti-cli cannot publish to a broker (it has no libmosquitto)";
    return false;
}

void CliBroker::publish(const solvanti::reading::ReadingRecord&) {}

void CliBroker::finish() {}

#endif
