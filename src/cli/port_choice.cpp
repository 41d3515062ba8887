/*
 * Turns what a user writes after --port into COM numbers and devices, and explains a port that
 * cannot be opened. split_port_list cuts the list at its commas, expand_port_entry turns an entry
 * into one or more PortChoice values, and resolve_ports gives them a number, a label and a device.
 * Paths and USB serial numbers get private numbers, tied to their device through SOLVANTI_COM
 * variables. port_given_twice, PortHolds and diagnose_open_failure then work on the resolved
 * ports. The parsers return false with the reason in `why`, and may leave items added before the
 * failure in their output.
 */
#include "cli/port_choice.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "platform/com_ports.h"
#include "platform/port_list.h"
#include "platform/serial.h"
#include "platform/serial_device_name.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// resolve_ports counts up from here for ports that have no COM number of their own.
// parse_port_choice takes four digits at most, so the two kinds of number cannot meet.
constexpr int kFirstPrivateCom = 10000;  // above every number a user can give

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s) {
        if (!std::isdigit(c)) return false;
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool serial_number_chars(const std::string& s) {
    if (s.empty() || s.size() > 64 || !std::isalnum(static_cast<unsigned char>(s[0]))) {
        return false;
    }
    for (unsigned char c : s) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

// Ties a number to a device for the whole process through its environment, replacing a value
// already there. The first path given, say /dev/ttyACM0, becomes SOLVANTI_COM10000=/dev/ttyACM0.
void name_com_device(int com, const std::string& device) {
    const std::string var = "SOLVANTI_COM" + std::to_string(com);
#ifdef _WIN32
    _putenv_s(var.c_str(), device.c_str());
#else
    setenv(var.c_str(), device.c_str(), 1);
#endif
}

// For a COM number that leads nowhere: where its device was looked for, so that the user can
// tell a typing slip from a variable that is not set or an adapter that is not plugged in.
std::string where_looked(const ResolvedPort& port) {
    if (port.choice.kind != PortChoice::Kind::kNumber) return {};
    const std::string var = "SOLVANTI_COM" + std::to_string(port.choice.number);
    // A variable set to nothing counts as not set, so the text goes on to the port list or the
    // system's own name.
    if (const char* named = std::getenv(var.c_str()); named != nullptr && *named != '\0') {
        return " (" + var + " names " + named + ")";
    }
#ifdef _WIN32
    return " (" + var + " is not set, so COM" + std::to_string(port.choice.number) +
           " is the system's own port of that name)";
#else
    const std::size_t listed = solvanti::serial::list_ports(false).size();
    const std::string list = listed == 0 ? "the port list has no serial port"
                             : listed == 1
                                 ? "the port list has one serial port, COM1"
                                 : "the port list has " + std::to_string(listed) +
                                       " serial ports, COM1 to COM" + std::to_string(listed);
    return " (" + var + " is not set, and " + list + ")";
#endif
}

}  // namespace

// Tries the forms in a fixed order: COM number, device path, USB serial number. The order matters,
// since COM5 would pass as a serial number too. `choice` is reset first and keeps the text as
// written, also on failure.
bool parse_port_choice(const std::string& text, PortChoice& choice, std::string& why) {
    choice = PortChoice{};
    choice.text = text;
    std::string number = text;
    // A Windows user writes a port as COM5, com5 or COM05, and as \\.\COM5 where a program
    // asks for the device; on Windows that name is the device itself, elsewhere it can only
    // mean COM 5 of this tool's numbering.
    std::string com_name = text;
#ifndef _WIN32
    if (com_name.rfind("\\\\.\\", 0) == 0) com_name = com_name.substr(4);
#endif
    // The text must be longer than "COM" and go on in digits alone; "COM" or "COM5A" is left whole
    // and ends up tested as a USB serial number.
    if (com_name.size() > 3 && lower(com_name.substr(0, 3)) == "com" &&
        all_digits(com_name.substr(3))) {
        number = com_name.substr(3);
    }
    if (all_digits(number)) {
        // No sign, no blank: "-1" or " 5" are refused, not wrapped. Leading zeros are a
        // spelling (COM05), not a bigger number.
        const std::size_t first = number.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "" : number.substr(first);
        // COM0012 has become "12" here, while "000" has become empty and is refused as zero. At
        // most four digits go on to std::stoi, which therefore cannot overflow.
        if (digits.empty() || digits.size() > 4) {
            why = "bad port number: " + text + " (COM numbers are 1 to 9999)";
            return false;
        }
        choice.kind = PortChoice::Kind::kNumber;
        choice.number = std::stoi(digits);
        return true;
    }
    if (text.find('/') != std::string::npos || text.find('\\') != std::string::npos) {
        for (unsigned char c : text) {
            if (c < 0x20) {
                why = "bad device path: control character in it";
                return false;
            }
        }
        choice.kind = PortChoice::Kind::kPath;
        choice.path = text;
        return true;
    }
    std::string serial = text;
    const bool marked = text.rfind("usb:", 0) == 0;
    if (marked) serial = text.substr(4);
    // serial_number_chars comes first because it refuses empty text, which lets serial[0] be read.
    // Without the mark 12AB34 is refused, with it usb:12AB34 passes; usb:1234 passes too, although
    // 1234 alone is a COM number.
    if (!serial_number_chars(serial) ||
        (!marked && std::isdigit(static_cast<unsigned char>(serial[0])))) {
        why = "bad port: " + text +
              " (a COM number, a device path, or an adapter's USB serial number; write usb:SERIAL "
              "for one that begins with a digit)";
        return false;
    }
    choice.kind = PortChoice::Kind::kUsbSerial;
    choice.path = serial;
    return true;
}

// Returns one entry per choice, in the same order, also for a USB adapter that was not found: that
// one carries a problem text for diagnose_open_failure. COM3, /dev/ttyACM0 and a connected usb:A1
// get the numbers 3, 10000 and 10001.
std::vector<ResolvedPort> resolve_ports(const std::vector<PortChoice>& choices) {
    std::vector<ResolvedPort> ports;
    int next_private = kFirstPrivateCom;
    for (const PortChoice& choice : choices) {
        ResolvedPort p;
        p.choice = choice;
        switch (choice.kind) {
            case PortChoice::Kind::kNumber:
                p.com = choice.number;
                p.label = "COM" + std::to_string(choice.number);
                p.device = ComPortDevice(choice.number);
                break;
            case PortChoice::Kind::kPath:
                p.com = next_private++;
                p.label = choice.path;
                p.device = choice.path;
                name_com_device(p.com, p.device);
                break;
            case PortChoice::Kind::kUsbSerial: {
                p.label = "usb:" + choice.path;
                // Fresh: an adapter plugged in a moment ago is what this lookup is for.
                for (const auto& info : solvanti::serial::list_ports(true)) {
                    // The search goes on after a hit, since two adapters may carry the same serial
                    // number. The same location listed twice is no conflict; a different one sets
                    // the problem text, and the port then gets no private number.
                    if (info.serial_number == choice.path && !info.location.empty()) {
                        if (p.device.empty()) {
                            p.device = info.location;
                        } else if (p.device != info.location) {
                            p.problem = "USB serial number " + choice.path +
                                        " is on more than one port (" + p.device + ", " +
                                        info.location + "): give the device path instead";
                        }
                    }
                }
                if (p.device.empty()) {
                    p.problem = "port " + p.label +
                                " could not be opened: no adapter with "
                                "USB serial number " +
                                choice.path + " is connected";
                } else if (p.problem.empty()) {
                    p.com = next_private++;
                    name_com_device(p.com, p.device);
                }
                break;
            }
        }
        ports.push_back(std::move(p));
    }
    return ports;
}

std::string port_and_device(const ResolvedPort& port) {
    if (port.device.empty() || port.device == port.label) return port.label;
    return port.label + " (" + port.device + ")";
}

// Compares device stamps instead of spellings, so COM1 and /dev/ttyUSB0 are caught when both lead
// to the same node. The result is the complaint, or empty when no two agree. `seen` points into
// `ports`, which must not change meanwhile.
std::string port_given_twice(const std::vector<ResolvedPort>& ports) {
    std::vector<std::pair<solvanti::serial::NodeStamp, const ResolvedPort*>> seen;
    for (const ResolvedPort& p : ports) {
        if (p.device.empty()) continue;
        const auto node = solvanti::serial::device_node(p.device);
        // Windows names a port by its name alone (an empty stamp): its spelling was compared.
        if (!node || *node == solvanti::serial::NodeStamp{}) continue;
        for (const auto& [other_node, other] : seen) {
            if (*node == other_node) {
                return "port " + p.choice.text + " is given twice (as " + other->choice.text +
                       " before it)";
            }
        }
        seen.emplace_back(*node, &p);
    }
    return {};
}

// Holds the ports for as long as the object lives. A number is noted whatever HoldComPort answers,
// so the destructor closes and releases that one as well.
PortHolds::PortHolds(const std::vector<ResolvedPort>& ports) {
    for (const ResolvedPort& p : ports) {
        if (p.com <= 0) continue;
        // A refusal shows at the first exchange, which tries again and names the holder.
        (void)HoldComPort(p.com);
        coms_.push_back(p.com);
    }
}

PortHolds::~PortHolds() {
    for (int com : coms_) {
        CloseCom(com);
        ReleaseComPort(com);
    }
}

std::string port_in_use_message(const ResolvedPort& port) {
    if (port.com <= 0) return {};
    const std::string holder = ComPortHolder(port.com);
    if (holder.empty()) return {};
    const std::string name = port.choice.kind == PortChoice::Kind::kNumber
                                 ? "COM " + std::to_string(port.choice.number)
                                 : port.label;
    return name + " is in use by " + holder;
}

// The first reason that applies wins: a problem found by resolve_ports, a known holder, no device
// at all, and last what the system says. A port held by a known program is thus reported with its
// holder and not opened a second time here.
OpenFailure diagnose_open_failure(const ResolvedPort& port) {
    const std::string head = "port " + port_and_device(port) + " could not be opened: ";
    if (!port.problem.empty()) return {"port_missing", port.problem};
    if (const std::string busy = port_in_use_message(port); !busy.empty()) {
        return {"port_busy", busy};
    }
    if (port.device.empty()) return {"port_missing", head + "no such port" + where_looked(port)};
#ifndef _WIN32
    // The link tells only that the open failed; asking the device again gives the reason.
    const int fd = ::open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int err = errno;
    // An open that works this time shows that the device is there and access is allowed, so the
    // failure came later. A plain file is no terminal and is named as such; a real terminal is
    // taken to have refused its line settings.
    if (fd >= 0) {
        const bool tty = isatty(fd) != 0;
        ::close(fd);
        if (!tty) return {"port_not_opened", head + "not a serial port"};
        return {"port_not_opened", head + "the line settings were refused"};
    }
    switch (err) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return {"port_missing", head + "no such device" + where_looked(port)};
        case EACCES:
        case EPERM:
            return {"permission_denied",
                    head + "permission denied (add yourself to the dialout group)"};
        case EBUSY:
            return {"port_busy", head + "in use by another program"};
        default:
            return {"port_not_opened", head + std::strerror(err)};
    }
#else
    std::error_code ec;
    if (port.choice.kind == PortChoice::Kind::kPath && !std::filesystem::exists(port.device, ec)) {
        return {"port_missing", head + "no such device"};
    }
    if (port.choice.kind == PortChoice::Kind::kNumber) {
        return {"port_not_opened",
                head + "missing, in use by another program, or access denied" + where_looked(port)};
    }
    return {"port_not_opened", head + "missing, in use by another program, or access denied"};
#endif
}

