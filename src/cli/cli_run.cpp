#include "cli/cli_run.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/port_session.h"
#include "link/link_errors.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/sensor_finder.h"
#include "link/zeta_exchange.h"
#include "platform/clock.h"
#include "platform/com_ports.h"
#include "platform/files.h"
#include "platform/serial.h"
#include "sensor/log_line.h"
#include "sensor/sensor_protocol.h"

namespace {

// ---- the raw forms -------------------------------------------------------------------

std::string hex_line(const char* tag, std::span<const std::uint8_t> bytes) {
    std::string line(tag);
    char hex[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, " %02X", b);
        line += hex;
    }
    line += '\n';
    return line;
}

// Removes the trace observer however the request ends.
class TraceScope {
  public:
    TraceScope(bool on, std::ostream& err) : on_(on) {
        if (on_) {
            set_link_trace_observer([&err](LinkDirection d, std::span<const std::uint8_t> b) {
                err << hex_line(d == LinkDirection::kSent ? "TX:" : "RX:", b) << std::flush;
            });
        }
    }
    ~TraceScope() {
        if (on_) set_link_trace_observer({});
    }
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

  private:
    bool on_;
};

int fail(std::ostream& err, int code) {
    err << "error: " << code << ' ' << link_error_text(code) << '\n';
    return kCliExitLinkFailed;
}

// A Modbus reader's failure, naming what came when it was not simply nothing.
int fail_modbus(std::ostream& err, int code) {
    const ModbusResponseNote note = last_modbus_response();
    if (code == kReplyIncomplete && note.exception_code != 0) {
        err << "error: " << code << ' ' << describe_modbus_exception(note.exception_code) << '\n';
        return kCliExitLinkFailed;
    }
    if (code == kReplyIncomplete && note.foreign) {
        err << "error: " << code << " response from another slave or to another function\n";
        return kCliExitLinkFailed;
    }
    return fail(err, code);
}

int run_zeta(const CliRequest& r, std::ostream& out, std::ostream& err) {
    if (r.no_reply) {
        const int sent = send_zeta_message(r.port, kZetaBaud, 0, 0, r.command.c_str());
        // The port stays open after a send; nobody here will read the reply.
        CloseCom(r.port);
        return sent == 0 ? kCliExitOk : fail(err, sent);
    }
    // A buffer of its own: reply_buffer is the window's, shared with the logger's tick.
    char reply[kReplyBufferSize] = {};
    const int result = SendZetaMessage(r.port, r.command.c_str(), reply);
    CloseCom(r.port);  // open after a hunt that timed out
    if (result != 0) return fail(err, result);
    out << reply << '\n';
    // The sensor's refusal is an answer, but not a success.
    return std::string(reply) == solvanti::sensor::kRefusalReply ? kCliExitRefused : kCliExitOk;
}

// Sends request bytes and reads the 8-byte response: the echo of function 6 or the
// confirmation of function 16.
int run_modbus_eight(int port, std::span<const std::uint8_t> request, std::ostream& out,
                     std::ostream& err) {
    const int sent = SendModbusRequest(port, request);
    if (sent != 0) {
        CloseCom(port);
        return fail(err, sent);
    }
    int first = 0, second = 0;
    const int got = ReceiveModbusTelegram(port, first, second);
    if (got != 0) return fail_modbus(err, got);
    out << first << ' ' << second << '\n';
    return kCliExitOk;
}

