/*
 * Turns the words of the command line into a CliRequest, or into a text that says why they are
 * refused. parse_cli_args answers help and version first, then lets CLI11 fill CliOptions and the
 * request through the variables bound in declare_options, and last runs check_options over both. A
 * check returns an empty string to go on and a refusal to stop. Their order matters, because later
 * checks read what earlier ones stored: the ports come before the checks of the single commands,
 * and check_modbus_options needs the action those have set.
 */
#include "cli/cli_args.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "link/modbus_bus.h"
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
    // The base is chosen here and not left to strtol's base 0, which would read 010 as octal 8;
    // here it is 10. A bare 0x is too short to count as hexadecimal, so base 10 stops at the x and
    // the text is refused.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, hex ? 16 : 10);
    // errno catches a number too large for long, and *end catches leftovers such as the m of 5m.
    // The range check then keeps v within lo and hi, so the cast below keeps the value as long as
    // hi fits an int. On a refusal out is left as it was.
    if (errno != 0 || end == nullptr || *end != '\0' || v < lo || v > hi) {
        return false;
    }
    out = static_cast<int>(v);
    return true;
}

// Hexadecimal digits, with or without 0x, within [0, hi].
bool parse_hex(const std::string& text, long hi, int& out) {
    std::string digits = text;
    // The prefix is cut once and the rest must be hexadecimal digits, so a sign, a blank or a
    // second 0x is refused. FF, ff and 0xFF all give 255, while 10 gives 16.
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

// A folder for one file per sensor: one that exists, or a path written with a separator at its
// end (made when missing).
bool names_a_folder(const std::string& path) {
    if (path.empty()) return false;
    if (path.back() == '/' || path.back() == '\\') return true;
    std::error_code ec;
    // The error_code overload does not throw for a path that cannot be looked up; such a path then
    // counts as a file.
    return std::filesystem::is_directory(path, ec);
}

// A refusal carries only its text: the half-filled request stays behind in parse_cli_args, which
// sets ok to true just on its two successful ways out.
CliParse refuse(std::string why) {
    CliParse p;
    p.error = std::move(why);
    return p;
}

// The raw "modbus" forms and the scaled readings, from the words after "modbus".
// The verb measure of modbus, as parse_cli_args hands it to the parser.
constexpr const char* kModbusMeasureWord = "\x01measure";

std::string parse_modbus(const std::vector<std::string>& given, CliRequest& r) {
    std::vector<std::string> args = given;
    for (std::string& a : args) {
        // parse_cli_args disguised this verb so that CLI11 would not take it for the measure
        // command. It is turned back before verbs are compared or quoted in a message.
        if (a == kModbusMeasureWord) a = "measure";
    }
    if (args.empty()) {
        return "modbus needs read, write, write-multiple, select-zeta, counts, water, "
               "temperature or measure";
    }
    const std::string& verb = args[0];
    // The verb is not counted: write 1 10 5 gives n = 3, with the value in args[3].
    const std::size_t n = args.size() - 1;
    // Reads args[1] and args[2] without looking at how many words there are, so the forms that
    // call it must check n first.
    auto slave_and_register = [&]() {
        if (!parse_number(args[1], 0, 255, r.slave)) return std::string("bad slave: " + args[1]);
        if (!parse_number(args[2], 0, 65535, r.reg)) {
            return std::string("bad register: " + args[2]);
        }
        return std::string();
    };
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
        // Two of the n words are the slave and the register, and 123 registers are the most that
        // one Modbus request to write multiple registers can carry. The test for n < 3 has to come
        // first: n is unsigned, and n - 2 would wrap around.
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
    } else if (verb == "counts" || verb == "water" || verb == "temperature" || verb == "measure") {
        if (n != 0)
            return "modbus " + verb + " takes no arguments (slaves: PORT@SLAVES or --slave)";
        r.action = verb == "counts"        ? CliAction::kModbusCounts
                   : verb == "water"       ? CliAction::kModbusWater
                   : verb == "temperature" ? CliAction::kModbusTemperature
                                           : CliAction::kModbusMeasure;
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
    // Asking for a digit in front rules out signs, blanks and .5, and also the words inf and nan,
    // which strtod would accept.
    if (number.empty() || !(std::isdigit(static_cast<unsigned char>(number[0])))) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(number.c_str(), &end);
    if (errno != 0 || end == nullptr || *end != '\0' || !std::isfinite(v) || v <= 0) return false;
    // The limit applies after the unit, so 300000h, which is 1.08e9 seconds, is refused. seconds
    // is already written by then, and a caller must not use it when the result is false.
    seconds = v * unit;
    return seconds < 1e9;  // about 30 years: anything longer is a typing error
}

namespace {

// What the command line gives, as CLI11 read it and before any check of ours; the values that
// need none land in the request directly.
struct CliOptions {
    std::vector<std::string> port_texts;
    // Kept so that check_options can ask whether --retry was typed at all, which the number in
    // retries does not tell.
    CLI::Option* retry_option = nullptr;
    bool json = false;
    bool csv = false;
    std::vector<std::string> words;        // after zeta or modbus
    std::vector<std::string> slave_texts;  // --slave LIST
    std::string timeout_text;              // --timeout MS
    CLI::Option* modbus_option = nullptr;  // --modbus
    std::string every_text, for_text, hex_text, address_text;
    std::string log_format_text;
    std::string password_text;  // --mqtt-password, which is refused
    CLI::Option* password_option = nullptr;

    // The parsers of the commands, owned by the CLI::App they were added to. The checks find out
    // which command was chosen by comparing pointers with these, so they serve only while that App
    // lives.
    CLI::App* zeta = nullptr;
    CLI::App* modbus = nullptr;
    CLI::App* settings = nullptr;
    CLI::App* measure = nullptr;
    CLI::App* set_idn = nullptr;
    CLI::App* set_address = nullptr;
    CLI::App* set_family = nullptr;
    CLI::App* curve_get = nullptr;
    CLI::App* curve_set = nullptr;
    CLI::App* profile_save = nullptr;
    CLI::App* profile_apply = nullptr;
    CLI::App* verify = nullptr;
    CLI::App* restore = nullptr;
    // These two stay out of the request as typed, because their effect depends on the number of
    // ports; check_operation works it out.
    bool keep_address = false;
    bool apply_address = false;
    CLI::App* log = nullptr;
    CLI::App* scan = nullptr;
    CLI::App* to_modbus = nullptr;
    CLI::App* to_zeta = nullptr;
    CLI::App* modbus_address = nullptr;
    CLI::App* bus_scan = nullptr;
    std::string bus_slaves_text;
    std::string bus_timeout_text;
    CLI::App* modbus_commission = nullptr;
    std::string first_text;  // modbus-commission --first
};

// --help and --version are answered before anything else is looked at; help wins over
// whatever else is wrong with the line.
bool answered_at_once(const std::vector<std::string>& args, CliRequest& r) {
    // The whole line is searched for help before version is looked for, so --version --help gives
    // the help. A word counts wherever it stands, even where it would have been the value of
    // another option.
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            r.action = CliAction::kHelp;
            return true;
        }
    }
    if (std::find(args.begin(), args.end(), "--version") != args.end()) {
        r.action = CliAction::kVersion;
        return true;
    }
    return false;
}

