#pragma once
// log --mqtt: every row's reading record published to the broker, on the publisher's own
// thread (broker/mqtt_publisher.h), so that the rows keep their pace whatever the broker does.

#include <memory>
#include <string>

#include "cli/cli_args.h"
#include "cli/cli_printer.h"
#include "sensor/reading_record.h"

namespace solvanti::broker {
class MqttPublisher;
}

class CliBroker {
  public:
    explicit CliBroker(Printer& printer);
    ~CliBroker();
    CliBroker(const CliBroker&) = delete;
    CliBroker& operator=(const CliBroker&) = delete;

    // Checks the address, reads the password (--mqtt-password-file, else
    // SOLVANTI_MQTT_PASSWORD) and starts the publisher with its spool. False with `why` (a
    // usage error: nothing was sent). Nothing to do without --mqtt.
    bool start(const CliRequest& request, std::string& why);
    // Hands the record over; returns at once.
    void publish(const solvanti::reading::ReadingRecord& record);
    // At the end of log: gives the broker a moment for what is left and tells what still
    // waits in the spool for the next run.
    void finish();

  private:
    Printer& printer_;
    std::unique_ptr<solvanti::broker::MqttPublisher> publisher_;
    std::string prefix_;
};