int run_raw(const CliRequest& request, std::ostream& out, std::ostream& err) {
    CliRequest r = request;
    if (r.port == 0) {
        // A device path or an adapter's serial number: it gets a COM number of its own.
        const ResolvedPort port = resolve_ports(r.ports).front();
        if (port.com == 0) {
            err << "solvanti-cli: " << diagnose_open_failure(port).message << '\n';
            return kCliExitLinkFailed;
        }
        r.port = port.com;
    }
    TraceScope trace(r.trace, err);
    switch (r.action) {
        case CliAction::kZeta:
            return run_zeta(r, out, err);
        case CliAction::kModbusRead: {
            const int sent =
                SendModbusTelegram(r.port, r.slave, kModbusReadHoldingRegisters, r.reg, 1);
            if (sent != 0) {
                CloseCom(r.port);
                return fail(err, sent);
            }
            int value = 0, unused = 0;
            const int got = ReceiveModbusTelegram7(r.port, value, unused);
            if (got != 0) return fail_modbus(err, got);
            out << value << '\n';
            return kCliExitOk;
        }
        case CliAction::kModbusWrite: {
            const auto request =
                build_modbus_request(r.slave, kModbusWriteSingleRegister, r.reg, r.value);
            return run_modbus_eight(r.port, request, out, err);
        }
        case CliAction::kModbusWriteMultiple: {
            const auto request = build_modbus_write_multiple(r.slave, r.reg, r.values);
            return run_modbus_eight(r.port, request, out, err);
        }
        case CliAction::kModbusSelectZeta: {
            // As the window's switch does: the sensor changes mode and is not expected to
            // answer in the old one; the framed command that follows tells whether it worked.
            const auto request = build_zeta_mode_select_request();
            const int sent = SendModbusRequest(r.port, request);
            if (sent == 0) WaitOutQEmpty(r.port, kModbusTimeout_s);
            CloseCom(r.port);
            return sent == 0 ? kCliExitOk : fail(err, sent);
        }
        default:
            return kCliExitUsage;
    }
}

// ---- Ctrl+C ---------------------------------------------------------------------------

std::atomic<bool> g_stop{false};

extern "C" void on_interrupt(int) {
    g_stop = true;
    // A second Ctrl+C ends the program at once, should a port hang.
    std::signal(SIGINT, SIG_DFL);
}

// Ctrl+C (and SIGTERM) end measure and log after the row in progress, for as long as this
// lives.
class InterruptScope {
  public:
    InterruptScope() {
        g_stop = false;
        previous_int_ = std::signal(SIGINT, on_interrupt);
        previous_term_ = std::signal(SIGTERM, on_interrupt);
    }
    ~InterruptScope() {
        std::signal(SIGINT, previous_int_);
        std::signal(SIGTERM, previous_term_);
    }
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;

  private:
    void (*previous_int_)(int) = SIG_DFL;
    void (*previous_term_)(int) = SIG_DFL;
};

// Waits until deadline_s on the platform clock, or until Ctrl+C. True when interrupted.
bool wait_until(double deadline_s) {
    auto& clk = solvanti::platform::clock();
    while (!g_stop) {
        const double left_s = deadline_s - clk.now_s();
        if (left_s <= 0) break;
        clk.sleep_s(std::min(left_s, 0.05));
    }
    return g_stop;
}

// ---- the operations on every port --------------------------------------------------------

class Printer {
  public:
    Printer(const CliRequest& r, std::size_t ports, std::ostream& out, std::ostream& err)
        : r_(r), several_(ports > 1), out_(out), err_(err) {}

    // One record per port of one round, in port order.
    void print_round(const std::vector<CliRecord>& records) {
        for (const CliRecord& rec : records) {
            switch (r_.format) {
                case OutputFormat::kJson:
                    out_ << record_json(rec) << '\n';
                    break;
                case OutputFormat::kCsv:
                    header_once();
                    out_ << record_csv(rec, columns());
                    break;
                case OutputFormat::kPlain:
                    if (blocks_++ > 0 && (several_ || r_.action == CliAction::kMeasure)) {
                        out_ << '\n';
                    }
                    out_ << record_plain(rec, several_);
                    break;
            }
            tell_failure(rec);
        }
        out_.flush();
    }

    void print_log_round(const std::vector<LogRowResult>& rows) {
        if (r_.format != OutputFormat::kPlain) {
            std::vector<CliRecord> records;
            for (const auto& row : rows) records.push_back(row.record);
            print_round(records);
            return;
        }
        for (const LogRowResult& row : rows) {
            out_ << (several_ ? row.record.port + " " : std::string()) << row.plain_line << '\n';
            tell_failure(row.record);
        }
        out_.flush();
    }

    void tell(const std::string& message) { err_ << "solvanti-cli: " << message << '\n'; }

  private:
    void tell_failure(const CliRecord& rec) {
        if (rec.ok() || r_.format == OutputFormat::kJson) return;
        tell(rec.error_message);
    }

    std::vector<std::string> columns() const {
        if (r_.action == CliAction::kLog) {
            return {"port",   "device",        "index",       "date", "time",
                    "counts", "water_content", "temperature", "ok",   "error"};
        }
        return {"port",        "device",         "reading", "counts", "water_content",
                "temperature", "supply_voltage", "ok",      "error"};
    }

