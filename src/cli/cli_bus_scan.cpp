/*
 * Scans each port as a Modbus bus and turns every answer into a record and a plain line.
 * run_bus_scan resolves the ports and runs scan_port for each through on_every_port; scan_port
 * gets hits and progress through callbacks from scan_modbus_bus. The port threads share one
 * ScanOutput, whose mutex keeps lines whole, and each writes its result into its own slot of a
 * vector. When all ports are done, the slots are combined into the run summary and the exit
 * status.
 */
#include "cli/cli_bus_scan.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_interrupt.h"
#include "cli/cli_result.h"
#include "cli/cli_summary.h"
#include "cli/port_runner.h"
#include "cli/port_session.h"
#include "link/modbus_bus.h"
#include "link/modbus_telegram.h"
#include "platform/clock.h"
#include "sensor/modbus_measurement.h"
#include "sensor/modbus_scaling.h"

namespace {

namespace sp = solvanti::sensor;

// What the run prints, from every port's thread: whole lines under one lock.
class ScanOutput {
  public:
    ScanOutput(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal)
        : json_(r.format == OutputFormat::kJson), out_(out), err_(err), terminal_(terminal) {}

    // With JSON the line is ignored, which is why scan_port may pass an empty one for a port
    // failure. The progress text is wiped first, so the record does not land behind it on a
    // terminal.
    void record(const CliRecord& rec, const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        clear_progress();
        if (json_) {
            out_ << record_json(rec) << '\n';
        } else {
            out_ << line << '\n';
        }
        out_.flush();
    }
    void tell(const std::string& message) {
        std::lock_guard<std::mutex> lock(mutex_);
        clear_progress();
        // out is flushed before err is written, so that the two keep their order when both go to
        // one terminal.
        out_.flush();
        err_ << "solvanti-cli: " << message << '\n' << std::flush;
    }
    // The progress of port `index` of `ports`; drawn only on a terminal.
    void progress(std::size_t index, std::size_t done, std::size_t total) {
        if (!terminal_) return;
        std::lock_guard<std::mutex> lock(mutex_);
        // A slot appears when a port first reports, so the total can grow during the scan. With
        // port 0 at 10 of 247 and port 1 at 5 of 247 the line reads "15 of 494".
        if (done_.size() <= index) done_.resize(index + 1, {0, 0});
        done_[index] = {done, total};
        std::size_t d = 0, t = 0;
        for (const auto& [di, ti] : done_) {
            d += di;
            t += ti;
        }
        // The carriage return redraws the same line, and the escape sequence erases what a longer
        // text before it left behind.
        err_ << "\rsolvanti-cli: bus-scan " << d << " of " << t << " addresses asked\x1b[K"
             << std::flush;
        drawn_ = true;
    }
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        clear_progress();
    }

  private:
    // The caller must hold mutex_; locking it here again would deadlock, as std::mutex is not
    // recursive.
    void clear_progress() {
        if (!drawn_) return;
        err_ << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }

    const bool json_;
    std::ostream& out_;
    std::ostream& err_;
    const bool terminal_;
    std::mutex mutex_;
    // Addresses done and in total, by port index.
    std::vector<std::pair<std::size_t, std::size_t>> done_;
    bool drawn_ = false;
};

CliRecord port_record(const ResolvedPort& p) {
    CliRecord rec;
    rec.port = p.label;
    rec.device = p.device;
    rec.command = "bus-scan";
    // The keys are set to null up front, so that a failed address or port still gives a record
    // with the same fields as a good one.
    rec.values["slave"] = nullptr;
    rec.values["counts"] = nullptr;
    rec.values["water_content"] = nullptr;
    rec.values["temperature"] = nullptr;
    return rec;
}

// The record and the plain line of an address at which something answered.
CliRecord hit_record(const ResolvedPort& p, const BusScanHit& hit, std::string& line) {
    CliRecord rec = port_record(p);
    rec.values["slave"] = hit.slave;
    line = p.label + " slave " + std::to_string(hit.slave) + ": ";
    const LinkResult& res = hit.read.result;
    const auto m = sp::measurement_from_registers(hit.read.values);
    // Both are needed: a reply that passed the link checks must also decode into a measurement, or
    // it falls through to the failures below.
    if (res.ok() && m) {
        rec.values["counts"] = format_counts(m->counts);
        rec.values["water_content"] = format_water_content(m->water_content);
        rec.values["temperature"] = format_temperature(m->temperature);
        line += sp::measurement_text(*m);
        return rec;
    }
    // The error message names the device, while the plain line already begins with the port's
    // label.
    const std::string where = "slave " + std::to_string(hit.slave) + " on " + p.device;
    if (res.failure == LinkFailure::kException) {
        rec.fail(kCliExitRefused, "exception",
                 where + " answered with " + describe_modbus_exception(res.exception_code));
        line += "answered with " + describe_modbus_exception(res.exception_code);
        return rec;
    }
    // Cut short, a wrong CRC, a byte count or an address that is not the one asked: at a
    // healthy address this is what two sensors answering at once look like.
    const std::string why = std::string("garbled answer (") + link_failure_text(res.failure) +
                            ", " + std::to_string(hit.read.response.size()) +
                            " bytes): more than one sensor at this address?";
    rec.fail(kCliExitLinkFailed, "garbled_reply", where + ": " + why);
    line += why;
    return rec;
}

