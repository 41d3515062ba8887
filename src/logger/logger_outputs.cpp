/*
 * Decides what becomes of a logged row: a line for the log file in the chosen format and, with the
 * broker on, a message handed to the publisher. start_logger_outputs fixes format and publisher
 * for a run, so it must come before write_log_file_header, which reads g_format. During the run
 * logger_serial_number fills the cached serial number and device, and finish_logged_row uses that
 * device. g_publisher is used without a lock, so stop_logger_outputs must wait until the last tick
 * has ended.
 */
#include "logger/logger_outputs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "broker/broker_url.h"
#include "broker/mqtt_publisher.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/port_hold.h"
#include "link/zeta_exchange.h"
#include "panel/panel_contract.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "sensor/reading_record.h"
#include "sensor/zeta_commands.h"
#include "ui/ui.h"

namespace {

namespace rr = solvanti::reading;
namespace broker = solvanti::broker;

LogFormat g_format = LogFormat::kClassic;
// Null when no broker is in use; the functions below test this instead of the toggle, which can
// change during a run.
std::unique_ptr<broker::MqttPublisher> g_publisher;
std::string g_prefix;
// The tick's own: the serial number and device of the port it last asked. The device is looked
// up once with the serial number: a lookup may list the system's ports, which no tick should
// wait for.
int g_serial_port = -1;
std::string g_serial;
std::string g_device;

void show_broker_status(const std::string& text) {
    PostToUiThread([text] { SetCtrlVal(MeasurementPage, BrokerStatusDisplay, text.c_str()); });
}

// The password: never in the address nor the panel state. From the environment, else from the
// first line of a file named by SOLVANTI_MQTT_PASSWORD_FILE.
std::string broker_password() {
    // A variable that is set but empty counts as an answer: the file is then not read.
    if (const char* p = std::getenv("SOLVANTI_MQTT_PASSWORD"); p != nullptr) return p;
    if (const char* f = std::getenv("SOLVANTI_MQTT_PASSWORD_FILE"); f != nullptr && *f) {
        std::ifstream in(f);
        std::string line;
        std::getline(in, line);
        // getline strips only the newline, so a file with CRLF line ends would leave a carriage
        // return in the password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return line;
    }
    return "";
}

// Each early return comes before g_publisher is set, so a bad address or a failed start costs the
// run its broker only.
void start_broker() {
    int on = 0;
    GetCtrlVal(MeasurementPage, BrokerToggle, on);
    if (!on) return;
    std::string text;
    GetCtrlVal(MeasurementPage, BrokerUrlInput, text);
    std::string why;
    const auto url = broker::parse_broker_url(text, why);
    if (!url) {
        MessagePopupWithDetail(
            "Error!", "The broker address is not valid; logging runs without it.", why.c_str());
        return;
    }
    broker::PublisherOptions options;
    options.url = *url;
    options.password = broker_password();
    if (const char* ca = std::getenv("SOLVANTI_MQTT_CA_FILE"); ca != nullptr) options.ca_file = ca;
    options.warn = show_broker_status;
    auto publisher = std::make_unique<broker::MqttPublisher>();
    if (!publisher->start(std::move(options), why)) {
        MessagePopupWithDetail("Error!",
                               "Readings cannot be published; logging runs without the broker.",
                               why.c_str());
        return;
    }
    g_prefix = url->prefix;
    g_publisher = std::move(publisher);
    SetCtrlVal(MeasurementPage, BrokerStatusDisplay, ("Publishing to " + url->text()).c_str());
}

}  // namespace

int broker_address_changed(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    std::string text;
    GetCtrlVal(MeasurementPage, BrokerUrlInput, text);
    const std::string kept = broker::without_password(text);
    if (kept == text) return 0;
    SetCtrlVal(MeasurementPage, BrokerUrlInput, kept.c_str());
    MessagePopup("Broker address",
                 "The password was taken out of the address: the address is saved with the "
                 "window's settings. Give the password in SOLVANTI_MQTT_PASSWORD, or in a file "
                 "named by SOLVANTI_MQTT_PASSWORD_FILE.");
    return 0;
}

int log_format_chosen(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int index = 0;
    if (GetCtrlIndex(MeasurementPage, LogFormatSelector, index) == 0) {
        // Saves the choice only; a running log keeps g_format until the next start_logger_outputs.
        SetPreference(kLogFormatPreference, index);
    }
    return 0;
}

void recall_log_format() {
    int index = 0;
    // A stored index other than 0 or 1 is ignored and the selector keeps its setting.
    if (GetPreference(kLogFormatPreference, index) == 0 && (index == 0 || index == 1)) {
        SetCtrlIndex(MeasurementPage, LogFormatSelector, index);
    }
}

void start_logger_outputs() {
    int index = 0;
    g_format = GetCtrlIndex(MeasurementPage, LogFormatSelector, index) == 0 && index == 1
                   ? LogFormat::kCsv
                   : LogFormat::kClassic;
    // Forgets the port, so that the next call of logger_serial_number asks again even on the same
    // port, where another sensor may now be connected.
    g_serial_port = -1;
    g_serial.clear();
    start_broker();
}