    void header_once() {
        if (header_done_) return;
        header_done_ = true;
        out_ << csv_header(columns());
    }

    const CliRequest& r_;
    bool several_;
    std::ostream& out_;
    std::ostream& err_;
    int blocks_ = 0;
    bool header_done_ = false;
};

// Runs fn(session, i) for every port at once, each on a thread of its own, and returns the
// results in port order.
template <typename Result, typename Fn>
std::vector<Result> on_every_port(const std::vector<ResolvedPort>& ports, TraceSink& sink, Fn fn) {
    std::vector<Result> results(ports.size());
    if (ports.size() == 1) {
        PortSession s(ports[0], sink);
        results[0] = fn(s, 0);
        return results;
    }
    std::vector<std::thread> threads;
    threads.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        threads.emplace_back([&, i] {
            PortSession s(ports[i], sink);
            results[i] = fn(s, i);
        });
    }
    for (std::thread& t : threads) t.join();
    return results;
}

int worst(int a, int b) {
    if (a == kCliExitLinkFailed || b == kCliExitLinkFailed) return kCliExitLinkFailed;
    return std::max(a, b);
}

// The log file: the header block at the start, then one line per row, each flushed as it is
// written. A line that cannot be written is told once, and logging goes on.
class LogFile {
  public:
    LogFile(const std::string& path, Printer& printer) : path_(path), printer_(printer) {}
    ~LogFile() {
        if (handle_ >= 0) CVI_CloseFile(handle_);
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool open(std::string& why) {
        handle_ = CVI_OpenFile(path_.c_str(), VAL_READ_WRITE, VAL_APPEND, VAL_ASCII);
        if (handle_ < 0) {
            why = "log file " + path_ + " could not be opened for writing";
            return false;
        }
        if (WriteLine(handle_, kLogFileHeader, -1) < 0) {
            why = "log file " + path_ + " could not be written";
            return false;
        }
        return true;
    }

    void write(const std::string& line, int index) {
        const bool written = WriteLine(handle_, line.c_str(), -1) >= 0;
        if (!written) {
            any_failed_ = true;
            if (!failing_) {
                printer_.tell("log line " + std::to_string(index) + " could not be written to " +
                              path_ + "; logging goes on");
            }
        } else if (failing_) {
            printer_.tell("writing to " + path_ + " works again (from line " +
                          std::to_string(index) + ")");
        }
        failing_ = !written;
    }

    bool any_failed() const { return any_failed_; }

  private:
    std::string path_;
    Printer& printer_;
    int handle_ = -1;
    bool failing_ = false;
    bool any_failed_ = false;
};

// Find on every port of the computer, or on the ports given: one line (or JSON object) per
// port. Success is a sensor found somewhere; a port without one is no failure of its own.
int run_scan(const CliRequest& r, std::ostream& out, std::ostream& err) {
    using solvanti::serial::ComPort;
    std::vector<ComPort> ports;
    std::vector<std::string> labels;
    if (r.ports.empty()) {
        ports = solvanti::serial::list_com_ports(true);
        for (const ComPort& p : ports) labels.push_back("COM" + std::to_string(p.number));
    } else {
        for (const ResolvedPort& p : resolve_ports(r.ports)) {
            ComPort c;
            c.number = p.com;
            c.device = p.device;
            for (const ComPort& listed : solvanti::serial::list_com_ports(false)) {
                if (!p.device.empty() && listed.device == p.device) c.info = listed.info;
            }
            ports.push_back(c);
            labels.push_back(p.label);
        }
    }
    if (ports.empty()) {
        err << "solvanti-cli: no serial port on this computer\n";
        return kCliExitLinkFailed;
    }
    const std::vector<FoundPort> found = find_sensors(ports);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const FoundPort& f = found[i];
        if (r.format != OutputFormat::kJson) {
            std::string line = found_port_line(f);
            // A port given by its path has a number of its own that means nothing to the user.
            const std::string number = "COM " + std::to_string(f.number);
            if (labels[i] != "COM" + std::to_string(f.number) && line.rfind(number, 0) == 0) {
                line.replace(0, number.size(), labels[i]);
            }
            out << line << '\n';
            continue;
        }
        CliRecord rec;
        rec.port = labels[i];
        rec.device = f.device;
        rec.command = "scan";
        const bool sensor = f.mode != ProtocolMode::kUnknown;
        rec.values["mode"] = sensor ? nlohmann::ordered_json(protocol_mode_name(f.mode)) : nullptr;
        rec.values["serial_number"] =
            f.serial_number.empty() ? nullptr : nlohmann::ordered_json(f.serial_number);
        rec.values["adapter"] = f.adapter;
        if (!sensor) {
            rec.fail(kCliExitLinkFailed,
                     f.problem == "cannot be opened" ? "port_not_opened" : "no_sensor",
                     "no sensor found on " + (f.device.empty() ? rec.port : f.device) + ": " +
                         f.problem);
        }
        out << record_json(rec) << '\n';
    }
    return sensors_found(found) > 0 ? kCliExitOk : kCliExitLinkFailed;
}