// The options of the whole line and the commands with theirs.
void declare_options(CLI::App& app, CliOptions& o, CliRequest& r) {
    // CLI11 copies these settings into a subcommand at the moment it is added, so they must be
    // made before the first add_subcommand below. Made later, they would not reach the commands,
    // which would then keep a help flag of their own and not pass whole-line options up.
    app.set_help_flag();  // --help is answered before parsing, with the whole text
    app.fallthrough();    // options of the whole line may also follow the command
    app.allow_extras();   // told by check_options in words of our own
    // Split here rather than by the parser, which drops empty entries and lets a list of commas
    // take the next word for its value.
    app.add_option("--port", o.port_texts)->allow_extra_args(false)->type_name("P");
    app.add_flag("--trace", r.trace);
    o.retry_option =
        app.add_option("--retry", r.retries, "N")->check(CLI::Range(1, 100))->type_name("N");
    app.add_flag("--json", o.json);
    app.add_flag("--csv", o.csv);
    app.add_option("--slave", o.slave_texts)->allow_extra_args(false)->type_name("LIST");
    app.add_option("--timeout", o.timeout_text, "MS");
    o.modbus_option = app.add_flag("--modbus", r.modbus);

    o.zeta = app.add_subcommand("zeta");
    o.zeta->add_flag("--no-reply", r.no_reply);
    o.zeta->add_option("words", o.words);
    o.modbus = app.add_subcommand("modbus");
    o.modbus->add_option("words", o.words);

    o.settings = app.add_subcommand("settings");
    o.measure = app.add_subcommand("measure");
    // measure, log and modbus-commission all store into r.count, each with its own upper limit.
    // check_operation turns a count of 0 into 1 for measure alone.
    o.measure->add_option("--count", r.count)->check(CLI::Range(1, 1000000));
    o.measure->add_option("--every", o.every_text, "SECONDS");
    o.set_idn = app.add_subcommand("set-idn");
    o.set_idn->add_option("TEXT", r.text)->required();
    o.set_idn->add_flag("--unguarded", r.unguarded);
    o.set_address = app.add_subcommand("set-address");
    o.set_address->add_option("HEX", o.hex_text)->required();
    o.set_address->add_flag("--unguarded", r.unguarded);
    o.set_family = app.add_subcommand("set-family");
    o.set_family->add_option("HEX", o.hex_text)->required();
    o.set_family->add_flag("--unguarded", r.unguarded);
    o.curve_get = app.add_subcommand("curve-get");
    o.curve_get->add_option("FILE", r.file);
    o.curve_set = app.add_subcommand("curve-set");
    o.curve_set->add_option("FILE", r.file)->required();
    o.curve_set->add_flag("--unguarded", r.unguarded);
    o.curve_set->add_flag("--no-rollback", r.no_rollback);
    o.profile_save = app.add_subcommand("profile-save");
    o.profile_save->add_option("FILE", r.file)->required();
    o.profile_apply = app.add_subcommand("profile-apply");
    o.profile_apply->add_option("FILE", r.file)->required();
    o.profile_apply->add_flag("--no-rollback", r.no_rollback);
    o.profile_apply->add_flag("--keep-address", o.keep_address);
    o.profile_apply->add_flag("--address", o.apply_address);
    o.verify = app.add_subcommand("verify");
    o.verify->add_option("PROFILE", r.file)->required();
    o.verify->add_flag("--address", r.with_address);
    o.restore = app.add_subcommand("restore");
    o.restore->add_option("BACKUP", r.file)->required();
    o.restore->add_flag("--other-sensor", r.other_sensor);
    o.restore->add_flag("--no-rollback", r.no_rollback);
    o.log = app.add_subcommand("log");
    o.log->add_option("--every", o.every_text, "SECONDS")->required();
    auto* log_count = o.log->add_option("--count", r.count)->check(CLI::Range(1, 100000000));
    o.log->add_option("--for", o.for_text, "DURATION")->excludes(log_count);
    o.log->add_option("--out", r.out, "FILE");
    o.log->add_option("--format", o.log_format_text, "classic|csv");
    o.log->add_option("--mqtt", r.mqtt_url, "URL");
    o.log->add_option("--mqtt-password-file", r.mqtt_password_file, "FILE");
    o.log->add_option("--mqtt-ca", r.mqtt_ca_file, "FILE");
    // Declared only to be refused in words: a password on the command line is seen by every
    // user of the machine (ps) and kept in shell histories.
    // It takes its value, so that the value is neither taken for a command nor echoed.
    o.password_option = o.log->add_option("--mqtt-password", o.password_text, "(refused)");
    o.scan = app.add_subcommand("scan");
    o.to_modbus = app.add_subcommand("to-modbus");
    o.to_zeta = app.add_subcommand("to-zeta");
    o.modbus_address = app.add_subcommand("modbus-address");
    o.modbus_address->add_option("NEW", o.address_text)->required();
    o.bus_scan = app.add_subcommand("bus-scan");
    o.bus_scan->add_option("--slaves", o.bus_slaves_text, "LIST");
    // This is a second --timeout beside the one of the whole line: typed after bus-scan it fills
    // bus_timeout_text, typed before it fills timeout_text. check_modbus_options brings the two
    // together.
    o.bus_scan->add_option("--timeout", o.bus_timeout_text, "MS");
    o.modbus_address->add_flag("--force", r.force);
    o.modbus_commission = app.add_subcommand("modbus-commission");
    o.modbus_commission->add_option("--first", o.first_text, "ADDRESS")->required();
    o.modbus_commission->add_option("--count", r.count)->check(CLI::Range(1, 247));
}

