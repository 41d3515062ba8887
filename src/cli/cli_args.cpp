#include "cli/cli_args.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "link/zeta_frame.h"

const char* cli_usage() {
    return "usage: solvanti-cli [--trace] --port N zeta [--no-reply] COMMAND\n"
           "       solvanti-cli [--trace] --port N modbus read SLAVE REGISTER\n"
           "       solvanti-cli [--trace] --port N modbus write SLAVE REGISTER VALUE\n"
           "       solvanti-cli [--trace] --port N modbus write-multiple SLAVE REGISTER VALUE...\n"
           "       solvanti-cli [--trace] --port N modbus select-zeta\n"
           "       solvanti-cli --help\n";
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

CliParse refuse(std::string why) {
    CliParse p;
    p.error = std::move(why);
    return p;
}

}  // namespace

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
    std::size_t i = 0;
    bool have_port = false;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--trace") {
            r.trace = true;
        } else if (a == "--port" || a.rfind("--port=", 0) == 0) {
            std::string n;
            if (a == "--port") {
                if (++i == args.size()) return refuse("--port needs a number");
                n = args[i];
            } else {
                n = a.substr(7);
            }
            if (!parse_number(n, 1, 9999, r.port)) return refuse("bad port number: " + n);
            have_port = true;
        } else if (!a.empty() && a[0] == '-') {
            return refuse("unknown option: " + a);
        } else {
            break;
        }
    }
    if (i == args.size()) return refuse("no protocol given (zeta or modbus)");
    if (!have_port) return refuse("no --port given");

    const std::string& protocol = args[i++];
    const std::size_t rest = args.size() - i;
    if (protocol == "zeta") {
        if (rest >= 1 && args[i] == "--no-reply") {
            r.no_reply = true;
            ++i;
        }
        if (args.size() - i != 1) return refuse("zeta takes one COMMAND");
        r.command = args[i];
        if (r.command.size() > kZetaMaxCommandLength) {
            return refuse("command longer than 499 characters");
        }
        r.action = CliAction::kZeta;
        p.ok = true;
        return p;
    }
    if (protocol != "modbus") return refuse("unknown protocol: " + protocol);
    if (rest == 0) return refuse("modbus needs read, write, write-multiple or select-zeta");

    const std::string& verb = args[i++];
    const std::size_t n = args.size() - i;
    auto slave_and_register = [&]() {
        if (!parse_number(args[i], 0, 255, r.slave)) return std::string("bad slave: " + args[i]);
        if (!parse_number(args[i + 1], 0, 65535, r.reg)) {
            return std::string("bad register: " + args[i + 1]);
        }
        return std::string();
    };
    if (verb == "read") {
        if (n != 2) return refuse("modbus read takes SLAVE REGISTER");
        if (auto e = slave_and_register(); !e.empty()) return refuse(e);
        r.action = CliAction::kModbusRead;
    } else if (verb == "write") {
        if (n != 3) return refuse("modbus write takes SLAVE REGISTER VALUE");
        if (auto e = slave_and_register(); !e.empty()) return refuse(e);
        if (!parse_number(args[i + 2], 0, 65535, r.value)) {
            return refuse("bad value: " + args[i + 2]);
        }
        r.action = CliAction::kModbusWrite;
    } else if (verb == "write-multiple") {
        if (n < 3) return refuse("modbus write-multiple takes SLAVE REGISTER VALUE...");
        if (n - 2 > 123) return refuse("modbus write-multiple takes at most 123 values");
        if (auto e = slave_and_register(); !e.empty()) return refuse(e);
        for (std::size_t k = i + 2; k < args.size(); ++k) {
            int v = 0;
            if (!parse_number(args[k], 0, 65535, v)) return refuse("bad value: " + args[k]);
            r.values.push_back(static_cast<std::uint16_t>(v));
        }
        r.action = CliAction::kModbusWriteMultiple;
    } else if (verb == "select-zeta") {
        if (n != 0) return refuse("modbus select-zeta takes no arguments");
        r.action = CliAction::kModbusSelectZeta;
    } else {
        return refuse("unknown modbus action: " + verb);
    }
    p.ok = true;
    return p;
}
