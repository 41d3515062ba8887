#include "cli/cli_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_broker.h"
#include "cli/cli_bus_scan.h"
#include "cli/cli_commands.h"
#include "cli/cli_commission.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_log_file.h"
#include "cli/cli_modbus.h"
#include "cli/cli_printer.h"
#include "cli/cli_progress.h"
#include "cli/cli_raw.h"
#include "cli/cli_scan.h"
#include "cli/cli_summary.h"
#include "cli/port_runner.h"
#include "cli/port_session.h"
#include "cli/sensor_files.h"
#include "cli/slave_schedule.h"
#include "link/modbus_exchange.h"
#include "platform/clock.h"

// The dispatch of a parsed request: the raw forms (cli_raw.cpp), scan (cli_scan.cpp), and the
// operations on every port at once (port_runner.h), printed by the printer (cli_printer.cpp),
// log's files (cli_log_file.cpp), measure and log ended by Ctrl+C (cli_interrupt.cpp), the
// progress on a terminal (cli_progress.cpp).

namespace {

// One sensor of a run: a port, and on a port read as Modbus one of its slaves (0: the port's
// one sensor, framed). The summary, the order of the output and the progress count sensors;
// the threads are the ports, each going through its slaves one after another (one bus, one
// speaker).
struct Target {
    std::size_t port = 0;
    int slave = 0;
};

std::vector<Target> targets_of(const CliRequest& r, const std::vector<ResolvedPort>& ports) {
    std::vector<Target> targets;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        if (!modbus_on_port(r, ports[i].choice)) {
            targets.push_back({i, 0});
            continue;
        }
        for (int slave : slaves_on_port(r, ports[i].choice)) targets.push_back({i, slave});
    }
    return targets;
}

int worst(int a, int b) {
    if (a == kCliExitLinkFailed || b == kCliExitLinkFailed) return kCliExitLinkFailed;
    return std::max(a, b);
}

// The exit status of a run whose ports end on threads of their own.
class StatusSum {
  public:
    void add(int status) {
        const std::lock_guard lock(mutex_);
        status_ = worst(status_, status);
    }
    int get() {
        const std::lock_guard lock(mutex_);
        return status_;
    }

  private:
    std::mutex mutex_;
    int status_ = kCliExitOk;
};

// What --retry runs again: a failure on the line (no reply, a damaged or foreign reply, a
// port that cannot be opened or that another program has). A refusal, a disagreement or a
// file of this computer that cannot be written would only come again.
bool retryable(const CliRecord& record) {
    return record.status == kCliExitLinkFailed && record.error_code != "file_error" &&
           record.error_code != "backup_not_saved";
}

// What the parts of one run share.
struct Run {
    const CliRequest& r;
    std::ostream& out;
    Printer& printer;
    const std::vector<ResolvedPort>& ports;
    const std::vector<Target>& targets;
    TraceSink& sink;
    RunSummary& summary;
    bool terminal;  // standard error is a terminal: the progress is shown
    bool several() const { return targets.size() > 1; }

    // fn(session, target index, slave) for every target, the ports at once, the targets of one
    // port in order on its thread.
    template <typename Fn>
    void on_every_target(Fn fn) const {
        on_every_port(ports, sink, [&](PortSession& s, std::size_t port) {
            for (std::size_t t = 0; t < targets.size(); ++t) {
                if (targets[t].port == port) fn(s, t, targets[t].slave);
            }
        });
    }
};

// The file of each port in the folder: the serial numbers are read first, all ports at once,
// so that two sensors that report the same one are told apart.
std::vector<std::string> files_in_folder(const Run& run, const std::string& folder,
                                         const std::string& extension,
                                         std::vector<SerialNumberCache>& caches) {
    // A Modbus sensor has no serial number to read over Modbus: its port and slave name it.
    run.on_every_target([&](PortSession& s, std::size_t t, int slave) {
        if (slave == 0) read_serial_number(s, caches[t]);
    });
    std::vector<std::string> serials, labels;
    for (std::size_t t = 0; t < run.targets.size(); ++t) {
        serials.push_back(caches[t].serial_number);
        const Target& target = run.targets[t];
        labels.push_back(run.ports[target.port].label +
                         (target.slave > 0 ? "@" + std::to_string(target.slave) : std::string()));
    }
    std::vector<std::string> paths;
    for (const std::string& name : sensor_file_names(serials, labels, extension)) {
        paths.push_back(path_in_folder(folder, name));
    }
    return paths;
}