// The whole name must match, with upper and lower case told apart: ttyUSB? takes ttyUSB1 but not
// ttyUSB10.
bool port_pattern_matches(const std::string& pattern, const std::string& name) {
    // Iterative, with one point to return to after the last '*': linear enough for names.
    std::size_t p = 0, n = 0, star = std::string::npos, star_n = 0;
    // Gives 1 for a match, 0 for none and -1 when the set is never closed; in that last case `at`
    // stays where it was.
    auto one = [&](std::size_t& at, char c) {
        // Matches the set starting at pattern[at] == '[' against c; moves `at` past it.
        std::size_t i = at + 1;
        const bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
        if (negate) ++i;
        bool hit = false;
        bool first = true;
        // `first` lets a ']' right after the opening or the negation stand for itself: []a] holds
        // ']' and 'a'.
        for (; i < pattern.size() && (first || pattern[i] != ']'); first = false) {
            // A dash makes a range only between two members: [0-3] takes 0 to 3, while in [a-] the
            // dash is an ordinary character.
            if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
                if (pattern[i] <= c && c <= pattern[i + 2]) hit = true;
                i += 3;
            } else {
                if (pattern[i] == c) hit = true;
                ++i;
            }
        }
        if (i >= pattern.size()) return -1;  // no closing ']': the '[' is a plain character
        at = i + 1;
        return hit != negate ? 1 : 0;
    };
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
            continue;
        }
        if (p < pattern.size()) {
            if (pattern[p] == '?') {
                ++p;
                ++n;
                continue;
            }
            if (pattern[p] == '[') {
                std::size_t at = p;
                const int set = one(at, name[n]);
                if (set == 1) {
                    p = at;
                    ++n;
                    continue;
                }
                // An unclosed '[' matches only itself; a closed set that missed goes on to the
                // star below.
                if (set == -1 && name[n] == '[') {
                    ++p;
                    ++n;
                    continue;
                }
            } else if (pattern[p] == name[n]) {
                ++p;
                ++n;
                continue;
            }
        }
        // On a mismatch the last '*' takes one more character and matching starts again behind it.
        // For *B1 against AB2B1, the try at the first B fails on '2'; the star then grows to AB2,
        // and B1 fits the rest.
        if (star == std::string::npos) return false;
        p = star + 1;
        n = ++star_n;
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

