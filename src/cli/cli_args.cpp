#include "cli/cli_args.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>

#include "link/zeta_frame.h"
#include "sensor/zeta_commands.h"

#ifndef SOLVANTI_VERSION
#define SOLVANTI_VERSION "0"
#endif

std::string cli_version() {
    return std::string("solvanti-cli ") + SOLVANTI_VERSION + "\n";
}

namespace {

// A number in decimal or with 0x in hexadecimal, within [lo, hi].
bool parse_number(const std::string& text, long lo, long hi, int& out) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])))) {
        return false;  // no sign, no blank: "-1" or " 5" are refused, not wrapped
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || end == nullptr || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Hexadecimal digits, with or without 0x, within [0, hi].
bool parse_hex(const std::string& text, long hi, int& out) {
    std::string digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.substr(2);
    }
    if (digits.empty() || digits.size() > 8 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        return false;
    }
    const long v = std::strtol(digits.c_str(), nullptr, 16);
    if (v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

CliParse refuse(std::string why) {
    CliParse p;
    p.error = std::move(why);
    return p;
}

// The raw "modbus" forms and the scaled readings, from the words after "modbus".
std::string parse_modbus(const std::vector<std::string>& args, int slave_option, CliRequest& r) {
    if (args.empty()) {
        return "modbus needs read, write, write-multiple, select-zeta, counts, water or "
               "temperature";
    }
    const std::string& verb = args[0];
    const std::size_t n = args.size() - 1;
    auto slave_and_register = [&]() {
        if (!parse_number(args[1], 0, 255, r.slave)) return std::string("bad slave: " + args[1]);
        if (!parse_number(args[2], 0, 65535, r.reg)) {
            return std::string("bad register: " + args[2]);
        }
        return std::string();
    };
    if (slave_option >= 0 && verb != "counts" && verb != "water" && verb != "temperature") {
        return "--slave belongs to modbus counts, water and temperature";
    }
    r.name = "modbus " + verb;
    if (verb == "read") {
        if (n != 2) return "modbus read takes SLAVE REGISTER";
        if (auto e = slave_and_register(); !e.empty()) return e;
        r.action = CliAction::kModbusRead;
    } else if (verb == "write") {
        if (n != 3) return "modbus write takes SLAVE REGISTER VALUE";
        if (auto e = slave_and_register(); !e.empty()) return e;
        if (!parse_number(args[3], 0, 65535, r.value)) return "bad value: " + args[3];
        r.action = CliAction::kModbusWrite;
    } else if (verb == "write-multiple") {
        if (n < 3) return "modbus write-multiple takes SLAVE REGISTER VALUE...";
        if (n - 2 > 123) return "modbus write-multiple takes at most 123 values";
        if (auto e = slave_and_register(); !e.empty()) return e;
        for (std::size_t k = 3; k < args.size(); ++k) {
            int v = 0;
            if (!parse_number(args[k], 0, 65535, v)) return "bad value: " + args[k];
            r.values.push_back(static_cast<std::uint16_t>(v));
        }
        r.action = CliAction::kModbusWriteMultiple;
    } else if (verb == "select-zeta") {
        if (n != 0) return "modbus select-zeta takes no arguments";
        r.action = CliAction::kModbusSelectZeta;
    } else if (verb == "counts" || verb == "water" || verb == "temperature") {
        if (n != 0) return "modbus " + verb + " takes no arguments but --slave N";
        r.action = verb == "counts"  ? CliAction::kModbusCounts
                   : verb == "water" ? CliAction::kModbusWater
                                     : CliAction::kModbusTemperature;
        r.slave = slave_option >= 0 ? slave_option : 1;
    } else {
        return "unknown modbus action: " + verb;
    }
    return {};
}

}  // namespace

bool parse_duration(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    double unit = 1;
    std::string number = text;
    switch (text.back()) {
        case 's':
            number.pop_back();
            break;
        case 'm':
            unit = 60;
            number.pop_back();
            break;
        case 'h':
            unit = 3600;
            number.pop_back();
            break;
        default:
            break;
    }
    if (number.empty() || !(std::isdigit(static_cast<unsigned char>(number[0])))) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v) || v <= 0) return false;
    seconds = v * unit;
    return seconds < 1e9;  // about 30 years: anything longer is a typing error
}

