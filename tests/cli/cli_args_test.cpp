// The command line of solvanti-cli: the forms it takes and the ones it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_args.h"

namespace {

using Args = std::vector<std::string>;

TEST(CliArgs, AcceptedForms) {
    {
        const CliParse p = parse_cli_args({"--trace", "--port", "3", "zeta", "GetCounts!"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kZeta);
        EXPECT_TRUE(p.request.trace);
        EXPECT_EQ(p.request.port, 3);
        EXPECT_EQ(p.request.command, "GetCounts!");
        EXPECT_FALSE(p.request.no_reply);
    }
    {
        const CliParse p = parse_cli_args({"--port=12", "--trace", "zeta", "--no-reply", ""});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.port, 12);
        EXPECT_TRUE(p.request.no_reply);
        EXPECT_EQ(p.request.command, "");  // the empty command is a command of its own
    }
    {
        const CliParse p = parse_cli_args({"--port", "1", "modbus", "read", "253", "0x03"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kModbusRead);
        EXPECT_FALSE(p.request.trace);
        EXPECT_EQ(p.request.slave, 253);
        EXPECT_EQ(p.request.reg, 3);
    }
    {
        const CliParse p = parse_cli_args({"--port", "1", "modbus", "write", "0", "65535", "5"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kModbusWrite);
        EXPECT_EQ(p.request.slave, 0);
        EXPECT_EQ(p.request.reg, 65535);
        EXPECT_EQ(p.request.value, 5);
    }
    {
        const CliParse p = parse_cli_args(
            {"--port", "2", "modbus", "write-multiple", "253", "5", "0x5A45", "21569"});
        ASSERT_TRUE(p.ok) << p.error;
        EXPECT_EQ(p.request.action, CliAction::kModbusWriteMultiple);
        EXPECT_EQ(p.request.values, (std::vector<std::uint16_t>{0x5A45, 0x5441}));
    }
    EXPECT_EQ(parse_cli_args({"--port", "2", "modbus", "select-zeta"}).request.action,
              CliAction::kModbusSelectZeta);
    for (const Args& help : {Args{"--help"}, Args{"-h"}, Args{"--port", "x", "--help"}}) {
        const CliParse p = parse_cli_args(help);
        EXPECT_TRUE(p.ok);
        EXPECT_EQ(p.request.action, CliAction::kHelp);
    }
}

TEST(CliArgs, RefusedForms) {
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
        std::string shown;
        for (const auto& a : args) shown += "[" + a.substr(0, 20) + "]";
        const CliParse p = parse_cli_args(args);
        EXPECT_FALSE(p.ok) << shown;
        EXPECT_FALSE(p.error.empty()) << shown;
    }
    Args too_many{"--port", "3", "modbus", "write-multiple", "1", "0"};
    too_many.insert(too_many.end(), 124, "7");
    EXPECT_FALSE(parse_cli_args(too_many).ok);
    too_many.pop_back();
    EXPECT_TRUE(parse_cli_args(too_many).ok);
}

TEST(CliArgs, PortsInTheOrderGiven) {
    const CliParse p = parse_cli_args(
        {"--port", "COM5,/dev/ttyUSB0", "settings", "--port", "A10K3X7Q", "--port=usb:0042"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.action, CliAction::kSettings);
    ASSERT_EQ(p.request.ports.size(), 4U);
    EXPECT_EQ(p.request.ports[0].kind, PortChoice::Kind::kNumber);
    EXPECT_EQ(p.request.ports[0].number, 5);
    EXPECT_EQ(p.request.ports[1].kind, PortChoice::Kind::kPath);
    EXPECT_EQ(p.request.ports[1].path, "/dev/ttyUSB0");
    EXPECT_EQ(p.request.ports[2].kind, PortChoice::Kind::kUsbSerial);
    EXPECT_EQ(p.request.ports[2].path, "A10K3X7Q");
    EXPECT_EQ(p.request.ports[3].path, "0042");
}

TEST(CliArgs, DurationsAndRepeats) {
    CliParse p = parse_cli_args(
        {"--port", "1", "--csv", "log", "--every", "1.5", "--for", "2m", "--out", "f.csv"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.format, OutputFormat::kCsv);
    EXPECT_DOUBLE_EQ(p.request.every_s, 1.5);
    EXPECT_DOUBLE_EQ(p.request.for_s, 120.0);
    EXPECT_EQ(p.request.count, 0);  // until the time is up
    EXPECT_EQ(p.request.out, "f.csv");
    // A CSV log file names each row's port: several ports may share it.
    p = parse_cli_args({"--port", "1,2", "log", "--every", "1", "--out", "f.csv", "--format", "csv",
                        "--mqtt", "mqtts://lab/b1", "--mqtt-ca", "ca.pem"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.log_format, LogFileFormat::kCsv);
    EXPECT_EQ(p.request.mqtt_url, "mqtts://lab/b1");
    EXPECT_EQ(p.request.mqtt_ca_file, "ca.pem");
    p = parse_cli_args({"--port", "1", "measure", "--count", "3", "--every", "1h"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.count, 3);
    EXPECT_DOUBLE_EQ(p.request.every_s, 3600.0);
    p = parse_cli_args({"--port", "1", "set-address", "0xFFFFFF"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.request.number, 0xFFFFFF);
    EXPECT_EQ(parse_cli_args({"--version"}).request.action, CliAction::kVersion);
}

}  // namespace
