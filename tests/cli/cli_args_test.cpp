// The command line of solvanti-cli: the forms it takes and the ones it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli/cli_args.h"
#include "cli/port_choice.h"
#include "support/scratch_dir.h"

namespace {

using Args = std::vector<std::string>;

// Each block parses a fresh argument list, so no field can carry over from an earlier form. ok is
// asserted before the request is read: a refusal ends the test with the parser's own message
// instead of a row of misleading field failures.
TEST(CliArgs, AcceptedForms) {
    {
        // Options may come in any order before the protocol word. The number after --port is a
        // separate argument here, while the next block joins it with an equals sign.
        const CliParse p = parse_cli_args({"--trace", "--port", "3", "zeta", "GetCounts!"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kZeta);
        EXPECT_TRUE(p.request.trace);
        EXPECT_EQ(p.request.port, 3);
        EXPECT_EQ(p.request.command, "GetCounts!");
        EXPECT_FALSE(p.request.no_reply);
    }
    {
        // --no-reply belongs to zeta and stands between it and the command. The empty string after
        // it still counts as an argument; dropping empty arguments would turn this form into "no
        // command", which RefusedForms expects to fail.
        const CliParse p = parse_cli_args({"--port=12", "--trace", "zeta", "--no-reply", ""});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.port, 12);
        EXPECT_TRUE(p.request.no_reply);
        EXPECT_EQ(p.request.command, "");  // the empty command is a command of its own
    }
    {
        // Numbers are taken in decimal or with a 0x prefix, so "0x03" must arrive as register 3.
        const CliParse p = parse_cli_args({"--port", "1", "modbus", "read", "253", "0x03"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kModbusRead);
        EXPECT_FALSE(p.request.trace);
        EXPECT_EQ(p.request.slave, 253);
        EXPECT_EQ(p.request.reg, 3);
    }
    {
        // The ends of the ranges: slave 0 is accepted for a write, and 65535 is the largest
        // register that fits 16 bits.
        const CliParse p = parse_cli_args({"--port", "1", "modbus", "write", "0", "65535", "5"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kModbusWrite);
        EXPECT_EQ(p.request.slave, 0);
        EXPECT_EQ(p.request.reg, 65535);
        EXPECT_EQ(p.request.value, 5);
    }
    {
        // Hexadecimal and decimal may be mixed in one list. 21569 is 0x5441 (0x54 * 256 + 0x41 =
        // 21504 + 65), which is why the expected vector shows it in hexadecimal.
        const CliParse p = parse_cli_args(
            {"--port", "2", "modbus", "write-multiple", "253", "5", "0x5A45", "21569"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kModbusWriteMultiple);
        EXPECT_EQ(p.request.values, (std::vector<std::uint16_t>{0x5A45, 0x5441}));
    }
    EXPECT_EQ(parse_cli_args({"--port", "2", "modbus", "select-zeta"}).request.action,
              CliAction::kModbusSelectZeta);
    // Help needs neither a port nor a command. The third form names a port but no command, which
    // is refused without --help, so the parser must let help win over what else is lacking.
    for (const Args& help : {Args{"--help"}, Args{"-h"}, Args{"--port", "x", "--help"}}) {
        const CliParse p = parse_cli_args(help);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.request.action, CliAction::kHelp);
    }
}

TEST(CliArgs, RefusedForms) {
    // Rows are argument lists without the program name, already split, which is how " 3" reaches
    // the number parser with its space. Some sit one step past a limit: register 65536 is one more
    // than the 65535 that AcceptedForms takes.
    const std::vector<Args> bad = {
        {},
        {"zeta", "GetCounts!"},        // no port
        {"--port"},                    // port without number
        {"--port", "0", "zeta", "X"},  // COM numbers start at 1
        {"--port", "-3", "zeta", "X"},
        {"--port", "3x", "zeta", "X"},
        {"--port", "99999999999999999999", "zeta", "X"},
        {"--port", "3"},  // no protocol
        {"--port", "3", "--verbose", "zeta", "X"},
        {"--port", "3", "zeta"},  // no command
        {"--port", "3", "zeta", "A", "B"},
        {"--port", "3", "zeta", std::string(500, 'x')},  // longer than a frame carries
        {"--port", "3", "rtu", "read", "1", "3"},
        {"--port", "3", "modbus"},
        // log's file format and broker
        {"--port", "3", "log", "--every", "1", "--format", "csv"},  // a format without a file
        {"--port", "3", "log", "--every", "1", "--out", "f", "--format", "xlsx"},
        {"--port", "3,4", "log", "--every", "1", "--out", "f"},  // classic: one port
        {"--port", "3", "log", "--every", "1", "--mqtt", "mqtt://h/p", "--mqtt-password", "pw"},
        {"--port", "3", "log", "--every", "1", "--mqtt-ca", "ca.pem"},  // no --mqtt
        {"--port", "3", "modbus", "erase", "1", "3"},
        {"--port", "3", "modbus", "read", "1"},
        {"--port", "3", "modbus", "read", "256", "3"},  // slave addresses are 8 bits
        {"--port", "3", "modbus", "read", "1", "65536"},
        {"--port", "3", "modbus", "read", "1", " 3"},
        {"--port", "3", "modbus", "read", "1", "-1"},
        {"--port", "3", "modbus", "read", "1", "0x"},
        {"--port", "3", "modbus", "write", "1", "4"},
        {"--port", "3", "modbus", "write", "1", "4", "70000"},
        {"--port", "3", "modbus", "write-multiple", "253", "5"},
        {"--port", "3", "modbus", "write-multiple", "253", "5", "1", "x"},
        {"--port", "3", "modbus", "select-zeta", "253"},
    };
    for (const Args& args : bad) {
        // Brackets make empty arguments and stray spaces visible in a failure message, and the cut
        // at 20 characters keeps the 500-character command from flooding it. The empty argument
        // list shows as nothing at all.
        std::string shown;
        for (const auto& a : args) shown += "[" + a.substr(0, 20) + "]";
        const CliParse p = parse_cli_args(args);
        EXPECT_FALSE(p.ok) << shown;
        // A refusal must also say why; ok being false with an empty error would leave the user
        // without a reason.
        EXPECT_FALSE(p.error.empty()) << shown;
    }
    // Six words come first, then the register values. With 124 values the write is refused; taking
    // one away leaves 123, the most registers one Modbus write-multiple request can carry, and the
    // same line must pass. Testing both sides pins the limit exactly.
    Args too_many{"--port", "3", "modbus", "write-multiple", "1", "0"};
    too_many.insert(too_many.end(), 124, "7");
    EXPECT_FALSE(parse_cli_args(too_many).ok);
    too_many.pop_back();
    EXPECT_TRUE(parse_cli_args(too_many).ok);
}

TEST(CliArgs, PortsInTheOrderGiven) {
    // Comma lists and repeated --port options add to one list, and an option after the command
    // word counts too. The order of that list is the order of the text, whichever way each port
    // was given.
    const CliParse p = parse_cli_args(
        {"--port", "COM5,/dev/ttyUSB0", "settings", "--port", "A10K3X7Q", "--port=usb:0042"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.action, CliAction::kSettings);
    // This must be an assertion that stops the test, because the lines below index up to ports[3].
    ASSERT_EQ(p.request.ports.size(), 4U);
    EXPECT_EQ(p.request.ports[0].kind, PortChoice::Kind::kNumber);
    EXPECT_EQ(p.request.ports[0].number, 5);
    EXPECT_EQ(p.request.ports[1].kind, PortChoice::Kind::kPath);
    EXPECT_EQ(p.request.ports[1].path, "/dev/ttyUSB0");
    EXPECT_EQ(p.request.ports[2].kind, PortChoice::Kind::kUsbSerial);
    EXPECT_EQ(p.request.ports[2].path, "A10K3X7Q");
    // The usb: prefix is not part of the stored text. It is what keeps an all-digit serial number
    // from being read as a COM number: a bare "0005" means COM 5 in WindowsPortNames.
    EXPECT_EQ(p.request.ports[3].path, "0042");
}

// What one --port text becomes: the COM numbers or device paths of the run, in order, or the
// refusal a user reads.
struct PortCase {
    // Handed over as the single argument after --port, so splitting at commas and expanding ranges
    // are left to the parser.
    std::string text;
    std::vector<std::string> ports;  // "#5" for COM 5, else the device path
    // Empty means the text must be accepted and ports is compared; otherwise ports is not looked
    // at.
    std::string refusal;             // when refused: the start of the message
};

// Flattens the parsed ports into strings that a table can hold. A device path and a USB serial
// number both come out as their bare text, so a case built on this cannot tell those two kinds
// apart; PortsInTheOrderGiven checks kind directly.
std::vector<std::string> ports_of(const CliRequest& r) {
    std::vector<std::string> out;
    for (const PortChoice& c : r.ports) {
        out.push_back(c.kind == PortChoice::Kind::kNumber ? "#" + std::to_string(c.number)
                                                          : c.path);
    }
    return out;
}

// ASSERT_TRUE returns from this function only. After an accepted form is wrongly refused, the
// remaining cases of that call are skipped, but the calling test goes on with whatever follows.
void check_port_cases(const std::vector<PortCase>& cases) {
    for (const PortCase& c : cases) {
        const CliParse p = parse_cli_args({"--port", c.text, "settings"});
        if (c.refusal.empty()) {
            ASSERT_TRUE(p.ok) << c.text << ": " << p.error;
            EXPECT_EQ(ports_of(p.request), c.ports) << c.text;
        } else {
            EXPECT_FALSE(p.ok) << c.text;
            // Only the start of the message is compared, so a case may stop early: "bad port
            // number: COM10000" leaves the hint about the valid range unchecked.
            EXPECT_TRUE(p.error.starts_with(c.refusal)) << c.text << ": " << p.error;
        }
    }
}

// COM in any letter case followed by digits alone is a number, and the limit is on its value, not
// its length: COM09999 is 9999 and passes, COM10000 does not. When the digits are missing or
// something follows them, the text is kept as it stands instead of being refused.
TEST(CliArgs, WindowsPortNames) {
    check_port_cases({
        {"COM5", {"#5"}, ""},
        {"com5", {"#5"}, ""},
        {"Com5", {"#5"}, ""},
        {"COM05", {"#5"}, ""},
        {"0005", {"#5"}, ""},
#ifdef _WIN32
        {"\\\\.\\COM5", {"\\\\.\\COM5"}, ""},  // the device itself
#else
        {"\\\\.\\COM5", {"#5"}, ""},  // COM 5 of the tool's numbering
        {"\\\\.\\com12", {"#12"}, ""},
        {"\\\\.\\COM0", {}, "bad port number: \\\\.\\COM0 (COM numbers are 1 to 9999)"},
#endif
        {"COM0", {}, "bad port number: COM0 (COM numbers are 1 to 9999)"},
        {"COM00000", {}, "bad port number: COM00000"},
        {"COM10000", {}, "bad port number: COM10000"},
        {"COM09999", {"#9999"}, ""},
        {"COM", {"COM"}, ""},  // an adapter's USB serial number, as before
        {"COM5x", {"COM5x"}, ""},
    });
}

TEST(CliArgs, PortRangesAndLists) {
    // Both ends of a range are included, so 1-257 is 257 - 1 + 1 = 257 ports. Repeats are looked
    // for after expansion: "1-3,2" fails although no entry is written twice. Empty entries are
    // counted from 1, which makes the gap in "1-3,,5" entry 2.
    check_port_cases({
        {"1-4", {"#1", "#2", "#3", "#4"}, ""},
        {"3,5-7", {"#3", "#5", "#6", "#7"}, ""},
        {"COM8-COM9", {"#8", "#9"}, ""},
        {"com8-10", {"#8", "#9", "#10"}, ""},
        {"7-7", {"#7"}, ""},
        {"20-1", {}, "bad port range 20-1: it runs backwards (write 1-20)"},
        {"1-257", {}, "bad port range 1-257: 257 ports, more than the 256 one range may hold"},
        {"0-5", {}, "bad port range 0-5: COM numbers are 1 to 9999"},
        {"5-10000", {}, "bad port range 5-10000: COM numbers are 1 to 9999"},
        {"1-3,2", {}, "port 2 is given twice"},
        {"1-", {}, "bad port: 1-"},
        {"-3", {}, "bad port: -3"},
        {"1-2-3", {}, "bad port: 1-2-3"},
        {",,,,", {}, "bad --port \",,,,\": entry 1 is empty"},
        {"1-3,,5", {}, "bad --port \"1-3,,5\": entry 2 is empty"},
    });
    // The widest range taken.
    const CliParse wide = parse_cli_args({"--port", "9744-9999", "settings"});
    // 9999 - 9744 + 1 = 256, so this range meets the size limit and the highest COM number at
    // once.
    ASSERT_TRUE(wide.ok) << wide.error;
    EXPECT_EQ(wide.request.ports.size(), 256U);
}

// Slaves after @ and --slave: which sensors a Modbus command reads, port by port ("#5@3,7"
// for slaves 3 and 7 of COM 5), or the refusal.
struct SlaveCase {
    // The whole command line, not just the port text, because --slave may stand before or after
    // the command word.
    Args args;
    // A port listed without @ is expected to be read over the framed protocol, not Modbus.
    std::vector<std::string> sensors;
    std::string refusal;  // when refused: the start of the message
};

TEST(CliArgs, SlavesWhereverAPortIsNamed) {
    // A slave list after @ belongs to each port its entry expands to, so "1-2@9" gives slave 9 on
    // both ports. A comma after @ is ambiguous, and the next piece decides: "6" continues the
    // slaves, "COM6" starts a new port.
    const std::vector<SlaveCase> cases = {
        {{"--port", "COM3@11", "modbus", "counts"}, {"#3@11"}, ""},
        {{"--port", "/dev/ttyUSB0@3,7,11", "modbus", "measure"}, {"/dev/ttyUSB0@3,7,11"}, ""},
        // After the slaves, a port that is no bare number starts the next entry.
        {{"--port", "/dev/ttyUSB0@3,7,COM4@1-3", "modbus", "water"},
         {"/dev/ttyUSB0@3,7", "#4@1,2,3"},
         ""},
        {{"--port", "1-2@9", "modbus", "measure"}, {"#1@9", "#2@9"}, ""},
        {{"--port", "5", "--slave", "3", "--slave", "7,9-10", "modbus", "temperature"},
         {"#5@3,7,9,10"},
         ""},
        // --slave is for the ports without @; without either, slave 1.
        {{"--port", "5@2,COM6", "--slave", "4", "modbus", "counts"}, {"#5@2", "#6@4"}, ""},
        // A bare number after @ is one more slave, not a port.
        {{"--port", "5@2,6", "modbus", "counts"}, {"#5@2,6"}, ""},
        {{"--port", "5", "modbus", "counts", "--slave", "17"}, {"#5@17"}, ""},
        {{"--port", "5", "modbus", "counts"}, {"#5@1"}, ""},
        // measure and log read Modbus sensors where slaves are named, or with --modbus.
        {{"--port", "5@3", "--port", "6", "measure"}, {"#5@3", "#6"}, ""},
        {{"--port", "5", "--modbus", "log", "--every", "1"}, {"#5@1"}, ""},
        {{"--port", "5@", "modbus", "counts"}, {}, "bad port 5@: no slave address after @"},
        {{"--port", "5@0", "modbus", "counts"}, {}, "bad slave list \"0\": slave addresses are 1"},
        {{"--port", "5@256", "modbus", "counts"}, {}, "bad slave list \"256\""},
        {{"--port", "5@3,3", "modbus", "counts"}, {}, "slave 3 is given twice in \"3,3\""},
        {{"--port", "5@9-3", "modbus", "counts"}, {}, "bad slave range 9-3: it runs backwards"},
        {{"--port", "5@x", "modbus", "counts"}, {}, "bad slave list \"x\": \"x\" is no slave"},
        {{"--port", "@7", "modbus", "counts"}, {}, "bad port: "},
        {{"--port", "5@3", "--port", "5@7", "modbus", "counts"}, {}, "port 5 is given twice"},
        {{"--port", "5", "--slave", "3", "--slave", "3", "modbus", "counts"}, {}, "bad --slave"},
        {{"--port", "5@3", "settings"}, {}, "settings speaks the framed protocol: PORT@SLAVES"},
        {{"--port", "5", "--slave", "3", "curve-get"}, {}, "curve-get speaks the framed"},
        {{"--port", "5@3", "modbus-address", "9"}, {}, "modbus-address is sent to slave 253"},
        {{"--port", "5@3", "modbus", "read", "3", "0"}, {}, "modbus read takes its SLAVE as an"},
        {{"--port", "5", "--modbus", "settings"}, {}, "--modbus is for measure and log"},
        // The classic log file has no column that tells sensors apart.
        {{"--port", "5@3,7", "log", "--every", "1", "--out", "f"}, {}, "log --out takes one"},
    };
    for (const SlaveCase& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        const CliParse p = parse_cli_args(c.args);
        if (!c.refusal.empty()) {
            EXPECT_FALSE(p.ok) << shown;
            EXPECT_TRUE(p.error.starts_with(c.refusal)) << shown << ": " << p.error;
            continue;
        }
        ASSERT_TRUE(p.ok) << shown << ": " << p.error;
        // Rebuilds the table's notation from the parsed request, asking the same two helpers for
        // each port which protocol it speaks and which slaves are read there.
        std::vector<std::string> sensors;
        for (const PortChoice& port : p.request.ports) {
            std::string name = port.kind == PortChoice::Kind::kNumber
                                   ? "#" + std::to_string(port.number)
                                   : port.path;
            // The answer can differ between ports of one run: with "5@3" and "6" under measure,
            // port 5 gets a slave list and port 6 stays a bare "#6".
            if (modbus_on_port(p.request, port)) {
                std::string list;
                for (int s : slaves_on_port(p.request, port)) {
                    // The first slave brings the @ and later ones a comma: slaves 3 and 7 build
                    // "@3", then "@3,7", which makes "#5@3,7" for COM 5.
                    list += (list.empty() ? "@" : ",") + std::to_string(s);
                }
                name += list;
            }
            sensors.push_back(name);
        }
        EXPECT_EQ(sensors, c.sensors) << shown;
    }
}

TEST(CliArgs, ModbusTimeout) {
    // The option is given in milliseconds and stored in seconds, so 150 becomes 0.15.
    CliParse p = parse_cli_args({"--port", "5@3", "--timeout", "150", "modbus", "measure"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_DOUBLE_EQ(p.request.modbus_timeout_s, 0.15);
    // Without the option a Modbus reply is waited for 2 seconds; bus-scan has its own, shorter
    // default.
    EXPECT_DOUBLE_EQ(parse_cli_args({"--port", "5", "modbus", "counts"}).request.modbus_timeout_s,
                     2.0);
    // 10 and 60000 are the two ends of the accepted range, matched by 9 and 60001 in the refused
    // list below. The rows share one layout, so ok[3] is the time-out and ok[4] the command in the
    // failure message.
    for (const Args& ok : {Args{"--port", "5", "--timeout", "10", "modbus-address", "9"},
                           Args{"--port", "5", "--timeout", "60000", "to-modbus"},
                           Args{"--port", "5", "--timeout", "500", "modbus", "read", "1", "3"},
                           Args{"--port", "5@2", "--timeout", "500", "log", "--every", "1"}}) {
        EXPECT_TRUE(parse_cli_args(ok).ok) << ok[3] << " " << ok[4];
    }
    // Only whole milliseconds are taken. The option is also refused where no Modbus reply would be
    // awaited: measure on a plain port 5 fails, while log on "5@2" above passes because the slave
    // makes it a Modbus run.
    for (const auto& [args, refusal] : std::vector<std::pair<Args, std::string>>{
             {{"--port", "5", "--timeout", "9", "modbus", "counts"}, "bad --timeout: 9"},
             {{"--port", "5", "--timeout", "60001", "modbus", "counts"}, "bad --timeout: 60001"},
             {{"--port", "5", "--timeout", "1.5", "modbus", "counts"}, "bad --timeout: 1.5"},
             {{"--port", "5", "--timeout", "100", "settings"},
              "--timeout is how long a Modbus reply is waited for: settings speaks the framed"},
             {{"--port", "5", "--timeout", "100", "measure"}, "--timeout is how long"},
         }) {
        p = parse_cli_args(args);
        EXPECT_FALSE(p.ok) << refusal;
        EXPECT_TRUE(p.error.starts_with(refusal)) << p.error;
    }
}

TEST(CliArgs, PortPatternsAndAll) {
    testsupport::ScratchDir dir("solvanti-cli-glob");
    const std::string d = dir.string();
    for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyUSB0", "ttyACM0", ".ttyUSB9", "x[1]"}) {
        // The temporary stream creates an empty file and closes it at once. A plain file is
        // enough, since the patterns go by the names found in the folder.
        std::ofstream(d + "/" + name) << "";
    }
    std::filesystem::create_directory(d + "/ttyUSB7");  // a folder is no port
    check_port_cases({
        // Number order, not text order: 2 before 10.
        {d + "/ttyUSB*", {d + "/ttyUSB0", d + "/ttyUSB2", d + "/ttyUSB10"}, ""},
        {d + "/tty???0", {d + "/ttyACM0", d + "/ttyUSB0"}, ""},
        {d + "/ttyUSB[0-2]", {d + "/ttyUSB0", d + "/ttyUSB2"}, ""},
        {d + "/ttyUSB[!0]*", {d + "/ttyUSB2", d + "/ttyUSB10"}, ""},
        {d + "/.tty*", {d + "/.ttyUSB9"}, ""},
        {d + "/x[1]", {}, "no port matches"},  // [1] is a set: it matches "x1", not "x[1]"
        {d + "/ttyS*", {}, "no port matches " + d + "/ttyS* (looked in " + d + ")"},
        {d + "/none/tty*", {}, "no port matches " + d + "/none/tty*"},
        {d + "/t*/ttyUSB0", {}, "bad port pattern " + d + "/t*/ttyUSB0: *, ? and [ ] may"},
        {d + "/ttyUSB0," + d + "/ttyUSB*", {}, "port " + d + "/ttyUSB0 is given twice"},
    });

    // all: every port of the port list, the numbers the environment names among them.
    setenv("SOLVANTI_COM9001", "/dev/null", 1);
    setenv("SOLVANTI_COM9002", "/dev/null", 1);
    const CliParse all = parse_cli_args({"--port", "all", "scan"});
    // The variables are needed only while "all" is parsed. They are removed before the first
    // assertion, because a failing ASSERT leaves the test at once and would otherwise leave them
    // set for later tests in this process.
    unsetenv("SOLVANTI_COM9001");
    unsetenv("SOLVANTI_COM9002");
    ASSERT_TRUE(all.ok) << all.error;
    const std::vector<std::string> ports = ports_of(all.request);
    // The machine running the test may have ports of its own, so the total is not fixed. At least
    // two entries are needed before end() - 2 below is a valid iterator.
    ASSERT_GE(ports.size(), 2U);
    // Only the tail is compared, with the two numbers set above expected in ascending order after
    // whatever else was found.
    EXPECT_EQ(std::vector<std::string>(ports.end() - 2, ports.end()),
              (std::vector<std::string>{"#9001", "#9002"}));
}

// Tries the matcher on plain strings, without files or the parser, for the corners a folder
// listing would hardly show.
TEST(CliArgs, PortPatternMatcher) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    // The match covers the whole name, so "tty*0" rejects "ttyUSB01". A star may take nothing, but
    // a question mark needs exactly one character. A ']' directly after '[' is a member of the
    // set, not its end. Letter case counts here, unlike in COM names given without a pattern.
    for (const Case& c : std::vector<Case>{
             {"*", "", true},
             {"*", "ttyUSB0", true},
             {"tty*0", "ttyUSB0", true},
             {"tty*0", "ttyUSB01", false},
             {"*USB*", "ttyUSB3", true},
             {"a*b*c", "aXbYbZc", true},
             {"a*b*c", "aXbYbZ", false},
             {"?", "", false},
             {"COM?", "COM5", true},
             {"COM?", "COM12", false},
             {"[a-c]x", "bx", true},
             {"[a-c]x", "dx", false},
             {"[!a-c]x", "dx", true},
             {"[]]", "]", true},
             {"x[", "x[", true},  // no closing ']': a plain '['
             {"com*", "COM5", false},
         }) {
        EXPECT_EQ(port_pattern_matches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    }
}

TEST(CliArgs, DurationsAndRepeats) {
    // A duration without a unit is in seconds, and fractions are allowed; m multiplies by 60 and h
    // by 3600. So "1.5" stays 1.5, "2m" is 120 and the "1h" further down is 3600.
    CliParse p = parse_cli_args(
        {"--port", "1", "--csv", "log", "--every", "1.5", "--for", "2m", "--out", "f.csv"});
    ASSERT_TRUE(p.ok) << p.error;
    // --csv sets the format of the printed output. The log file's format is a separate field,
    // log_format, set by --format, as the next parse shows.
    EXPECT_EQ(p.request.format, OutputFormat::kCsv);
    EXPECT_DOUBLE_EQ(p.request.every_s, 1.5);
    EXPECT_DOUBLE_EQ(p.request.for_s, 120.0);
    EXPECT_EQ(p.request.count, 0);  // until the time is up
    EXPECT_EQ(p.request.out, "f.csv");
    // A CSV log file names each row's port: several ports may share it.
    p = parse_cli_args({"--port", "1,2", "log", "--every", "1", "--out", "f.csv", "--format", "csv",
                        "--mqtt", "mqtts://lab/b1", "--mqtt-ca", "ca.pem"});
    ASSERT_TRUE(p.ok) << p.error;
    // The format is what lets two ports share one file here: RefusedForms has the same kind of
    // command with ports 3,4 and no --format, and it must fail.
    EXPECT_EQ(p.request.log_format, LogFileFormat::kCsv);
    EXPECT_EQ(p.request.mqtt_url, "mqtts://lab/b1");
    EXPECT_EQ(p.request.mqtt_ca_file, "ca.pem");
    p = parse_cli_args({"--port", "1", "measure", "--count", "3", "--every", "1h"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.count, 3);
    EXPECT_DOUBLE_EQ(p.request.every_s, 3600.0);
    p = parse_cli_args({"--port", "1", "set-address", "0xFFFFFF"});
    ASSERT_TRUE(p.ok) << p.error;
    // 0xFFFFFF needs 24 bits, so this number must not go through the 16-bit limit that applies to
    // Modbus registers and values.
    EXPECT_EQ(p.request.number, 0xFFFFFF);
    // Like help, --version is complete without a port.
    EXPECT_EQ(parse_cli_args({"--version"}).request.action, CliAction::kVersion);
}

// bus-scan's slaves and time-out: the defaults scan a whole bus briskly; only addresses a
// sensor can have are asked.
TEST(CliArgs, BusScanSlavesAndTimeout) {
    const CliParse all = parse_cli_args({"--port", "3", "bus-scan"});
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(all.request.action, CliAction::kBusScan);
    // Addresses 1 to 247 are the ones Modbus gives to single devices. The size, first and last
    // entry are checked instead of all 247 values.
    ASSERT_EQ(all.request.bus_slaves.size(), 247U);
    EXPECT_EQ(all.request.bus_slaves.front(), 1);
    EXPECT_EQ(all.request.bus_slaves.back(), 247);
    // At 0.05 seconds for each address, a bus where nobody answers costs about 247 * 0.05 = 12.35
    // seconds of waiting; with the 2 seconds of the other Modbus commands it would be 494.
    EXPECT_DOUBLE_EQ(all.request.bus_timeout_s, 0.05);

    // Ranges expand in place and nothing is sorted: "11,3,5-7" is asked as 11, 3, 5, 6, 7.
    const CliParse some = parse_cli_args(
        {"--port", "3,4", "--json", "bus-scan", "--slaves", "11,3,5-7", "--timeout", "200"});
    ASSERT_TRUE(some.ok) << some.error;
    EXPECT_EQ(some.request.bus_slaves, (std::vector<int>{11, 3, 5, 6, 7})) << "in the order given";
    EXPECT_DOUBLE_EQ(some.request.bus_timeout_s, 0.2);
    EXPECT_EQ(some.request.ports.size(), 2U);

    // The limit is narrower than for a raw modbus read, which accepts slave 253. A range is
    // checked address by address, so 240-250 is refused for 248, its first address above 247.
    // Slaves come from --slaves alone; the @ form on the port is turned down.
    const std::vector<std::pair<Args, std::string>> refused = {
        {{"--port", "3", "bus-scan", "--slaves", "0-5"}, "bad --slaves: bad slave list"},
        {{"--port", "3", "bus-scan", "--slaves", "253"}, "bad --slaves: slave 253 is no sensor's"},
        {{"--port", "3", "bus-scan", "--slaves", "240-250"}, "bad --slaves: slave 248 is no"},
        {{"--port", "3", "bus-scan", "--slaves", "9-4"}, "bad --slaves: bad slave range 9-4"},
        {{"--port", "3", "bus-scan", "--slaves", "3,,4"}, "bad --slaves: bad slave list"},
        {{"--port", "3", "bus-scan", "--slaves", "3,1-5"}, "bad --slaves: slave 3 is given twice"},
        {{"--port", "3@7", "bus-scan"}, "bus-scan takes the slaves it asks with --slaves"},
        {{"--port", "3", "bus-scan", "--timeout", "5"}, "bad --timeout: 5"},
        {{"--port", "3", "bus-scan", "--timeout", "1.5"}, "bad --timeout: 1.5"},
        {{"bus-scan"}, "no --port given"},
    };
    for (const auto& [args, refusal] : refused) {
        const CliParse p = parse_cli_args(args);
        // The last argument is enough to find the row, as it is the rejected value in most of
        // them.
        EXPECT_FALSE(p.ok) << args.back();
        EXPECT_TRUE(p.error.starts_with(refusal)) << args.back() << ": " << p.error;
    }
}

}  // namespace