CliParse parse_cli_args(const std::vector<std::string>& args) {
    CliParse p;
    CliRequest& r = p.request;
    // Asking for help wins over whatever else is wrong with the line.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            r.action = CliAction::kHelp;
            p.ok = true;
            return p;
        }
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        r.action = CliAction::kVersion;
        p.ok = true;
        return p;
    }

    CLI::App app{"solvanti-cli"};
    app.set_help_flag();  // --help is answered above, with the whole text
    app.fallthrough();    // options of the whole line may also follow the command
    app.allow_extras();   // told below in words of our own
    std::vector<std::string> port_texts;
    app.add_option("--port", port_texts)->allow_extra_args(false)->delimiter(',')->type_name("P");
    bool json = false, csv = false;
    app.add_flag("--trace", r.trace);
    app.add_flag("--json", json);
    app.add_flag("--csv", csv);

    std::vector<std::string> words;
    auto* zeta = app.add_subcommand("zeta");
    zeta->add_flag("--no-reply", r.no_reply);
    zeta->add_option("words", words);
    int slave_option = -1;
    auto* modbus = app.add_subcommand("modbus");
    modbus->add_option("--slave", slave_option)->check(CLI::Range(1, 255));
    modbus->add_option("words", words);

    auto* settings = app.add_subcommand("settings");
    auto* measure = app.add_subcommand("measure");
    std::string every_text, for_text;
    measure->add_option("--count", r.count)->check(CLI::Range(1, 1000000));
    measure->add_option("--every", every_text, "SECONDS");
    auto* set_idn = app.add_subcommand("set-idn");
    set_idn->add_option("TEXT", r.text)->required();
    std::string hex_text;
    auto* set_address = app.add_subcommand("set-address");
    set_address->add_option("HEX", hex_text)->required();
    auto* set_family = app.add_subcommand("set-family");
    set_family->add_option("HEX", hex_text)->required();
    auto* curve_get = app.add_subcommand("curve-get");
    curve_get->add_option("FILE", r.file);
    auto* curve_set = app.add_subcommand("curve-set");
    curve_set->add_option("FILE", r.file)->required();
    curve_set->add_flag("--unguarded", r.unguarded);
    auto* profile_save = app.add_subcommand("profile-save");
    profile_save->add_option("FILE", r.file)->required();
    auto* profile_apply = app.add_subcommand("profile-apply");
    profile_apply->add_option("FILE", r.file)->required();
    auto* log = app.add_subcommand("log");
    log->add_option("--every", every_text, "SECONDS")->required();
    auto* log_count = log->add_option("--count", r.count)->check(CLI::Range(1, 100000000));
    log->add_option("--for", for_text, "DURATION")->excludes(log_count);
    log->add_option("--out", r.out, "FILE");
    auto* scan = app.add_subcommand("scan");
    auto* to_modbus = app.add_subcommand("to-modbus");
    auto* to_zeta = app.add_subcommand("to-zeta");
    std::string address_text;
    auto* modbus_address = app.add_subcommand("modbus-address");
    modbus_address->add_option("NEW", address_text)->required();

    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        std::string what = e.what();
        if (what.empty()) what = e.get_name();
        return refuse(what);
    }

    const auto chosen = app.get_subcommands();
    const auto rest = app.remaining();
    if (chosen.empty()) {
        if (!rest.empty() && !rest.front().empty() && rest.front()[0] == '-') {
            return refuse("unknown option: " + rest.front());
        }
        return refuse(rest.empty() ? std::string("no command given")
                                   : "unknown command: " + rest.front());
    }
    if (!rest.empty()) {
        return refuse(rest.front()[0] == '-' ? "unknown option: " + rest.front()
                                             : "unexpected argument: " + rest.front());
    }
    const CLI::App* cmd = chosen.front();
    if (json && csv) return refuse("--json and --csv exclude each other");
    r.format = json ? OutputFormat::kJson : csv ? OutputFormat::kCsv : OutputFormat::kPlain;
    if (csv && cmd != measure && cmd != log) return refuse("--csv is for measure and log");

    // Ports: in the order given, each once (two exchange sequences on one line garble both).
    // scan without --port looks at every port of the computer.
    if (cmd == scan && port_texts.empty()) {
        r.action = CliAction::kScan;
        r.name = "scan";
        p.ok = true;
        return p;
    }
    if (port_texts.empty()) return refuse("no --port given");
    std::set<std::string> seen;
    for (const std::string& text : port_texts) {
        PortChoice choice;
        std::string why;
        if (!parse_port_choice(text, choice, why)) return refuse(why);
        const std::string key = choice.kind == PortChoice::Kind::kNumber
                                    ? "#" + std::to_string(choice.number)
                                    : choice.path;
        if (!seen.insert(key).second) return refuse("port " + text + " is given twice");
        r.ports.push_back(choice);
    }
    const PortChoice& first = r.ports.front();
    r.port = first.kind == PortChoice::Kind::kNumber ? first.number : 0;
    r.name = cmd->get_name();

    if (cmd == zeta || cmd == modbus) {
        if (cmd == zeta) {
            if (words.size() != 1) return refuse("zeta takes one COMMAND");
            r.command = words[0];
            if (r.command.size() > kZetaMaxCommandLength) {
                return refuse("command longer than 499 characters");
            }
            r.action = CliAction::kZeta;
        } else if (auto e = parse_modbus(words, slave_option, r); !e.empty()) {
            return refuse(e);
        }
        const bool scaled = r.action == CliAction::kModbusCounts ||
                            r.action == CliAction::kModbusWater ||
                            r.action == CliAction::kModbusTemperature;
        if (!scaled) {
            // The raw forms speak to one port in plain text, as they always did.
            if (r.ports.size() != 1) return refuse(r.name + " takes one --port");
            if (r.format != OutputFormat::kPlain) return refuse(r.name + " prints plain text only");
        }
        p.ok = true;
        return p;
    }
    if (!every_text.empty() && !parse_duration(every_text, r.every_s)) {
        return refuse("bad --every: " + every_text + " (seconds above 0, or with s, m or h)");
    }
    if (!for_text.empty() && !parse_duration(for_text, r.for_s)) {
        return refuse("bad --for: " + for_text + " (seconds above 0, or with s, m or h)");
    }

    if (cmd == settings) {
        r.action = CliAction::kSettings;
    } else if (cmd == measure) {
        r.action = CliAction::kMeasure;
        if (r.count == 0) r.count = 1;
    } else if (cmd == set_idn) {
        if (r.text.size() > solvanti::sensor::kMaxIdnLength) {
            return refuse("IDN longer than 92 characters: the sensor's command cannot carry it");
        }
        r.action = CliAction::kSetIdn;
    } else if (cmd == set_address) {
        if (!parse_hex(hex_text, 0xFFFFFF, r.number)) {
            return refuse("bad Zeta address: " + hex_text + " (hexadecimal, 0 to FFFFFF)");
        }
        r.action = CliAction::kSetAddress;
    } else if (cmd == set_family) {
        if (!parse_hex(hex_text, 0xFF, r.number)) {
            return refuse("bad family id: " + hex_text + " (hexadecimal, 0 to FF)");
        }
        r.action = CliAction::kSetFamily;
    } else if (cmd == curve_get) {
        if (!r.file.empty() && r.ports.size() > 1) {
            return refuse("curve-get FILE takes one --port (the file holds one curve)");
        }
        r.action = CliAction::kCurveGet;
    } else if (cmd == curve_set) {
        r.action = CliAction::kCurveSet;
    } else if (cmd == profile_save) {
        if (r.ports.size() > 1) {
            return refuse("profile-save takes one --port (the file holds one sensor's profile)");
        }
        r.action = CliAction::kProfileSave;
    } else if (cmd == profile_apply) {
        r.action = CliAction::kProfileApply;
    } else if (cmd == log) {
        if (!r.out.empty() && r.ports.size() > 1) {
            return refuse("log --out takes one --port (the log file has no port column)");
        }
        r.action = CliAction::kLog;
    } else if (cmd == scan) {
        r.action = CliAction::kScan;
    } else if (cmd == to_modbus) {
        r.action = CliAction::kToModbus;
    } else if (cmd == to_zeta) {
        r.action = CliAction::kToZeta;
    } else if (cmd == modbus_address) {
        if (!parse_number(address_text, 1, 247, r.value)) {
            return refuse("bad Modbus address: " + address_text + " (1 to 247)");
        }
        r.action = CliAction::kModbusAddress;
    }
    p.ok = true;
    return p;
}