int run_operation(const CliRequest& r, std::ostream& out, std::ostream& err) {
    if (r.action == CliAction::kScan) return run_scan(r, out, err);
    Printer printer(r, r.ports.size(), out, err);
    CommandFiles files;
    if (r.action == CliAction::kCurveSet) {
        std::string why;
        if (!plan_curve_file(r.file, files.curve, why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
        for (const std::string& w : files.curve.warnings) printer.tell("warning: " + w);
    }
    if (r.action == CliAction::kProfileApply) {
        std::string why;
        if (!plan_profile_file(r.file, files.profile, why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
    }

    const std::vector<ResolvedPort> ports = resolve_ports(r.ports);
    TraceSink sink;
    sink.err = r.trace ? &err : nullptr;
    sink.name_ports = ports.size() > 1;
    install_session_observer();
    struct ObserverScope {
        ~ObserverScope() { remove_session_observer(); }
    } observer_scope;

    auto& clk = solvanti::platform::clock();
    if (r.action == CliAction::kMeasure) {
        InterruptScope interrupts;
        int status = kCliExitOk;
        const double start_s = clk.now_s();
        for (int reading = 1; reading <= r.count; ++reading) {
            const auto records = on_every_port<CliRecord>(
                ports, sink, [&](PortSession& s, std::size_t) { return measure_once(s, reading); });
            printer.print_round(records);
            status = worst(status, exit_status_of(records));
            if (reading == r.count || wait_until(start_s + reading * r.every_s)) break;
        }
        return status;
    }

    if (r.action == CliAction::kLog) {
        LogFile file(r.out, printer);
        if (!r.out.empty()) {
            std::string why;
            if (!file.open(why)) {
                printer.tell(why);
                return kCliExitUsage;
            }
        }
        InterruptScope interrupts;
        int status = kCliExitOk;
        const double start_s = clk.now_s();
        for (int index = 1;; ++index) {
            const auto rows = on_every_port<LogRowResult>(
                ports, sink, [&](PortSession& s, std::size_t) { return log_row(s, index); });
            if (!r.out.empty()) file.write(rows[0].file_line, index);
            printer.print_log_round(rows);
            for (const auto& row : rows) status = worst(status, row.record.status);
            if (r.count > 0 && index >= r.count) break;
            const double next_s = start_s + index * r.every_s;
            if (r.for_s > 0 && next_s - start_s >= r.for_s) break;
            if (wait_until(next_s)) break;
        }
        if (file.any_failed()) status = worst(status, kCliExitLinkFailed);
        return status;
    }

    const auto records = on_every_port<CliRecord>(
        ports, sink, [&](PortSession& s, std::size_t) { return run_port_command(r, s, files); });
    printer.print_round(records);
    return exit_status_of(records);
}

}  // namespace

int run_cli_request(const CliRequest& r, std::ostream& out, std::ostream& err) {
    switch (r.action) {
        case CliAction::kHelp:
            out << cli_usage();
            return kCliExitOk;
        case CliAction::kVersion:
            out << cli_version();
            return kCliExitOk;
        case CliAction::kZeta:
        case CliAction::kModbusRead:
        case CliAction::kModbusWrite:
        case CliAction::kModbusWriteMultiple:
        case CliAction::kModbusSelectZeta:
            return run_raw(r, out, err);
        default:
            return run_operation(r, out, err);
    }
}

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const CliParse parsed = parse_cli_args(args);
    if (!parsed.ok) {
        err << "solvanti-cli: " << parsed.error << '\n' << cli_short_usage();
        return kCliExitUsage;
    }
    return run_cli_request(parsed.request, out, err);
}
