/*
 * Hands out consecutive Modbus addresses on one port, one prompt and one try at a time.
 * run_commission keeps the counters and the finished rows, commission_one works on the connected
 * sensor and returns a row with an outcome, and print_table writes the rows once the loop has
 * ended. A row is added, and sensor and address move on, only when the outcome is ok, so a failed
 * try repeats with the same numbers. Prompts and failures go to err, which leaves out with nothing
 * but the table.
 */
#include "cli/cli_commission.h"

#include <cctype>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "cli/cli_result.h"
#include "link/modbus_address_change.h"
#include "link/modbus_exchange.h"
#include "platform/serial.h"
#include "sensor/sensor_protocol.h"
#include "sensor/zeta_commands.h"

namespace sp = solvanti::sensor;

namespace {

// The highest address a Modbus slave can have; the loop ends before it would hand out 248.
constexpr int kLastAddress = 247;

// One line of the final table. commission_one fills it as it goes, so the row of a failed try is
// incomplete and is dropped.
struct Commissioned {
    int sensor = 0;
    std::string serial_number;  // "" when the sensor was in Modbus mode already
    int address = 0;
    bool was_framed = false;
};

// Drops every whitespace character, inner ones too, so "Q \r" becomes "q". The casts to unsigned
// char matter: isspace and tolower are undefined for negative char values.
std::string trimmed_lower(const std::string& line) {
    std::string out;
    for (char c : line) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

struct Try {
    Commissioned row;
    Outcome outcome;  // why it did not end with an address
};

// One sensor: framed serial number and switch when it is framed, then the checked change.
Try commission_one(PortSession& s, int sensor, int address) {
    Try t;
    t.row.sensor = sensor;
    t.row.address = address;
    std::string reply;
    // A framed sensor answers here; one in Modbus mode stays silent (its serial number cannot
    // be read over Modbus).
    const Outcome framed = s.zeta(sp::kSettingCommands[1].command, reply);
    // A refusal is no serial number: such a sensor is not switched and goes straight on to the
    // address change.
    if (framed.ok() && reply != sp::kRefusalReply) {
        t.row.serial_number = reply;
        t.row.was_framed = true;
        const Outcome sent = s.zeta_send_only(sp::kSwitchToModbusCommand);
        // Closed whether or not the switch was sent: the change below works from the port's
        // number, not through this session.
        s.close();
        if (!sent.ok()) {
            t.outcome = sent;
            return t;
        }
        // Time for the sensor between the switch and the first Modbus request.
        Delay(sp::kModbusTestPause_s);
    }
    const AddressChange c =
        change_modbus_address_checked(s.port().com, address, false, modbus_timeout_s());
    // The outcome is still the default one, which counts as ok; the caller takes that as an
    // address given.
    if (c.ok()) return t;
    const std::string why = address_change_text(c, address);
    switch (c.step) {
        // A refusal has two causes: no answer at all gives status 1 in words of its own, while any
        // other answer means the bus check did not find exactly one sensor and gives status 3.
        case AddressChangeStep::kRefused:
            t.outcome = c.check.answer == ServiceAnswer::kNone
                            ? Outcome{1, "no_reply",
                                      "no sensor answers, neither framed nor at Modbus address "
                                      "253 (is it connected and powered?)"}
                            : Outcome{3, "several_sensors", why};
            break;
        case AddressChangeStep::kEchoDiffers:
            t.outcome = {3, "echo_mismatch", why};
            break;
        default:
            t.outcome = {1, c.step == AddressChangeStep::kNotVerified ? "not_verified" : "no_reply",
                         why};
            break;
    }
    return t;
}

void print_table(const CliRequest& r, const PortSession& s, const std::vector<Commissioned>& rows,
                 std::ostream& out) {
    if (r.format == OutputFormat::kJson) {
        for (const Commissioned& c : rows) {
            CliRecord record = new_record(s, "modbus-commission");
            record.values["sensor"] = c.sensor;
            record.values["serial_number"] = c.serial_number.empty()
                                                 ? nlohmann::ordered_json(nullptr)
                                                 : nlohmann::ordered_json(c.serial_number);
            record.values["modbus_address"] = c.address;
            record.values["was"] = c.was_framed ? "zeta" : "modbus";
            out << record_json(record) << '\n';
        }
        out.flush();
        return;
    }
    // The column is as wide as its heading (13 characters) or the longest serial number: one of 15
    // characters makes it 15.
    std::size_t serial_width = std::string("serial_number").size();
    for (const Commissioned& c : rows) {
        serial_width = std::max(serial_width, shown_reply(c.serial_number).size());
    }
    auto padded = [](std::string text, std::size_t width) {
        // The larger of the two sizes, so a text longer than its column is kept whole.
        text.resize(std::max(text.size(), width), ' ');
        return text;
    };
    out << "sensor  " << padded("serial_number", serial_width) << "  modbus_address  was\n";
    for (const Commissioned& c : rows) {
        // The widths 6 and 14 are the lengths of the headings "sensor" and "modbus_address".
        out << padded(std::to_string(c.sensor), 6) << "  "
            << padded(c.serial_number.empty() ? "-" : shown_reply(c.serial_number), serial_width)
            << "  " << padded(std::to_string(c.address), 14) << "  "
            << (c.was_framed ? "zeta" : "modbus") << '\n';
    }
    out.flush();
}

}  // namespace

int run_commission(const CliRequest& r, PortSession& s, std::istream& in, std::ostream& out,
                   std::ostream& err) {
    std::vector<Commissioned> rows;
    int status = kCliExitOk;
    const std::string port = port_and_device(s.port());
    auto tell = [&](const std::string& text) {
        err << "solvanti-cli: " << text << '\n' << std::flush;
    };
    int address = r.first;
    for (int sensor = 1;;) {
        // Checked before the prompt, so nobody connects a sensor in vain: starting at 246, two
        // sensors are addressed and the third turn ends here, with the status left as it was.
        if (address > kLastAddress) {
            tell("no address is left after " + std::to_string(kLastAddress));
            break;
        }
        tell("connect sensor " + std::to_string(sensor) + " alone to " + port +
             " (it gets address " + std::to_string(address) +
             "), then press Enter; q and Enter ends");
        std::string line;
        if (!std::getline(in, line) || trimmed_lower(line) == "q") break;
        const Try t = commission_one(s, sensor, address);
        if (!t.outcome.ok()) {
            // Kept only until the next try: a later success sets it back to 0, while ending with q
            // right after a failure returns this one.
            status = t.outcome.status;
            tell("sensor " + std::to_string(sensor) + " not addressed: " + t.outcome.message +
                 "; press Enter to try again (q ends)");
            continue;
        }
        status = kCliExitOk;
        rows.push_back(t.row);
        tell("sensor " + std::to_string(sensor) +
             (t.row.serial_number.empty() ? std::string()
                                          : " (" + shown_reply(t.row.serial_number) + ")") +
             " answers at address " + std::to_string(address));
        ++sensor;
        ++address;
        // A count of 0 sets no limit. Only rows count, so failed tries do not use it up.
        if (r.count > 0 && static_cast<int>(rows.size()) >= r.count) break;
    }
    print_table(r, s, rows, out);
    return status;
}