// One command and nothing left over; the output format. Empty, or why the line is refused.
std::string check_command_and_format(const CLI::App& app, const CliOptions& o, CliRequest& r,
                                     const CLI::App*& cmd) {
    const auto chosen = app.get_subcommands();
    const auto rest = app.remaining();
    if (chosen.empty()) {
        if (!rest.empty() && !rest.front().empty() && rest.front()[0] == '-') {
            return "unknown option: " + rest.front();
        }
        return rest.empty() ? std::string("no command given") : "unknown command: " + rest.front();
    }
    if (!rest.empty()) {
        return rest.front()[0] == '-' ? "unknown option: " + rest.front()
                                      : "unexpected argument: " + rest.front();
    }
    cmd = chosen.front();
    if (o.json && o.csv) return "--json and --csv exclude each other";
    r.format = o.json ? OutputFormat::kJson : o.csv ? OutputFormat::kCsv : OutputFormat::kPlain;
    if (o.csv && cmd != o.measure && cmd != o.log) return "--csv is for measure and log";
    return {};
}

// Ports: in the order given, each once (two exchange sequences on one line garble both).
std::string check_ports(const CliOptions& o, CliRequest& r) {
    if (o.port_texts.empty()) return "no --port given";
    std::vector<std::string> entries;
    for (const std::string& list : o.port_texts) {
        std::string why;
        if (!split_port_list(list, entries, why)) return why;
    }
    std::set<std::string> seen;
    std::vector<PortChoice> choices;
    for (const std::string& entry : entries) {
        std::string why;
        if (!expand_port_entry(entry, choices, why)) return why;
    }
    for (const PortChoice& choice : choices) {
        const std::string& text = choice.text;
        // For a numbered port the key is the number alone, so the same port given with two
        // different slave lists is still a duplicate. The # keeps numbers and paths apart: number
        // 3 gives #3, while a path 3 gives 3.
        const std::string key = choice.kind == PortChoice::Kind::kNumber
                                    ? "#" + std::to_string(choice.number)
                                    : choice.path;
        if (!seen.insert(key).second) return "port " + text + " is given twice";
        r.ports.push_back(choice);
    }
    // front() needs at least one entry, which the two helpers above must have delivered for the
    // --port texts. A first port given as a path leaves 0 in r.port, and its path is found in
    // r.ports.
    const PortChoice& first = r.ports.front();
    r.port = first.kind == PortChoice::Kind::kNumber ? first.number : 0;
    return {};
}

