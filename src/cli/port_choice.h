#pragma once
// What a user may write after --port, and how it becomes a port the link can open.
//
// P is one of:
// - a COM number, 1 to 9999 ("5", also "COM5", "com5", "COM05"): the port services' own
//   numbering; "\\.\COM5" too, except on Windows, where it is the device of that name;
// - a device path ("/dev/ttyUSB0"): anything holding a '/' or '\';
// - an adapter's USB serial number ("A10K3X7Q"), written "usb:SERIAL" when it begins with a
//   digit, so that a mistyped number ("3x") is refused instead of searched for.

#include <string>
#include <vector>

struct PortChoice {
    enum class Kind { kNumber, kPath, kUsbSerial };
    Kind kind = Kind::kNumber;
    std::string text;  // as the user wrote it
    int number = 0;    // kNumber: the COM number
    std::string path;  // kPath: the device; kUsbSerial: the serial number
    // The Modbus slaves written after '@' ("COM3@11", "/dev/ttyUSB0@3,7,11", "COM3@1-20"), in
    // the order given; empty when the port has no '@'.
    std::vector<int> slaves;
};

// Modbus slave addresses as a list of numbers and ranges: "11", "3,7,11", "1-20", "3,5-9";
// each 1 to kMaxSlave, none twice, at most kMaxSlave in all. Appends them to `slaves` in order.
// On failure returns false with `why` saying what is wrong.
inline constexpr int kMaxSlave = 255;
bool parse_slave_list(const std::string& text, std::vector<int>& slaves, std::string& why);

// Splits one --port text at its commas into entries. The entries after one with '@' that are
// slave numbers or ranges belong to its slave list: "/dev/ttyUSB0@3,7,11,COM4" is the two
// entries "/dev/ttyUSB0@3,7,11" and "COM4" (a COM number after slaves is written COM4, or
// given with --port of its own). On an empty entry returns false with `why`.
bool split_port_list(const std::string& list, std::vector<std::string>& entries, std::string& why);

// Parses one P. On failure returns false with `why` saying what is wrong with it.
bool parse_port_choice(const std::string& text, PortChoice& choice, std::string& why);

// One entry of a --port list as written, appending the ports it stands for to `out`: a single
// P (above); a range of COM numbers, "1-20" or "COM3-COM9" (at most kMaxPortRange ports, the
// first not above the last); a pattern with *, ? or [...] in its last part, "/dev/ttyUSB*",
// matched here over that folder's entries so that it works quoted and where no shell expands
// it (a pattern without a folder, "COM*" or "ttyUSB?", is matched against the names in the
// port list); or "all", every port the port list knows. A range, pattern or "all" that gives
// no port is refused. Any of these may end in @SLAVES (parse_slave_list), which every port it
// stands for takes. On failure returns false with `why` saying what is wrong.
inline constexpr int kMaxPortRange = 256;
bool expand_port_entry(const std::string& entry, std::vector<PortChoice>& out, std::string& why);

// Whether `name` matches the pattern: * any run of characters, ? any one, [abc], [a-z] and
// [!abc] one of (or none of) a set. Case matters.
bool port_pattern_matches(const std::string& pattern, const std::string& name);

// A port made ready for the link: the COM number its exchanges use and how it is named.
struct ResolvedPort {
    PortChoice choice;
    int com = 0;          // 0 when it could not be resolved (see problem)
    std::string label;    // "COM5", "/dev/ttyUSB0" or "usb:A10K3X7Q": the port as given
    std::string device;   // the device it stands for now; "" when there is none
    std::string problem;  // why it cannot be used, in words; "" when it can
};

// Resolves every choice, in order. Device paths and adapters found by serial number get COM
// numbers of their own above 9999 (named through SOLVANTI_COM<n>), so the link reaches them
// like any numbered port. Call before any exchange thread starts: it sets the environment.
std::vector<ResolvedPort> resolve_ports(const std::vector<PortChoice>& choices);

// Two entries of one run that lead to one device (the same node, by device and inode, however
// it is named: a COM number, a path, a symbolic link, an adapter's serial number) would read
// each other's replies. "" when every device is given once, else the refusal: "port /dev/pts/3
// is given twice (as 5 before it)".
std::string port_given_twice(const std::vector<ResolvedPort>& ports);

// Holds every port of a run (HoldComPort, platform/serial.h) while it lives: the exchanges of a
// run open and close the port one by one, and no other program may get in between them.
class PortHolds {
  public:
    explicit PortHolds(const std::vector<ResolvedPort>& ports);
    ~PortHolds();
    PortHolds(const PortHolds&) = delete;
    PortHolds& operator=(const PortHolds&) = delete;

  private:
    std::vector<int> coms_;
};

// "COM 1 is in use by solvanti-cli (pid 1234)" when the last open or hold of the port was
// refused because another program has its device; "" otherwise.
std::string port_in_use_message(const ResolvedPort& port);

// Why `port` could not be opened, looked up again on the device after the link failed to open
// it: a stable code ("port_missing", "permission_denied", "port_busy", "port_not_opened") and
// the words for people, e.g. "port COM3 (/dev/ttyUSB2) could not be opened: permission denied
// (add yourself to the dialout group)". A device another program has is "port_busy": "COM 1 is
// in use by solvanti-cli (pid 1234)".
struct OpenFailure {
    std::string code;
    std::string message;
};
OpenFailure diagnose_open_failure(const ResolvedPort& port);

// "COM5 (/dev/pts/3)", or the label alone when the label is the device.
std::string port_and_device(const ResolvedPort& port);
