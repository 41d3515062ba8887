#include "cli/cli_scan.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_printer.h"
#include "cli/cli_progress.h"
#include "cli/cli_result.h"
#include "cli/cli_summary.h"
#include "cli/port_session.h"
#include "link/protocol_mode.h"
#include "link/sensor_finder.h"
#include "platform/com_ports.h"

int run_scan(const CliRequest& r, std::ostream& out, std::ostream& err, bool terminal) {
    using solvanti::serial::ComPort;
    std::vector<ComPort> ports;
    std::vector<std::string> labels;
    if (r.ports.empty()) {
        ports = solvanti::serial::list_com_ports(true);
        for (const ComPort& p : ports) labels.push_back("COM" + std::to_string(p.number));
    } else {
        const std::vector<ResolvedPort> resolved = resolve_ports(r.ports);
        if (const std::string twice = port_given_twice(resolved); !twice.empty()) {
            err << "solvanti-cli: " << twice << '\n';
            return kCliExitUsage;
        }
        // Listed once for the run: each listing describes every named device, so a listing
        // per port would grow with the square of the ports given.
        const std::vector<ComPort> listed_ports = solvanti::serial::list_com_ports(false);
        for (const ResolvedPort& p : resolved) {
            ComPort c;
            c.number = p.com;
            c.device = p.device;
            for (const ComPort& listed : listed_ports) {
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
    const bool given = !r.ports.empty();
    RunSummary summary("scan", ports.size());
    bool all_answered = true;
    Printer printer(r, ports.size(), out, err);
    auto print = [&](std::size_t i, const FoundPort& f) {
        CliRecord rec;
        rec.port = labels[i];
        rec.device = f.device;
        rec.command = "scan";
        const bool sensor = f.mode != ProtocolMode::kUnknown;
        rec.values["mode"] = sensor ? nlohmann::ordered_json(protocol_mode_name(f.mode)) : nullptr;
        rec.values["serial_number"] =
            f.serial_number.empty() ? nullptr : nlohmann::ordered_json(f.serial_number);
        rec.values["slave"] = f.slave > 0 ? nlohmann::ordered_json(f.slave) : nullptr;
        rec.values["adapter"] = f.adapter;
        if (!sensor) {
            all_answered = false;
            rec.fail(kCliExitLinkFailed,
                     f.problem == "cannot be opened"        ? "port_not_opened"
                     : f.problem.rfind("in use by", 0) == 0 ? "port_busy"
                                                            : "no_sensor",
                     "no sensor found on " + (f.device.empty() ? rec.port : f.device) + ": " +
                         f.problem);
        }
        summary.add(i, rec);
        if (r.format == OutputFormat::kJson) {
            printer.print_line(record_json(rec));
            return;
        }
        std::string line = found_port_line(f);
        // A port given by its path has a number of its own that means nothing to the user.
        const std::string number = "COM " + std::to_string(f.number);
        if (labels[i] != "COM" + std::to_string(f.number) && line.rfind(number, 0) == 0) {
            line.replace(0, number.size(), labels[i]);
        }
        printer.print_line(line);
    };
    std::vector<FoundPort> found;
    {
        Progress progress(printer, terminal, ports.size() > 1, "ports", ports.size());
        // Each port's line as soon as it and those before it are known: the order given,
        // and a slow port holds back only the lines after it.
        std::vector<std::optional<FoundPort>> ended(ports.size());
        std::size_t next = 0;
        // A shell can wait for the slave address of a sensor anywhere on the bus.
        found = find_sensors(ports, kFindWholeBusSearch_s, [&](std::size_t i, const FoundPort& f) {
            progress.step(f.mode != ProtocolMode::kUnknown);
            ended[i] = f;
            for (; next < ended.size() && ended[next]; ++next) print(next, *ended[next]);
        });
    }
    // Ports given by name are expected to answer; a look over every port of the computer is
    // fine with some of them empty.
    if (given && found.size() > 1) {
        if (r.format == OutputFormat::kJson) out << summary.json() << '\n';
        out.flush();
        err << "solvanti-cli: " << summary.line() << '\n';
    }
    if (given) return all_answered ? kCliExitOk : kCliExitLinkFailed;
    return sensors_found(found) > 0 ? kCliExitOk : kCliExitLinkFailed;
}