// zeta COMMAND and modbus ...
std::string check_raw(const CliOptions& o, const CLI::App* cmd, CliRequest& r) {
    if (cmd == o.zeta) {
        if (o.words.size() != 1) return "zeta takes one COMMAND";
        r.command = o.words[0];
        if (r.command.size() > kZetaMaxCommandLength) return "command longer than 499 characters";
        r.action = CliAction::kZeta;
    } else if (auto e = parse_modbus(o.words, r); !e.empty()) {
        return e;
    }
    // The same four actions as in slave_reading further down; a new reading has to be added to
    // both.
    const bool scaled =
        r.action == CliAction::kModbusCounts || r.action == CliAction::kModbusWater ||
        r.action == CliAction::kModbusTemperature || r.action == CliAction::kModbusMeasure;
    if (!scaled) {
        // The raw forms speak to one port in plain text, as they always did.
        if (r.ports.size() != 1) return r.name + " takes one --port";
        if (r.format != OutputFormat::kPlain) return r.name + " prints plain text only";
    }
    return {};
}

// log's file format and broker.
std::string check_log(const CliOptions& o, CliRequest& r) {
    if (o.log_format_text == "csv") {
        r.log_format = LogFileFormat::kCsv;
    } else if (!o.log_format_text.empty() && o.log_format_text != "classic") {
        return "bad --format: " + o.log_format_text + " (classic or csv)";
    }
    if (!o.log_format_text.empty() && r.out.empty()) {
        return "--format is the log file's: give --out FILE too";
    }
    r.to_folder = names_a_folder(r.out);
    // The --slave list is not parsed yet at this point, so ports are counted here and not sensors.
    // check_modbus_options makes the finer test once the slaves are known.
    if (!r.out.empty() && !r.to_folder && r.ports.size() > 1 &&
        r.log_format == LogFileFormat::kClassic) {
        return "log --out takes one --port for a file (the classic log file has no port "
               "column; --format csv has), or a folder for one file per sensor (--out DIR/)";
    }
    if (o.password_option != nullptr && o.password_option->count() > 0) {
        return "a password is not taken on the command line: give it in a file "
               "(--mqtt-password-file FILE) or in SOLVANTI_MQTT_PASSWORD";
    }
    if (r.mqtt_url.empty() && (!r.mqtt_password_file.empty() || !r.mqtt_ca_file.empty())) {
        return "--mqtt-password-file and --mqtt-ca go with --mqtt URL";
    }
    return {};
}

