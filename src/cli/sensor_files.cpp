/*
 * Builds one distinct file name per sensor from its serial number, its port or both, after
 * reducing each to harmless characters. Serial numbers are counted before any name is made, since
 * the first of two equal ones must already carry its port. Remaining clashes are settled by a
 * number.
 */
#include "cli/sensor_files.h"

#include <cstddef>
#include <map>
#include <set>

namespace {

std::string file_name_part(const std::string& text) {
    std::string part;
    for (const char c : text) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        part += kept ? c : '_';
    }
    // Never "." or "..", nor a hidden file.
    for (char& c : part) {
        // Stops at the first character that is no dot: "..a.b" becomes "__a.b".
        if (c != '.') break;
        c = '_';
    }
    return part;
}

// "COM13" as it is; a device path by its last part.
std::string port_part(const std::string& label) {
    const std::size_t cut = label.find_last_of("/\\");
    const std::string last = cut == std::string::npos ? label : label.substr(cut + 1);
    const std::string part = file_name_part(last);
    // A label ending in a separator leaves nothing after the cut, and an empty stem would make the
    // name a bare extension.
    return part.empty() ? std::string("port") : part;
}

}  // namespace

std::vector<std::string> sensor_file_names(const std::vector<std::string>& serial_numbers,
                                           const std::vector<std::string>& port_labels,
                                           const std::string& extension) {
    std::map<std::string, int> sensors_per_serial;
    for (const std::string& s : serial_numbers) {
        // Counts the raw text, so "A/1" and "A?1" are one each although both become "A_1"; the
        // numbering below separates them.
        if (!s.empty()) ++sensors_per_serial[s];
    }
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (std::size_t i = 0; i < serial_numbers.size(); ++i) {
        const std::string& serial = serial_numbers[i];
        const std::string port = i < port_labels.size() ? port_part(port_labels[i]) : "port";
        std::string stem = serial.empty()                   ? port
                           : sensors_per_serial[serial] > 1 ? file_name_part(serial) + "_" + port
                                                            : file_name_part(serial);
        // Two ports whose last parts agree (/a/sensor1, /b/sensor1), or a port named like
        // another sensor's serial number: numbered rather than overwritten.
        // Case aside, as a Windows folder compares names.
        const auto key = [](std::string t) {
            for (char& c : t) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            return t;
        };
        std::string name = stem + extension;
        // insert() reports whether the key was new, so this goes on until a name is free: a second
        // "sensor1.json" becomes "sensor1-2.json". The lower-case key serves comparison; the name
        // keeps its case.
        for (int n = 2; !taken.insert(key(name)).second; ++n) {
            name = stem + "-" + std::to_string(n) + extension;
        }
        names.push_back(name);
    }
    return names;
}

std::string path_in_folder(const std::string& folder, const std::string& name) {
    // Without this, an empty folder would turn the name into "/name", at the root.
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}