bool make_folder(const std::string& folder, Printer& printer) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) return true;
    printer.tell("folder " + folder + " could not be made; nothing was sent");
    return false;
}

// The one-shot commands: every port's record is printed as soon as it and those before it
// are done. `command` runs the command on one port; a failure on the line is run again up
// to --retry times, on that port alone and at once.
template <typename Command>
int run_once(const Run& run, Command command) {
    const CliRequest& r = run.r;
    const std::size_t n = run.targets.size();
    std::vector<CliRecord> records(n);
    {
        Progress progress(run.printer, run.terminal, run.several(), run.summary.noun(), n);
        InOrder<CliRecord> in_order(n, [&](std::size_t i, const CliRecord& rec) {
            run.printer.print_record(rec);
            run.summary.add(i, rec);
            records[i] = rec;
        });
        run.on_every_target([&](PortSession& s, std::size_t i, int slave) {
            CliRecord record = command(s, i, slave);
            int retries = 0;
            while (retries < r.retries && retryable(record)) {
                ++retries;
                if (r.format != OutputFormat::kJson) {
                    run.printer.tell(record.error_message + "; trying " + record.sensor() +
                                     " again (retry " + std::to_string(retries) + " of " +
                                     std::to_string(r.retries) + ")");
                }
                s.close();
                record = command(s, i, slave);
            }
            if (retries > 0) run.summary.retried(i, retries);
            progress.step(record.ok());
            in_order.done(i, std::move(record));
        });
    }
    return exit_status_of(records);
}

// measure with more than one reading: every port reads on its own grid (from the run's start,
// one reading every --every) and prints each reading as it comes.
int run_measure(const Run& run) {
    const CliRequest& r = run.r;
    // The serial number only where the output carries it: the plain output asks for
    // nothing more than it always did.
    const bool serials = r.format != OutputFormat::kPlain;
    if (r.count == 1) {
        return run_once(run, [&](PortSession& s, std::size_t, int slave) {
            if (slave > 0) return modbus_measure_once(s, slave, 1);
            SerialNumberCache cache;
            CliRecord record = measure_once(s, 1);
            if (serials) attach_serial_number(s, record, cache);
            return record;
        });
    }
    InterruptScope interrupts;
    StatusSum status;
    Progress progress(run.printer, run.terminal, run.several(), "rows",
                      run.targets.size() * static_cast<std::size_t>(r.count));
    const double start_s = solvanti::platform::clock().now_s();
    std::vector<SerialNumberCache> caches(run.targets.size());
    on_every_port(run.ports, run.sink, [&](PortSession& s, std::size_t port) {
        for (int reading = 1; reading <= r.count; ++reading) {
            for (std::size_t t = 0; t < run.targets.size(); ++t) {
                const Target& target = run.targets[t];
                if (target.port != port) continue;
                // A Modbus sensor has no serial number to read over Modbus.
                CliRecord record = target.slave > 0 ? modbus_measure_once(s, target.slave, reading)
                                                    : measure_once(s, reading);
                if (serials && target.slave == 0) attach_serial_number(s, record, caches[t]);
                run.printer.print_record(record);
                run.summary.add(t, record);
                status.add(record.status);
                progress.step(record.ok());
            }
            if (reading == r.count || wait_until_or_stopped(start_s + reading * r.every_s)) break;
        }
    });
    return status.get();
}