// bus-scan --slaves LIST --timeout MS. Only the addresses a sensor can have: 0 is not a slave
// list's, and 253 (like the reserved 248 to 255) is answered by every sensor on the line at once.
std::string check_bus_scan(const CliOptions& o, CliRequest& r) {
    const std::string list = o.bus_slaves_text.empty() ? "1-247" : o.bus_slaves_text;
    std::string why;
    if (!parse_slave_list(list, r.bus_slaves, why)) return "bad --slaves: " + why;
    for (int s : r.bus_slaves) {
        if (s > 247) {
            return "bad --slaves: slave " + std::to_string(s) +
                   " is no sensor's own address (bus-scan asks 1 to 247; every sensor answers "
                   "253 at once)";
        }
    }
    r.bus_timeout_s = kBusScanTimeout_s;
    if (!o.bus_timeout_text.empty()) {
        int ms = 0;
        if (!parse_number(o.bus_timeout_text, 10, 60000, ms)) {
            return "bad --timeout: " + o.bus_timeout_text + " (milliseconds, 10 to 60000)";
        }
        // 250 milliseconds become 0.25 seconds. The divisor must be a floating-point number, since
        // an integer division would turn anything below 1000 into 0.
        r.bus_timeout_s = ms / 1000.0;
    }
    return {};
}