namespace {

bool has_wildcard(const std::string& s) {
    return s.find_first_of("*?[") != std::string::npos;
}

// ttyUSB2 before ttyUSB10: runs of digits compare as numbers.
bool natural_less(const std::string& a, const std::string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            std::string x = a.substr(i, ie - i), y = b.substr(j, je - j);
            // std::min turns the npos of an all-zero run into its full length, so 000 becomes
            // empty. With the zeros gone the longer run is the greater number, so 2 comes before
            // 10 without a conversion that could overflow. Equal runs such as 07 and 7 leave the
            // order to the text behind them.
            x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
            y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
            if (x.size() != y.size()) return x.size() < y.size();
            if (x != y) return x < y;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    // One string is used up; the one with less left goes first. Two with nothing left count as
    // equal, as the strict order of std::sort requires.
    return a.size() - i < b.size() - j;
}

// "5", "COM5" or "com05" as a COM number; 0 when it is none.
int range_end(const std::string& text) {
    std::string digits = text;
    if (digits.size() > 3 && lower(digits.substr(0, 3)) == "com") digits = digits.substr(3);
    if (!all_digits(digits)) return 0;
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // Digits outside 1 to 9999 give -1, kept apart from the 0 for text that is no number. That way
    // expand_ports still sees a range in "0-5", and expand_range refuses it with a message about
    // the numbers.
    if (digits.empty() || digits.size() > 4) return -1;
    return std::stoi(digits);
}

bool expand_range(const std::string& entry, std::vector<PortChoice>& out, std::string& why) {
    const std::size_t dash = entry.find('-');
    const int first = range_end(entry.substr(0, dash));
    const int last = range_end(entry.substr(dash + 1));
    if (first < 0 || last < 0) {
        why = "bad port range " + entry + ": COM numbers are 1 to 9999";
        return false;
    }
    if (first > last) {
        why = "bad port range " + entry + ": it runs backwards (write " + std::to_string(last) +
              "-" + std::to_string(first) + ")";
        return false;
    }
    if (last - first + 1 > kMaxPortRange) {
        why = "bad port range " + entry + ": " + std::to_string(last - first + 1) +
              " ports, more than the " + std::to_string(kMaxPortRange) + " one range may hold";
        return false;
    }
    for (int com = first; com <= last; ++com) {
        PortChoice c;
        c.kind = PortChoice::Kind::kNumber;
        c.text = "COM" + std::to_string(com);
        c.number = com;
        out.push_back(c);
    }
    return true;
}

// Splits the entry into a folder and a name pattern, gathers the matching devices, sorts them and
// reads each through parse_port_choice. /dev/ttyUSB* looks in /dev, while ttyUSB* alone is matched
// against the names in the port list.
bool expand_pattern(const std::string& entry, std::vector<PortChoice>& out, std::string& why) {
#ifdef _WIN32
    const std::size_t cut = entry.find_last_of("/\\");
#else
    const std::size_t cut = entry.find_last_of('/');
#endif
    // For /tty* the folder is kept as "/", since an empty one would mean the port list instead of
    // the root.
    const std::string folder = cut == std::string::npos ? ""
                               : cut == 0               ? entry.substr(0, 1)
                                                        : entry.substr(0, cut);
    const std::string name_pattern = cut == std::string::npos ? entry : entry.substr(cut + 1);
    if (has_wildcard(folder)) {
        why = "bad port pattern " + entry + ": *, ? and [ ] may stand only in its last part";
        return false;
    }
    std::vector<std::string> found;
    const bool windows_devices = folder == "\\\\." || folder == "//.";
    if (folder.empty() || windows_devices) {
        // No folder to list (Windows names its ports outside any folder): the port list's names.
        for (const auto& info : solvanti::serial::list_ports(true)) {
            if (!info.location.empty() && port_pattern_matches(name_pattern, info.name)) {
                found.push_back(info.location);
            }
        }
    } else {
        // A folder that cannot be read sets `ec`, which ends the loop without an exception and
        // comes out as no match.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // As a shell does: a leading dot is matched only by a dot written in the pattern.
            if (name.starts_with('.') && !name_pattern.starts_with('.')) continue;
            // Kept apart from `ec`, so that an entry whose type cannot be read does not end the
            // whole listing.
            std::error_code dir_ec;
            if (it->is_directory(dir_ec)) continue;
            if (port_pattern_matches(name_pattern, name))
                found.push_back((folder.ends_with('/') ? folder : folder + "/") + name);
        }
    }
    if (found.empty()) {
        why = "no port matches " + entry +
              (folder.empty() || windows_devices ? " in the port list"
                                                 : " (looked in " + folder + ")");
        return false;
    }
    std::sort(found.begin(), found.end(), natural_less);
    for (const std::string& path : found) {
        PortChoice c;
        if (!parse_port_choice(path, c, why)) return false;
        out.push_back(c);
    }
    return true;
}

}  // namespace

