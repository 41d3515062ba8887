#pragma once
// The command line of solvanti-cli, parsed into a request without touching any port.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_result.h"
#include "cli/port_choice.h"

enum class CliAction {
    kHelp,
    kVersion,
    // The raw forms: one frame or telegram, as typed.
    kZeta,                 // a framed command and its reply
    kModbusRead,           // function 3, one register
    kModbusWrite,          // function 6
    kModbusWriteMultiple,  // function 16
    kModbusSelectZeta,     // the mode-select request that puts the sensor into framed mode
    // The operations of the window.
    kSettings,
    kMeasure,
    kSetIdn,
    kSetAddress,
    kSetFamily,
    kCurveGet,
    kCurveSet,
    kLog,
    kToModbus,
    kToZeta,
    kModbusCounts,
    kModbusWater,
    kModbusTemperature,
    kModbusMeasure,  // counts, water content and temperature in one request
    kModbusAddress,
    kModbusCommission,  // addresses a batch of sensors, one after another
    kScan,              // Find: which ports have a sensor, in which mode
    kProfileSave,
    kProfileApply,
    kBusScan,  // which Modbus slaves answer on each port, with their readings
    kVerify,   // each sensor against a profile
    kRestore,  // a backup back into its sensor
};

// The format of log --out's file: the classic one (the window's), or CSV for the lab's tools.
enum class LogFileFormat { kClassic, kCsv };

struct CliRequest {
    CliAction action = CliAction::kHelp;
    std::string name;  // the command as the user wrote it ("settings", "modbus counts")
    bool trace = false;
    OutputFormat format = OutputFormat::kPlain;
    std::vector<PortChoice> ports;  // in the order given, no port twice
    int port = 0;                   // the raw forms: the one COM number (0 for a path)
    std::string command;            // kZeta
    bool no_reply = false;          // kZeta: send only, read no reply
    int slave = 0;                  // the raw forms: 0..255
    std::vector<int> slaves;        // --slave LIST: the slaves of the ports given without @
    bool modbus = false;            // measure, log: --modbus, Modbus sensors on every port
    double modbus_timeout_s = 2.0;  // --timeout MS: how long a Modbus reply is waited for
    bool force = false;             // modbus-address: write though the check found no one sensor
    int first = 0;                  // modbus-commission --first: the first address given
    int reg = 0;                    // 0..65535
    int value = 0;                  // kModbusWrite, kModbusAddress: 0..65535
    std::vector<std::uint16_t> values;  // kModbusWriteMultiple: 1..123 registers
    std::string text;                   // kSetIdn
    int number = 0;                     // kSetAddress (24 bits), kSetFamily (8 bits)
    std::string file;  // kCurveGet (optional), kCurveSet, kProfileSave/Apply, kVerify, kRestore
    bool unguarded = false;    // kCurveSet, kSet*: no backup (the curve: no read-back)
    bool no_rollback = false;  // kCurveSet, kProfileApply, kRestore: leave a failure as it is
    // kProfileApply: every sensor keeps its own Zeta address (--keep-address, and the default
    // on more than one port unless --address is given); kVerify: --address compares it.
    bool keep_address = false;
    bool with_address = false;
    bool other_sensor = false;  // kRestore: another sensor's backup is put in all the same
    int count = 0;              // kMeasure, kLog: readings (0: kLog until stopped)
    double every_s = 0;         // kMeasure, kLog: from the start of one reading to the next
    double for_s = 0;           // kLog: how long (0: not limited)
    std::string out;            // kLog: the log file or folder ("" none)
    // kLog --out, kCurveGet and kProfileSave FILE: a folder (an existing one, or a path that
    // ends in / or \, made when missing), into which every sensor gets a file of its own.
    bool to_folder = false;
    int retries = 0;  // --retry: runs a port that failed on the line again, up to this often
    LogFileFormat log_format = LogFileFormat::kClassic;  // kLog --format
    std::string mqtt_url;            // kLog --mqtt: the broker's address ("" none)
    std::string mqtt_password_file;  // kLog --mqtt-password-file
    std::string mqtt_ca_file;        // kLog --mqtt-ca: CA certificates for mqtts://
    std::vector<int> bus_slaves;     // kBusScan --slaves: in the order asked (default 1-247)
    double bus_timeout_s = 0;        // kBusScan --timeout MS (default kBusScanTimeout_s)
};

// Whether the request reads Modbus sensors on the port: the Modbus readings always; measure
// and log on a port with @SLAVES, and on every port with --slave or --modbus.
bool modbus_on_port(const CliRequest& request, const PortChoice& port);
// The slaves read on such a port, in order: its @SLAVES, else --slave, else slave 1.
std::vector<int> slaves_on_port(const CliRequest& request, const PortChoice& port);

// --timeout: 10 ms to 60 s.
constexpr int kMinModbusTimeout_ms = 10;
constexpr int kMaxModbusTimeout_ms = 60000;

// The shortest --every of log: a row is three framed readings, each after a pause of 0.1 s, and
// takes about 0.45 s at 9600 baud.
constexpr double kMinLogInterval_s = 0.5;

struct CliParse {
    bool ok = false;
    CliRequest request;
    std::string error;  // why the arguments were refused, when !ok
};

// args: the arguments after the program name.
CliParse parse_cli_args(const std::vector<std::string>& args);

// The whole help text: usage, every command and option, the exit statuses and examples.
// Begins with "usage: solvanti-cli".
const char* cli_usage();

// The first line of the help and where to find the rest, for a refused command line.
const char* cli_short_usage();

// "solvanti-cli VERSION\n".
std::string cli_version();

// A duration: seconds ("90", "2.5", "90s"), minutes ("10m") or hours ("1h"). False on
// anything else or on a value not above 0.
bool parse_duration(const std::string& text, double& seconds);