// The operations: their values, and what each allows on several ports.
std::string check_operation(const CliOptions& o, const CLI::App* cmd, CliRequest& r) {
    // Done ahead of the branches because measure and log share --every. An option that was not
    // given leaves its field in the request untouched.
    if (!o.every_text.empty() && !parse_duration(o.every_text, r.every_s)) {
        return "bad --every: " + o.every_text + " (seconds above 0, or with s, m or h)";
    }
    if (!o.for_text.empty() && !parse_duration(o.for_text, r.for_s)) {
        return "bad --for: " + o.for_text + " (seconds above 0, or with s, m or h)";
    }

    if (cmd == o.settings) {
        r.action = CliAction::kSettings;
    } else if (cmd == o.measure) {
        r.action = CliAction::kMeasure;
        if (r.count == 0) r.count = 1;
    } else if (cmd == o.set_idn) {
        if (r.text.size() > solvanti::sensor::kMaxIdnLength) {
            return "IDN longer than 92 characters: the sensor's command cannot carry it";
        }
        r.action = CliAction::kSetIdn;
    } else if (cmd == o.set_address) {
        // Read as hexadecimal even without a prefix: 100 means 256 here, while modbus-address goes
        // through parse_number and takes 100 as one hundred.
        if (!parse_hex(o.hex_text, 0xFFFFFF, r.number)) {
            return "bad Zeta address: " + o.hex_text + " (hexadecimal, 0 to FFFFFF)";
        }
        r.action = CliAction::kSetAddress;
    } else if (cmd == o.set_family) {
        if (!parse_hex(o.hex_text, 0xFF, r.number)) {
            return "bad family id: " + o.hex_text + " (hexadecimal, 0 to FF)";
        }
        r.action = CliAction::kSetFamily;
    } else if (cmd == o.curve_get) {
        // Worked out first because it decides whether several ports are allowed. Without a FILE,
        // curve-get takes several ports as well.
        r.to_folder = names_a_folder(r.file);
        if (!r.file.empty() && !r.to_folder && r.ports.size() > 1) {
            return "curve-get FILE takes one --port (the file holds one curve), or a folder for "
                   "one file per sensor (curve-get DIR/)";
        }
        r.action = CliAction::kCurveGet;
    } else if (cmd == o.curve_set) {
        r.action = CliAction::kCurveSet;
    } else if (cmd == o.profile_save) {
        r.to_folder = names_a_folder(r.file);
        if (r.ports.size() > 1 && !r.to_folder) {
            return "profile-save takes one --port for a file (it holds one sensor's profile), or "
                   "a folder for one file per sensor (profile-save DIR/)";
        }
        r.action = CliAction::kProfileSave;
    } else if (cmd == o.profile_apply) {
        if (o.keep_address && o.apply_address)
            return "--keep-address and --address exclude each other";
        // One address for twenty sensors is never what a lab wants: on several ports each keeps
        // its own unless --address asks for the profile's.
        r.keep_address = o.keep_address || (r.ports.size() > 1 && !o.apply_address);
        r.with_address = o.apply_address;
        r.action = CliAction::kProfileApply;
    } else if (cmd == o.verify) {
        r.action = CliAction::kVerify;
    } else if (cmd == o.restore) {
        if (r.ports.size() > 1) {
            return "restore takes one --port (a backup holds one sensor's values)";
        }
        r.action = CliAction::kRestore;
    } else if (cmd == o.log) {
        if (auto e = check_log(o, r); !e.empty()) return e;
        // A shorter interval would only be a wish: the rows would follow each other as fast
        // as the sensor answers, not at the interval asked for.
        if (r.every_s < kMinLogInterval_s) {
            return "bad --every: " + o.every_text +
                   " (log reads three values a row, each after a pause of 0.1 s, and a row "
                   "takes about 0.45 s: 0.5 or more)";
        }
        r.action = CliAction::kLog;
    } else if (cmd == o.scan) {
        r.action = CliAction::kScan;
    } else if (cmd == o.to_modbus) {
        r.action = CliAction::kToModbus;
    } else if (cmd == o.to_zeta) {
        r.action = CliAction::kToZeta;
    } else if (cmd == o.modbus_address) {
        if (!parse_number(o.address_text, 1, 247, r.value)) {
            return "bad Modbus address: " + o.address_text + " (1 to 247)";
        }
        r.action = CliAction::kModbusAddress;
    } else if (cmd == o.bus_scan) {
        if (auto e = check_bus_scan(o, r); !e.empty()) return e;
        r.action = CliAction::kBusScan;
    } else if (cmd == o.modbus_commission) {
        if (!parse_number(o.first_text, 1, 247, r.first)) {
            return "bad --first: " + o.first_text + " (a Modbus address, 1 to 247)";
        }
        if (r.ports.size() != 1) {
            return "modbus-commission takes one --port (the sensors are connected to it one at a "
                   "time)";
        }
        r.action = CliAction::kModbusCommission;
    }
    return {};
}

// True for the modbus commands that take their slaves from the port or from --slave. The raw read
// and write forms have the slave as an argument instead, and the rest of the request treats them
// differently for that reason.
bool slave_reading(CliAction a) {
    return a == CliAction::kModbusCounts || a == CliAction::kModbusWater ||
           a == CliAction::kModbusTemperature || a == CliAction::kModbusMeasure;
}