namespace {

// "7" or "1-20": one item of a slave list.
bool slave_item(const std::string& text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return all_digits(text);
    return all_digits(text.substr(0, dash)) && all_digits(text.substr(dash + 1));
}

bool expand_ports(const std::string& entry, std::vector<PortChoice>& out, std::string& why);

}  // namespace

bool parse_slave_list(const std::string& text, std::vector<int>& slaves, std::string& why) {
    const std::size_t before = slaves.size();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma - start);
        auto number = [&](const std::string& digits, int& value) {
            const std::size_t first = digits.find_first_not_of('0');
            const std::string d = first == std::string::npos ? "0" : digits.substr(first);
            // More than three digits after the leading zeros become kMaxSlave + 1, which is out of
            // range, without a call to std::stoi, which would throw on a very long number.
            value = d.size() > 3 ? kMaxSlave + 1 : std::stoi(d);
            return value >= 1 && value <= kMaxSlave;
        };
        int first = 0, last = 0;
        const std::size_t dash = item.find('-');
        // The form is checked before `number` runs, since std::stoi throws on text that does not
        // begin with a number.
        if (!slave_item(item)) {
            why = "bad slave list \"" + text + "\": " +
                  (item.empty() ? std::string("an entry is empty")
                                : "\"" + item + "\" is no slave address or range (3, 1-20)");
            return false;
        }
        // Without a dash both ends read the same text, so 7 becomes the range 7 to 7.
        if (!number(item.substr(0, dash), first) ||
            !number(dash == std::string::npos ? item : item.substr(dash + 1), last)) {
            why = "bad slave list \"" + text + "\": slave addresses are 1 to " +
                  std::to_string(kMaxSlave);
            return false;
        }
        if (first > last) {
            why = "bad slave range " + item + ": it runs backwards (write " + std::to_string(last) +
                  "-" + std::to_string(first) + ")";
            return false;
        }
        for (int slave = first; slave <= last; ++slave) {
            // Only slaves added by this call are searched, from `before` on, so what the caller
            // already had does not count. "3,1-4" is refused: after 1 and 2 the range comes to 3
            // again.
            if (std::find(slaves.begin() + static_cast<std::ptrdiff_t>(before), slaves.end(),
                          slave) != slaves.end()) {
                why = "slave " + std::to_string(slave) + " is given twice in \"" + text + "\"";
                return false;
            }
            slaves.push_back(slave);
        }
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// A comma separates ports and slaves alike, so an item after an entry with '@' joins that entry
// when it has the form of a slave or a range. COM3@1,4,COM5 gives COM3@1,4 and COM5. A bare 5 in
// that last place would be read as a slave, so the COM is needed there.
bool split_port_list(const std::string& list, std::vector<std::string>& entries, std::string& why) {
    std::size_t start = 0, n = 1;
    bool in_slaves = false;  // the last entry had '@': its slave list may go on
    for (;; ++n) {
        const std::size_t comma = list.find(',', start);
        const std::string entry = list.substr(start, comma - start);
        if (entry.empty()) {
            why = "bad --port \"" + list + "\": entry " + std::to_string(n) + " is empty";
            return false;
        }
        if (in_slaves && slave_item(entry)) {
            entries.back() += "," + entry;
        } else {
            entries.push_back(entry);
            in_slaves = entry.find('@') != std::string::npos;
        }
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Gives the ports of one entry the same slaves: 1-3@5,6 adds COM1 to COM3, each with slaves 5 and
// 6. The last '@' divides, so an earlier one in a path stays with the port.
bool expand_port_entry(const std::string& entry, std::vector<PortChoice>& out, std::string& why) {
    const std::size_t at = entry.rfind('@');
    if (at == std::string::npos) return expand_ports(entry, out, why);
    std::vector<int> slaves;
    if (at + 1 == entry.size()) {
        why = "bad port " + entry + ": no slave address after @ (write " + entry.substr(0, at) +
              "@11, @3,7,11 or @1-20)";
        return false;
    }
    // Read before the ports are expanded, so a bad slave list adds nothing to `out`.
    if (!parse_slave_list(entry.substr(at + 1), slaves, why)) return false;
    // Ports already in `out` from other entries keep their own slaves, so the loop below starts at
    // the first new one.
    const std::size_t first = out.size();
    if (!expand_ports(entry.substr(0, at), out, why)) return false;
    for (std::size_t i = first; i < out.size(); ++i) out[i].slaves = slaves;
    return true;
}

namespace {

bool expand_ports(const std::string& entry, std::vector<PortChoice>& out, std::string& why) {
    if (entry == "all") {
        const auto listed = solvanti::serial::list_com_ports(true);
        if (listed.empty()) {
            why = "--port all: the port list has no serial port";
            return false;
        }
        for (const auto& port : listed) {
            PortChoice c;
            c.kind = PortChoice::Kind::kNumber;
            c.text = "COM" + std::to_string(port.number);
            c.number = port.number;
            out.push_back(c);
        }
        return true;
    }
    const std::size_t dash = entry.find('-');
    // A range needs exactly one dash with a number on both sides. usb:AB-12 has none in front and
    // goes on as a single port, while 0-5 counts as a range, because range_end gives -1 for the 0,
    // and expand_range then refuses it.
    if (dash != std::string::npos && dash > 0 && entry.find('-', dash + 1) == std::string::npos &&
        range_end(entry.substr(0, dash)) != 0 && range_end(entry.substr(dash + 1)) != 0) {
        return expand_range(entry, out, why);
    }
    if (has_wildcard(entry)) return expand_pattern(entry, out, why);
    PortChoice c;
    if (!parse_port_choice(entry, c, why)) return false;
    out.push_back(c);
    return true;
}

}  // namespace