// A communication failure outweighs a refusal: it is the one that says the line is at fault.
int worse(int a, int b) {
    // The plain maximum would not do: a refusal (3) on one address and a link failure (1) on
    // another must give 1.
    if (a == kCliExitLinkFailed || b == kCliExitLinkFailed) return kCliExitLinkFailed;
    return std::max(a, b);
}

std::string slaves_text(const std::vector<int>& slaves) {
    std::string s;
    for (int v : slaves) s += (s.empty() ? "" : ", ") + std::to_string(v);
    return s;
}

// What one port's thread leaves behind for run_bus_scan to read after the scan.
struct PortOutcome {
    int status = kCliExitOk;
    CliRecord summary_record;  // the port's first failure, for the run summary
};

PortOutcome scan_port(const CliRequest& r, const ResolvedPort& p, std::size_t index,
                      ScanOutput& output) {
    PortOutcome outcome;
    outcome.summary_record = port_record(p);
    CliRecord& first = outcome.summary_record;
    auto& clk = solvanti::platform::clock();
    const double start_s = clk.now_s();
    std::vector<int> sensors;
    int status = kCliExitOk;
    // The first callback runs for an address that answered, well or badly; the second reports
    // progress, and its false return asks the scan to stop.
    const BusScanResult scan = scan_modbus_bus(
        p.com, r.bus_slaves, sp::kMeasurementFirstRegister, sp::kMeasurementRegisterCount,
        r.bus_timeout_s,
        [&](const BusScanHit& hit) {
            std::string line;
            const CliRecord rec = hit_record(p, hit, line);
            output.record(rec, line);
            if (rec.ok()) {
                sensors.push_back(hit.slave);
            } else {
                first.fail(rec.status, rec.error_code, rec.error_message);
                status = worse(status, rec.status);
            }
        },
        [&](std::size_t done, std::size_t total) {
            output.progress(index, done, total);
            return !stop_requested();
        });
    const std::string where = port_and_device(p);
    // Nothing was asked on a port that did not open, so this returns before the line with the
    // count of addresses.
    if (scan.port.failure == LinkFailure::kPortNotOpened) {
        const OpenFailure f = diagnose_open_failure(p);
        CliRecord rec = port_record(p);
        rec.fail(kCliExitLinkFailed, f.code, f.message);
        first.fail(kCliExitLinkFailed, f.code, f.message);
        if (r.format == OutputFormat::kJson) output.record(rec, "");
        output.tell(f.message);
        outcome.status = kCliExitLinkFailed;
        return outcome;
    }
    // A port lost midway does not return here: sensors found before the loss are still listed
    // below, but the status stays a link failure.
    if (!scan.port.ok()) {
        const std::string message = scan.device_gone ? where + " went away during the scan"
                                                     : "a request could not be written to " + where;
        const char* code = scan.device_gone ? "port_lost" : "write_failed";
        CliRecord rec = port_record(p);
        rec.fail(kCliExitLinkFailed, code, message);
        first.fail(kCliExitLinkFailed, code, message);
        // Plain output has the failure on err alone; JSON readers also get it as an object on out.
        if (r.format == OutputFormat::kJson) output.record(rec, "");
        output.tell(message);
        status = kCliExitLinkFailed;
    }
    char took[32];
    std::snprintf(took, sizeof took, "%.1f", clk.now_s() - start_s);
    // Gives, for example, "247 addresses in 12.3 s (stopped)" or "1 address in 0.1 s".
    const std::string asked = std::to_string(scan.asked) + " address" +
                              (scan.asked == 1 ? "" : "es") + " in " + took + " s" +
                              (scan.stopped ? " (stopped)" : "");
    if (sensors.empty()) {
        const std::string message = "no sensor answered on " + where + " at " + asked;
        first.fail(kCliExitLinkFailed, "no_sensor", message);
        output.tell(message);
        status = kCliExitLinkFailed;
    } else {
        output.tell(p.label + ": " + std::to_string(sensors.size()) + " sensor" +
                    (sensors.size() == 1 ? "" : "s") + " (" + slaves_text(sensors) + ") at " +
                    asked);
    }
    outcome.status = status;
    return outcome;
}

}  // namespace

int run_bus_scan(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal) {
    const std::vector<ResolvedPort> ports = resolve_ports(r.ports);
    // Checked on the resolved ports, before any thread starts, as two scans of one device would
    // disturb each other.
    if (const std::string twice = port_given_twice(ports); !twice.empty()) {
        err << "solvanti-cli: " << twice << '\n';
        return kCliExitUsage;
    }
    RunPorts run_ports(ports, r.trace ? &err : nullptr);
    InterruptScope interrupts;
    ScanOutput output(r, out, err, terminal);

    // Sized before the threads start and not resized while they run, so each can write its own
    // element without a lock.
    std::vector<PortOutcome> outcomes(ports.size());
    // Each port's session (its --trace bytes) on a thread of its own, the slaves of a port
    // one after another on it.
    on_every_port(ports, run_ports.sink(), [&](PortSession&, std::size_t i) {
        outcomes[i] = scan_port(r, ports[i], i, output);
    });
    // Wipes the last progress text, because the summary below goes to err directly and not through
    // ScanOutput.
    output.finish();

    int status = kCliExitOk;
    RunSummary summary(r.name, ports.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        summary.add(i, outcomes[i].summary_record);
        status = worse(status, outcomes[i].status);
    }
    // A single port has already told its result in scan_port, so the summary is for several ports.
    if (ports.size() > 1) {
        if (r.format == OutputFormat::kJson) out << summary.json() << '\n' << std::flush;
        err << "solvanti-cli: " << summary.line() << '\n';
    }
    return status;
}