// Slaves, --modbus and --timeout: what each command takes of them.
std::string check_modbus_options(const CliOptions& o, CliRequest& r) {
    std::string list;
    // Several --slave options are joined into one list before it is parsed: 1,2 and 5 become
    // 1,2,5, so parse_slave_list sees them together.
    for (const std::string& text : o.slave_texts) list += (list.empty() ? "" : ",") + text;
    std::string why;
    if (!o.slave_texts.empty() && !parse_slave_list(list, r.slaves, why)) {
        return "bad --slave: " + why;
    }
    const bool readings =
        slave_reading(r.action) || r.action == CliAction::kMeasure || r.action == CliAction::kLog;
    const bool any_at = std::any_of(r.ports.begin(), r.ports.end(),
                                    [](const PortChoice& p) { return !p.slaves.empty(); });
    // A command that is not a reading is refused as soon as slaves are given, and each group is
    // told where its slave comes from. The default branch is for the framed commands, so a new
    // Modbus command needs a case of its own.
    if ((any_at || !r.slaves.empty()) && !readings) {
        switch (r.action) {
            case CliAction::kModbusRead:
            case CliAction::kModbusWrite:
            case CliAction::kModbusWriteMultiple:
                return r.name + " takes its SLAVE as an argument, not PORT@SLAVES or --slave";
            case CliAction::kModbusAddress:
            case CliAction::kModbusCommission:
            case CliAction::kModbusSelectZeta:
            case CliAction::kToModbus:
                return r.name +
                       " is sent to slave 253, which every sensor on the line answers: give the "
                       "port without @SLAVES or --slave";
            case CliAction::kBusScan:
                return "bus-scan takes the slaves it asks with --slaves LIST";
            default:
                return r.name +
                       " speaks the framed protocol: PORT@SLAVES and --slave are for the Modbus "
                       "readings (modbus counts|water|temperature|measure, measure, log)";
        }
    }
    // One port with --slave 1,2 passed check_log as a single port but counts as two sensors here,
    // and a classic file is refused. r.slaves must be filled before this, because slaves_on_port
    // reads it. A port that speaks the framed protocol counts as one sensor.
    if (r.action == CliAction::kLog && !r.out.empty() && !r.to_folder &&
        r.log_format == LogFileFormat::kClassic) {
        std::size_t sensors = 0;
        for (const PortChoice& p : r.ports) {
            sensors += modbus_on_port(r, p) ? slaves_on_port(r, p).size() : 1;
        }
        if (sensors > 1) {
            return "log --out takes one sensor for a file (the classic log file has no port "
                   "column; --format csv has), or a folder for one file per sensor (--out DIR/)";
        }
    }
    // For other commands modbus_on_port gives the same answer with or without the flag, so it is
    // refused here instead of being ignored.
    if (r.modbus && r.action != CliAction::kMeasure && r.action != CliAction::kLog) {
        return "--modbus is for measure and log (the modbus commands speak Modbus anyway)";
    }
    if (!o.timeout_text.empty()) {
        int ms = 0;
        if (!parse_number(o.timeout_text, kMinModbusTimeout_ms, kMaxModbusTimeout_ms, ms)) {
            return "bad --timeout: " + o.timeout_text + " (milliseconds, " +
                   std::to_string(kMinModbusTimeout_ms) + " to " +
                   std::to_string(kMaxModbusTimeout_ms) + ")";
        }
        r.modbus_timeout_s = ms / 1000.0;
        bool modbus = r.action == CliAction::kToModbus || r.action == CliAction::kToZeta;
        // One Modbus port is enough to accept the time-out. In a log on two ports, one with slaves
        // of its own and one without, the first speaks Modbus and the second does not.
        for (const PortChoice& p : r.ports) modbus = modbus || modbus_on_port(r, p);
        switch (r.action) {
            case CliAction::kModbusRead:
            case CliAction::kModbusWrite:
            case CliAction::kModbusWriteMultiple:
            case CliAction::kModbusSelectZeta:
            case CliAction::kModbusAddress:
            case CliAction::kModbusCommission:
                modbus = true;
                break;
            // check_bus_scan has already stored the default or the command's own --timeout. The
            // value of the whole line replaces just the default, so the one typed after bus-scan
            // wins when both are given.
            case CliAction::kBusScan:
                // Before the command as after it: the scan's own time-out.
                if (o.bus_timeout_text.empty()) r.bus_timeout_s = r.modbus_timeout_s;
                modbus = true;
                break;
            default:
                break;
        }
        if (!modbus) {
            return "--timeout is how long a Modbus reply is waited for: " + r.name +
                   " speaks the framed protocol" +
                   (r.action == CliAction::kMeasure || r.action == CliAction::kLog
                        ? std::string(" (PORT@SLAVES, --slave or --modbus make it Modbus)")
                        : std::string());
        }
    }
    return {};
}

