/*
 * Turns one line of text into a ControlCommand and carries that out on the Simulator. Parsing
 * changes no simulator state: a bad line becomes a kInvalid command with its reason, which
 * ApplyControlCommand answers with an error line. Applying needs the original line as well as the
 * parsed command, because the acknowledgement repeats its words.
 */
#include "control_commands.h"

#include <charconv>
#include <vector>

namespace solvanti::sim {
namespace {

// The returned views point into `line`, so its characters must outlive them. A carriage return
// counts as a blank, so a line that ended in CR LF parses like any other.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
        // Trailing blanks leave j equal to i at the end of the line; without this test they would
        // add an empty word and upset the word counts.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

ControlCommand Invalid(std::string reason) {
    ControlCommand c;
    c.kind = ControlCommand::Kind::kInvalid;
    c.error = std::move(reason);
    return c;
}

// Runs of blanks inside the line shrink to one space too: "  mode   zeta\r" becomes "mode zeta".
std::string Trim(std::string_view line) {
    std::string out;
    for (std::string_view w : Words(line)) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace

ControlCommand ParseControlCommand(std::string_view line) {
    const std::vector<std::string_view> w = Words(line);
    ControlCommand c;
    // A blank line keeps the default kind, kEmpty, and so gets no answer.
    if (w.empty()) return c;
    const std::string_view verb = w[0];
    // The word count must match exactly: "quit now" passes no branch and ends as an unknown
    // command.
    const auto arity = [&](std::size_t n) { return w.size() == n; };
    if (verb == "quit" && arity(1)) {
        c.kind = ControlCommand::Kind::kQuit;
    } else if (verb == "status" && arity(1)) {
        c.kind = ControlCommand::Kind::kStatus;
    } else if (verb == "fault" && arity(2)) {
        const auto fault = ParseFault(w[1]);
        if (!fault) return Invalid("unknown fault '" + std::string(w[1]) + "'");
        c.kind = ControlCommand::Kind::kFault;
        c.fault = *fault;
    } else if (verb == "mode" && arity(2)) {
        if (w[1] == "zeta")
            c.mode = Mode::kZeta;
        else if (w[1] == "modbus")
            c.mode = Mode::kModbus;
        else
            return Invalid("mode must be zeta or modbus");
        c.kind = ControlCommand::Kind::kMode;
    } else if (verb == "counts" && arity(2)) {
        unsigned long v = 0;
        auto [p, ec] = std::from_chars(w[1].data(), w[1].data() + w[1].size(), v);
        // Three separate refusals: ec catches a missing number or an overflow, p catches leftovers
        // as in "12x", and the last test catches values such as 65536.
        if (ec != std::errc{} || p != w[1].data() + w[1].size() || v > 65535) {
            return Invalid("counts must be 0 to 65535");
        }
        c.kind = ControlCommand::Kind::kCounts;
        c.counts = static_cast<std::uint32_t>(v);
    } else if (verb == "steady" && arity(2) && (w[1] == "on" || w[1] == "off")) {
        c.kind = ControlCommand::Kind::kSteady;
        c.on = w[1] == "on";
    } else if (verb == "identity" && arity(3) &&
               (w[1] == "serial" || w[1] == "idn" || w[1] == "firmware")) {
        std::string bytes;
        // An odd number of digits never enters the loop, so no bytes are collected and the length
        // test below refuses the word.
        for (std::size_t i = 0; i + 1 < w[2].size() && w[2].size() % 2 == 0; i += 2) {
            unsigned value = 0;
            auto [p, ec] = std::from_chars(w[2].data() + i, w[2].data() + i + 2, value, 16);
            // "5G" converts only its first digit, so p stops one short of the pair's end and the
            // loop is left early.
            if (ec != std::errc{} || p != w[2].data() + i + 2) break;
            bytes += static_cast<char>(value);
        }
        // Two digits per byte must account for the whole word: "5356FFFF" gives 4 bytes for 8
        // digits and passes, while "53G6" stops after 1 byte and fails.
        if (bytes.size() * 2 != w[2].size() || bytes.size() > 400) {
            return Invalid("identity needs 1 to 400 bytes in hexadecimal");
        }
        c.kind = ControlCommand::Kind::kIdentity;
        c.identity_field = std::string(w[1]);
        c.identity_bytes = std::move(bytes);
    } else {
        return Invalid("unknown command '" + Trim(line) + "'");
    }
    return c;
}

std::string StatusLine(const Simulator& sim) {
    const SensorModel& m = sim.sensor();
    return "status mode=" + std::string(sim.mode() == Mode::kZeta ? "zeta" : "modbus") +
           " fault=" + std::string(FaultName(sim.fault())) +
           " slave=" + std::to_string(m.modbus_slave) +
           " counts=" + std::to_string(m.counts_nominal);
}

std::string ApplyControlCommand(const ControlCommand& c, std::string_view line, Simulator& sim) {
    using K = ControlCommand::Kind;
    switch (c.kind) {
        case K::kEmpty:
            return {};
        case K::kInvalid:
            return "error " + c.error;
        case K::kFault:
            sim.SetFault(c.fault);
            break;
        case K::kMode:
            sim.SetMode(c.mode);
            break;
        case K::kCounts:
            sim.sensor().counts_nominal = c.counts;
            break;
        case K::kSteady:
            sim.sensor().steady = c.on;
            break;
        case K::kIdentity: {
            SensorModel& m = sim.sensor();
            // Anything but "serial" or "idn" selects the firmware; the parser lets only the three
            // names through.
            std::string& field = c.identity_field == "serial" ? m.serial_number
                                 : c.identity_field == "idn"  ? m.idn
                                                              : m.firmware;
            field = c.identity_bytes;
            break;
        }
        case K::kStatus:
            return StatusLine(sim);
        case K::kQuit:
            break;
    }
    return "ok " + Trim(line);
}

}  // namespace solvanti::sim
