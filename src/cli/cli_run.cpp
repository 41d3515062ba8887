#include "cli/cli_run.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_broker.h"
#include "cli/cli_bus_scan.h"
#include "cli/cli_commands.h"
#include "cli/cli_commission.h"
#include "cli/cli_interrupt.h"
#include "cli/cli_log_file.h"
#include "cli/cli_modbus.h"
#include "cli/cli_printer.h"
#include "cli/cli_raw.h"
#include "cli/cli_scan.h"
#include "cli/cli_summary.h"
#include "cli/port_session.h"
#include "link/modbus_exchange.h"
#include "platform/clock.h"

// The dispatch of a parsed request: the raw forms (cli_raw.cpp), scan (cli_scan.cpp), and the
// operations on every port at once, printed by the printer (cli_printer.cpp), log's file
// (cli_log_file.cpp), measure and log ended by Ctrl+C (cli_interrupt.cpp).

namespace {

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

// One sensor of a run: a port, and on a port read as Modbus one of its slaves (0: the port's
// one sensor, framed).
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

// As on_every_port, for every target: the slaves of one port one after another (one bus, one
// speaker), the ports at the same time. fn(session, target index, slave); results in target
// order.
template <typename Result, typename Fn>
std::vector<Result> on_every_target(const std::vector<ResolvedPort>& ports,
                                    const std::vector<Target>& targets, TraceSink& sink, Fn fn) {
    std::vector<Result> results(targets.size());
    on_every_port<int>(ports, sink, [&](PortSession& s, std::size_t port) {
        for (std::size_t t = 0; t < targets.size(); ++t) {
            if (targets[t].port == port) results[t] = fn(s, t, targets[t].slave);
        }
        return 0;
    });
    return results;
}

int worst(int a, int b) {
    if (a == kCliExitLinkFailed || b == kCliExitLinkFailed) return kCliExitLinkFailed;
    return std::max(a, b);
}

int run_operation(const CliRequest& r, std::ostream& out, std::ostream& err) {
    if (r.action == CliAction::kScan) return run_scan(r, out, err);
    if (r.action == CliAction::kBusScan) return run_bus_scan(r, out, err, stderr_is_terminal(err));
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
    const PortHolds holds(ports);
    TraceSink sink;
    sink.err = r.trace ? &err : nullptr;
    sink.name_ports = ports.size() > 1;
    install_session_observer();
    struct ObserverScope {
        ~ObserverScope() { remove_session_observer(); }
    } observer_scope;

    const std::vector<Target> targets = targets_of(r, ports);
    // A run on several ports (or slaves) ends with what it came to, sensor by sensor.
    const bool bus =
        std::any_of(targets.begin(), targets.end(), [](const Target& t) { return t.slave > 0; });
    RunSummary summary(r.name, targets.size(), bus ? "sensors" : "ports");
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

    auto& clk = solvanti::platform::clock();
    if (r.action == CliAction::kMeasure) {
        InterruptScope interrupts;
        int status = kCliExitOk;
        const double start_s = clk.now_s();
        // The serial number only where the output carries it: the plain output asks for
        // nothing more than it always did.
        const bool serials = r.format != OutputFormat::kPlain;
        std::vector<SerialNumberCache> caches(targets.size());
        for (int reading = 1; reading <= r.count; ++reading) {
            const auto records = on_every_target<CliRecord>(
                ports, targets, sink, [&](PortSession& s, std::size_t i, int slave) {
                    // A Modbus sensor has no serial number to read over Modbus.
                    if (slave > 0) return modbus_measure_once(s, slave, reading);
                    CliRecord record = measure_once(s, reading);
                    if (serials) attach_serial_number(s, record, caches[i]);
                    return record;
                });
            printer.print_round(records);
            for (std::size_t i = 0; i < records.size(); ++i) summary.add(i, records[i]);
            status = worst(status, exit_status_of(records));
            if (reading == r.count || wait_until_or_stopped(start_s + reading * r.every_s)) break;
        }
        return summed(status);
    }

    if (r.action == CliAction::kLog) {
        CliBroker broker(printer);
        {
            std::string why;
            if (!broker.start(r, why)) {
                printer.tell(why);
                return kCliExitUsage;
            }
        }
        LogFile file(r.out, r.log_format, printer);
        if (!r.out.empty()) {
            std::string why;
            if (!file.open(why)) {
                printer.tell(why);
                return kCliExitUsage;
            }
        }
        const bool csv_file = !r.out.empty() && r.log_format == LogFileFormat::kCsv;
        const bool serials = r.format != OutputFormat::kPlain || csv_file || !r.mqtt_url.empty();
        std::vector<SerialNumberCache> caches(targets.size());
        InterruptScope interrupts;
        int status = kCliExitOk;
        const double start_s = clk.now_s();
        bool behind_told = false;
        for (int index = 1;; ++index) {
            const double row_start_s = clk.now_s();
            const auto rows = on_every_target<LogRowResult>(
                ports, targets, sink, [&](PortSession& s, std::size_t i, int slave) {
                    if (slave > 0) return modbus_log_row(s, slave, index);
                    LogRowResult row = log_row(s, index);
                    if (serials) attach_serial_number(s, row.record, caches[i]);
                    return row;
                });
            for (const auto& row : rows) broker.publish(*row.record.reading);
            if (csv_file) {
                // Every port's row: the CSV file names the port and serial number of each.
                for (const auto& row : rows) {
                    std::string line = solvanti::reading::record_csv_row(*row.record.reading);
                    line.pop_back();  // WriteLine gives the line end
                    file.write(line, index);
                }
            } else if (!r.out.empty()) {
                file.write(rows[0].file_line, index);
            }
            printer.print_log_round(rows);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                status = worst(status, rows[i].record.status);
                summary.add(i, rows[i].record);
            }
            if (r.count > 0 && index >= r.count) break;
            const double next_s = start_s + index * r.every_s;
            // A row that overran its interval (a retry, a slow sensor) is said once, so the
            // times in the log are not taken for the interval asked for.
            if (!behind_told && clk.now_s() > next_s) {
                behind_told = true;
                char took[32];
                std::snprintf(took, sizeof took, "%.1f", clk.now_s() - row_start_s);
                printer.tell("log row " + std::to_string(index) + " took " + took +
                             " s, longer than --every allows; the next rows follow at once "
                             "until they are on time again");
            }
            if (r.for_s > 0 && next_s - start_s >= r.for_s) break;
            if (wait_until_or_stopped(next_s)) break;
        }
        file.finish();
        broker.finish();
        if (file.any_failed()) status = worst(status, kCliExitLinkFailed);
        return summed(status);
    }

    const auto records = on_every_target<CliRecord>(ports, targets, sink,
                                                    [&](PortSession& s, std::size_t, int slave) {
                                                        return run_port_command(r, s, files, slave);
                                                    });
    printer.print_round(records);
    for (std::size_t i = 0; i < records.size(); ++i) summary.add(i, records[i]);
    return summed(exit_status_of(records));
}

}  // namespace

int run_cli_request(const CliRequest& r, std::ostream& out, std::ostream& err) {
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