// Everything CLI11 does not check: empty when the request is complete.
std::string check_options(const CLI::App& app, const CliOptions& o, CliRequest& r) {
    const CLI::App* cmd = nullptr;
    if (auto e = check_command_and_format(app, o, r, cmd); !e.empty()) return e;
    if ((cmd == o.scan || cmd == o.bus_scan) && o.retry_option->count() > 0) {
        return "--retry is not for " + cmd->get_name() + ", which looks at every port once";
    }
    // scan without --port looks at every port of the computer.
    if (cmd == o.scan && o.port_texts.empty()) {
        // Returns ahead of check_ports, which would refuse the missing --port. r.ports stays
        // empty, and the name is set here because the assignment further down is not reached.
        r.action = CliAction::kScan;
        r.name = "scan";
        return {};
    }
    if (auto e = check_ports(o, r); !e.empty()) return e;
    // Set before the checks that follow, because their refusals quote it. For modbus, parse_modbus
    // then replaces it with the longer form, such as modbus read.
    r.name = cmd->get_name();
    if (auto e =
            cmd == o.zeta || cmd == o.modbus ? check_raw(o, cmd, r) : check_operation(o, cmd, r);
        !e.empty()) {
        return e;
    }
    // measure and log read every port again at each row anyway; the raw forms are one frame
    // as typed; commissioning asks the technician at every step.
    const bool raw = cmd == o.zeta || (cmd == o.modbus && !slave_reading(r.action));
    // This test has to wait until r.action is known: the command is modbus both for modbus counts,
    // which may be retried, and for modbus read, which may not.
    if (o.retry_option->count() > 0 &&
        (raw || cmd == o.measure || cmd == o.log || cmd == o.modbus_commission)) {
        return "--retry is for the commands that run once on each port (measure and log go on "
               "to their next row, the raw forms send one frame as typed)";
    }
    return check_modbus_options(o, r);
}

}  // namespace

bool modbus_on_port(const CliRequest& r, const PortChoice& port) {
    if (slave_reading(r.action)) return true;
    if (r.action != CliAction::kMeasure && r.action != CliAction::kLog) return false;
    // For measure and log the protocol is settled port by port. --slave or --modbus turns all
    // ports to Modbus, while slaves written on one port turn that port alone and leave the others
    // framed.
    return !port.slaves.empty() || !r.slaves.empty() || r.modbus;
}

std::vector<int> slaves_on_port(const CliRequest& r, const PortChoice& port) {
    // The port's own slaves replace the --slave list and are not merged with it: a port with slave
    // 3 under --slave 1,2 gives 3 alone. With neither, slave 1 is asked, as in measure --modbus.
    // Ask modbus_on_port first, since a framed port would get slave 1 here too.
    if (!port.slaves.empty()) return port.slaves;
    if (!r.slaves.empty()) return r.slaves;
    return {1};
}

CliParse parse_cli_args(const std::vector<std::string>& args) {
    CliParse p;
    if (answered_at_once(args, p.request)) {
        p.ok = true;
        return p;
    }
    CLI::App app{"solvanti-cli"};
    // app writes into options and p.request while it parses, and options points back to parsers
    // that app owns. All three must therefore stay in place until check_options has finished.
    CliOptions options;
    declare_options(app, options, p.request);
    // "measure" after "modbus" is its verb, not the command measure, which the parser would
    // take it for (a command's words may name the others' commands).
    std::vector<std::string> words = args;
    // Replaces the first measure found after the first modbus, with other words allowed in
    // between, so modbus --port 3 measure works too. The change is made in a copy, and args stays
    // as typed.
    if (auto m = std::find(words.begin(), words.end(), "modbus"); m != words.end()) {
        auto verb = std::find(m, words.end(), "measure");
        if (verb != words.end()) *verb = kModbusMeasureWord;
    }
    try {
        // This overload of parse expects the words in reverse order and without a program name.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // An error without a text is reported by its CLI11 name, so that a refusal does not reach
        // the user without a reason.
        std::string what = e.what();
        if (what.empty()) what = e.get_name();
        return refuse(what);
    }
    if (auto why = check_options(app, options, p.request); !why.empty()) return refuse(why);
    p.ok = true;
    return p;
}