// log: every port logs on its own grid (row n at the run's start plus n - 1 intervals) and
// prints each row as it comes; a silent or slow port is late only with its own rows.
int run_log(const Run& run) {
    const CliRequest& r = run.r;
    Printer& printer = run.printer;
    CliBroker broker(printer);
    {
        std::string why;
        if (!broker.start(r, why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
    }
    const bool csv_file = !r.out.empty() && r.log_format == LogFileFormat::kCsv;
    std::vector<SerialNumberCache> caches(run.targets.size());
    // One file for all sensors, one per sensor in a folder, or none.
    std::vector<std::unique_ptr<LogFile>> files;
    if (r.to_folder) {
        if (!make_folder(r.out, printer)) return kCliExitUsage;
        for (const std::string& path :
             files_in_folder(run, r.out, csv_file ? ".csv" : ".log", caches)) {
            files.push_back(std::make_unique<LogFile>(path, r.log_format, printer));
        }
    } else if (!r.out.empty()) {
        files.push_back(std::make_unique<LogFile>(r.out, r.log_format, printer));
    }
    for (const auto& file : files) {
        std::string why;
        if (!file->open(why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
    }
    const auto file_of = [&](std::size_t i) -> LogFile* {
        if (files.empty()) return nullptr;
        return files.size() == 1 ? files[0].get() : files[i].get();
    };
    const bool serials = r.format != OutputFormat::kPlain || csv_file || !r.mqtt_url.empty();

    std::size_t rows = 0;
    if (r.count > 0) rows = static_cast<std::size_t>(r.count);
    if (r.for_s > 0) rows = static_cast<std::size_t>(std::ceil(r.for_s / r.every_s - 1e-9));
    InterruptScope interrupts;
    StatusSum status;
    auto& clk = solvanti::platform::clock();
    {
        Progress progress(printer, run.terminal, run.several(), "rows", run.targets.size() * rows);
        const double start_s = clk.now_s();
        on_every_port(run.ports, run.sink, [&](PortSession& s, std::size_t port) {
            // The sensors of the port, each on its own grid (slave_schedule.h): the slaves of
            // a bus one at a time on the line, each row due at its own slot; a framed port is
            // one sensor.
            std::vector<std::size_t> sensors;
            for (std::size_t t = 0; t < run.targets.size(); ++t) {
                if (run.targets[t].port == port) sensors.push_back(t);
            }
            SlaveSchedule schedule(sensors.size(), start_s, r.every_s, r.count, r.for_s);
            std::vector<bool> behind_told(sensors.size(), false);
            while (const auto due = schedule.next()) {
                if (due->index == 1 ? stop_requested() : wait_until_or_stopped(due->at_s)) break;
                const std::size_t t = sensors[due->slave];
                const int index = due->index;
                const int slave = run.targets[t].slave;
                const double row_start_s = clk.now_s();
                LogRowResult row = slave > 0 ? modbus_log_row(s, slave, index) : log_row(s, index);
                if (serials && slave == 0) attach_serial_number(s, row.record, caches[t]);
                broker.publish(*row.record.reading);
                if (LogFile* file = file_of(t); file != nullptr) {
                    if (csv_file) {
                        // The CSV file names the port and serial number of each row.
                        std::string line = solvanti::reading::record_csv_row(*row.record.reading);
                        line.pop_back();  // WriteLine gives the line end
                        file->write(line, index);
                    } else {
                        file->write(row.file_line, index);
                    }
                }
                printer.print_log_row(row);
                status.add(row.record.status);
                run.summary.add(t, row.record);
                progress.step(row.record.ok());
                schedule.done(*due);
                // A row that overran its interval (a retry, a slow sensor) is said once per
                // sensor, so the times in the log are not taken for the interval asked for.
                const double next_s = start_s + index * r.every_s;
                if (!behind_told[due->slave] && clk.now_s() > next_s &&
                    !schedule.ended(due->slave)) {
                    behind_told[due->slave] = true;
                    char took[32];
                    std::snprintf(took, sizeof took, "%.1f", clk.now_s() - row_start_s);
                    printer.tell("log row " + std::to_string(index) +
                                 (run.several() ? " on " + row.record.sensor() : std::string()) +
                                 " took " + took +
                                 " s, longer than --every allows; the next rows follow at once "
                                 "until they are on time again");
                }
            }
        });
    }
    int result = status.get();
    for (const auto& file : files) {
        file->finish();
        if (file->any_failed()) result = worst(result, kCliExitLinkFailed);
    }
    broker.finish();
    return result;
}

int run_operation(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal) {
    if (r.action == CliAction::kScan) return run_scan(r, out, err, terminal);
    if (r.action == CliAction::kBusScan) return run_bus_scan(r, out, err, terminal);
    std::size_t sensors = 0;
    for (const PortChoice& p : r.ports) {
        sensors += modbus_on_port(r, p) ? slaves_on_port(r, p).size() : 1;
    }
    Printer printer(r, sensors, out, err);
    CommandFiles files;
    if (r.action == CliAction::kCurveSet) {
        std::string why;
        if (!plan_curve_file(r.file, files.curve, why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
        for (const std::string& w : files.curve.warnings) printer.tell("warning: " + w);
    }
    if (r.action == CliAction::kProfileApply || r.action == CliAction::kVerify) {
        std::string why;
        if (!plan_profile_file(r.file, files.profile, why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
    }
    if (r.action == CliAction::kRestore) {
        std::string why;
        if (!plan_backup_file(r.file, files.backup, why)) {
            printer.tell(why);
            return kCliExitUsage;
        }
    }
    if (r.action == CliAction::kProfileApply && r.keep_address && r.ports.size() > 1) {
        printer.tell(
            "each sensor keeps its own Zeta address (the default on several ports; "
            "--address writes the profile's " +
            files.profile.values.zeta_address.value_or("") + " into every one)");
    }

    const std::vector<ResolvedPort> ports = resolve_ports(r.ports);
    if (const std::string twice = port_given_twice(ports); !twice.empty()) {
        printer.tell(twice);
        return kCliExitUsage;
    }
    // Every round and command opens and closes its ports; the run keeps them all along.
    RunPorts run_ports(ports, r.trace ? &err : nullptr);
    TraceSink& sink = run_ports.sink();

    const std::vector<Target> targets = targets_of(r, ports);
    // A run on several ports (or slaves) ends with what it came to, sensor by sensor.
    const bool bus =
        std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.slave > 0; });
    RunSummary summary(r.name, targets.size(), bus ? "sensors" : "ports");
    if (r.retries > 0) summary.count_retries();
    const Run run{r, out, printer, ports, targets, sink, summary, terminal};
    auto summed = [&](int status) {
        if (targets.size() > 1) {
            if (r.format == OutputFormat::kJson) out << summary.json() << '\n' << std::flush;
            printer.tell(summary.line());
        }
        return status;
    };

    if (r.action == CliAction::kModbusCommission) {
        PortSession session(ports[0], sink);
        return run_commission(r, session, std::cin, out, err);
    }

    if (r.action == CliAction::kMeasure) return summed(run_measure(run));
    if (r.action == CliAction::kLog) {
        const int status = run_log(run);
        return status == kCliExitUsage ? status : summed(status);
    }

    // profile-save DIR and curve-get DIR: a file per sensor.
    std::vector<std::string> folder_files;
    if (r.to_folder) {
        if (!make_folder(r.file, printer)) return kCliExitUsage;
        std::vector<SerialNumberCache> caches(targets.size());
        folder_files = files_in_folder(
            run, r.file, r.action == CliAction::kProfileSave ? ".json" : ".txt", caches);
    }
    return summed(run_once(run, [&](PortSession& s, std::size_t i, int slave) {
        if (folder_files.empty()) return run_port_command(r, s, files, slave);
        CliRequest own = r;
        own.file = folder_files[i];
        return run_port_command(own, s, files, slave);
    }));
}

}  // namespace

int run_cli_request(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal) {
    set_modbus_timeout_s(r.modbus_timeout_s);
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
            return run_raw_request(r, out, err);
        default:
            return run_operation(r, out, err, terminal);
    }
}

int run_cli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
            bool terminal) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    const CliParse parsed = parse_cli_args(args);
    if (!parsed.ok) {
        err << "solvanti-cli: " << parsed.error << '\n' << cli_short_usage();
        return kCliExitUsage;
    }
    return run_cli_request(parsed.request, out, err, terminal);
}