void stop_logger_outputs() {
    if (!g_publisher) return;
    // A broker that is there (or not yet found missing) gets a moment for what is left;
    // without one the spool keeps it and the window does not wait.
    const auto before = g_publisher->counts();
    g_publisher->stop(before.connected || !before.ever_failed ? 1.0 : 0.0);
    // Read again after stop, during which more may have been published, and before reset destroys
    // the publisher.
    const auto counts = g_publisher->counts();
    g_publisher.reset();
    SetCtrlVal(MeasurementPage, BrokerStatusDisplay,
               counts.waiting == 0 ? "All readings were published."
                                   : (std::to_string(counts.waiting) +
                                      " readings wait in the spool for the next start.")
                                         .c_str());
}

LogFormat logger_format() {
    return g_format;
}

bool logger_wants_record() {
    return g_format == LogFormat::kCsv || g_publisher != nullptr;
}

int write_log_file_header(int file, const std::string& path) {
    // The classic header is written at every start, even into a file that already has rows; the
    // CSV header below is left out when the file has content.
    if (g_format == LogFormat::kClassic) return WriteLine(file, kLogFileHeader, -1);
    std::error_code ec;
    // On failure file_size returns the largest value of its type, so the test of ec keeps an
    // unknown size from passing for a filled file; the header is then written.
    if (std::filesystem::file_size(path, ec) > 0 && !ec) return 0;
    // Command and value count match those make_record sets, so header and rows come from records
    // of the same kind.
    rr::ReadingRecord like;
    like.command = "log";
    like.value_count = 3;
    std::string header = rr::record_csv_header(like);
    header.pop_back();  // WriteLine gives the line end
    return WriteLine(file, header.c_str(), -1);
}

std::string logger_serial_number(int port) {
    if (port == g_serial_port) return g_serial;
    // Noted before the request, so a failed one is not repeated at each tick: the empty serial
    // number stays until the port changes or a new run starts.
    g_serial_port = port;
    g_device = ComPortDevice(port);
    solvanti::link::LinkGuard guard;
    use_com_port(port);
    g_serial =
        SendZetaMessage(port, solvanti::sensor::kSettingCommands[1].command, reply_buffer) == 0
            ? std::string(reply_buffer)
            : std::string();
    return g_serial;
}

namespace {

// The reading record of a logged row; `device` is the port's device path. Touches nothing but
// its arguments, so the publisher's thread can make it.
rr::ReadingRecord make_record(const LoggedRow& row, std::string device) {
    rr::ReadingRecord r;
    r.command = "log";
    r.port = "COM" + std::to_string(row.port);
    r.device = std::move(device);
    r.time = format_iso8601(row.stamp);
    r.serial_number = row.serial_number;
    r.index = std::atoi(row.texts.index.c_str());
    r.value_count = 3;
    // The order must match rr::kReadingValues and replies, since the same i picks the text, its
    // key and its slot.
    const std::string* texts[] = {&row.texts.counts, &row.texts.water_content,
                                  &row.texts.temperature};
    for (std::size_t i = 0; i < 3; ++i) {
        if (*texts[i] == kLogReadingError) {
            // Only the first failure is reported: with counts and temperature both failed, the
            // message names the counts, and the water content still goes into its slot.
            if (r.error_code.empty()) {
                r.error_code = "read_failed";
                r.error_message = std::string("the ") + rr::kReadingValues[i].key +
                                  " could not be read from COM" + std::to_string(row.port) +
                                  (row.modbus_slave != 0
                                       ? " slave " + std::to_string(row.modbus_slave) + " (Modbus)"
                                       : std::string(" (2 tries)"));
            }
        } else {
            r.replies[i] = *texts[i];
        }
    }
    return r;
}

}  // namespace

std::string finish_logged_row(const LoggedRow& row) {
    if (!logger_wants_record()) return build_log_line(row.texts);
    std::string device = row.port == g_serial_port ? g_device : ComPortDevice(row.port);
    if (g_format == LogFormat::kClassic) {
        // The record and its message are made on the publisher's thread: the tick only hands
        // over a copy of the row.
        if (g_publisher) {
            // Everything is captured by value, since the lambda runs later on another thread, when
            // row may be gone and the globals may have changed.
            g_publisher->publish([row, device = std::move(device), prefix = g_prefix] {
                const rr::ReadingRecord r = make_record(row, device);
                return std::pair{rr::record_topic(prefix, r), rr::record_json(r)};
            });
        }
        return build_log_line(row.texts);
    }
    rr::ReadingRecord r = make_record(row, std::move(device));
    // The line is built before r moves into the publisher's lambda, after which its texts can no
    // longer be relied on; pop_back then drops the line end, as for the header.
    std::string line = rr::record_csv_row(r);
    line.pop_back();
    if (g_publisher) {
        g_publisher->publish([r = std::move(r), prefix = g_prefix] {
            return std::pair{rr::record_topic(prefix, r), rr::record_json(r)};
        });
    }
    return line;
}
