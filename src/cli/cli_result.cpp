/*
 * Turns the outcome of one command on one port into JSON, plain text or a CSV row, and a set of
 * outcomes into one exit status. A command fills the record's values and reports trouble through
 * fail(); the printing functions then read the record without changing it. JSON turns known
 * readings into numbers, while plain text and CSV keep the sensor's own text.
 */
#include "cli/cli_result.h"

#include <algorithm>
#include <charconv>

#include "sensor/json_bytes.h"

void CliRecord::fail(int exit_status, std::string code, std::string message) {
    if (status == kCliExitLinkFailed) return;
    // A second refusal is dropped, but a link failure passes and replaces status, code and message
    // together: refused then link failed ends as 1, and a later refusal no longer changes it.
    if (status == kCliExitRefused && exit_status != kCliExitLinkFailed) return;
    status = exit_status;
    error_code = std::move(code);
    error_message = std::move(message);
}

std::string CliRecord::sensor() const {
    return slave > 0 ? port + "@" + std::to_string(slave) : port;
}

namespace {

// A reading's text as the number it stands for (counts whole, the rest decimal), or null when
// it is none. Keys that are no reading keep their value.
nlohmann::ordered_json reading_value(const std::string& key, const nlohmann::ordered_json& value,
                                     std::string& not_a_number) {
    for (const auto& kind : solvanti::reading::kReadingValues) {
        // A known reading that is already null is no string, so it falls through to the final
        // return and stays null without counting as a bad number.
        if (key != kind.key || !value.is_string()) continue;
        const auto text = solvanti::reading::number_text(value.get<std::string>(), kind.integer);
        if (!text) {
            // Only the first bad text is kept, since the JSON object has room for one error; later
            // ones still become null.
            if (not_a_number.empty()) {
                not_a_number =
                    "the sensor's " + key + " \"" + value.get<std::string>() + "\" is no number";
            }
            return nullptr;
        }
        // The digits are checked, so the conversion takes them all.
        const char* first = text->data();
        const char* last = first + text->size();
        if (kind.integer) {
            long long n = 0;
            if (std::from_chars(first, last, n).ec == std::errc()) return n;
            return nullptr;
        }
        double d = 0;
        // from_chars ignores the locale, so the decimal separator is a point on every computer.
        if (std::from_chars(first, last, d).ec == std::errc()) return d;
        return nullptr;
    }
    return value;
}

}  // namespace

std::string record_json(const CliRecord& r) {
    nlohmann::ordered_json j;
    j["port"] = r.port;
    j["device"] = r.device;
    j["command"] = r.command;
    j["ok"] = r.ok();
    std::string not_a_number;
    for (const auto& [key, value] : r.values.items())
        j[key] = reading_value(key, value, not_a_number);
    if (!r.ok()) {
        j["error"] = {{"code", r.error_code}, {"message", r.error_message}};
    } else if (!not_a_number.empty()) {
        // Assigning to an existing key keeps its place, so "ok" stays ahead of the values. A
        // failure of the record itself takes precedence over a bad number.
        j["ok"] = false;
        j["error"] = {{"code", "not_a_number"}, {"message", not_a_number}};
    }
    // A sensor's bytes that are not UTF-8 go out escaped, so the line reads back to them.
    return solvanti::sensor::dump_json_keeping_bytes(j);
}

namespace {

std::string plain_text(const nlohmann::ordered_json& v) {
    if (v.is_null()) return "-";
    // Returned bare, because dumping a string would put JSON quotes around it.
    if (v.is_string()) return v.get<std::string>();
    return solvanti::sensor::dump_json_keeping_bytes(v);
}

}  // namespace

std::string record_plain(const CliRecord& r, bool headed) {
    std::string out;
    if (headed) {
        out += "port: " + r.sensor() + "\n";
        out += "device: " + (r.device.empty() ? std::string("-") : r.device) + "\n";
    }
    // The text is appended as it is, so it must bring its own line ends.
    if (r.plain) return out + *r.plain;
    for (const auto& [key, value] : r.values.items()) {
        if (value.is_object()) {
            std::string line;
            for (const auto& [k, v] : value.items()) {
                line += (line.empty() ? " " : ", ") + k + " " + plain_text(v);
            }
            out += key + ":" + line + "\n";
            continue;
        }
        if (value.is_array()) {
            std::string name = key;
            // "points" gives "point_1", "point_2"; the size check keeps a key of just "s" from
            // becoming empty. An empty array prints no line.
            if (name.size() > 1 && name.back() == 's') name.pop_back();
            int i = 0;
            for (const auto& element : value) {
                out += name + "_" + std::to_string(++i) + ":";
                if (element.is_object()) {
                    for (const auto& [k, v] : element.items()) out += " " + plain_text(v);
                } else {
                    out += " " + plain_text(element);
                }
                out += "\n";
            }
            continue;
        }
        out += key + ": " + plain_text(value) + "\n";
    }
    return out;
}

using solvanti::reading::csv_field;

std::string csv_header(const std::vector<std::string>& columns) {
    std::string line;
    // Names are joined unquoted, so they must hold no comma, quote or line end.
    for (std::size_t i = 0; i < columns.size(); ++i) line += (i ? "," : "") + columns[i];
    return line + "\n";
}

std::string record_csv(const CliRecord& r, const std::vector<std::string>& columns) {
    std::string line;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const std::string& c = columns[i];
        std::string text;
        if (c == "port") {
            text = r.sensor();
        } else if (c == "device") {
            text = r.device;
        } else if (c == "ok") {
            text = r.ok() ? "1" : "0";
        } else if (c == "error") {
            // A missing or null value leaves the field empty, so every row has as many fields as
            // the header. The contains() test must come first, as operator[] on a const object
            // requires the key to exist.
            text = r.error_message;
        } else if (r.values.contains(c) && !r.values[c].is_null()) {
            text = plain_text(r.values[c]);
        }
        line += (i ? "," : "") + csv_field(text);
    }
    return line + "\n";
}

int exit_status_of(const std::vector<CliRecord>& records) {
    const auto any = [&](int s) {
        return std::any_of(records.begin(), records.end(),
                           [s](const CliRecord& r) { return r.status == s; });
    };
    // The larger number is not the worse one: statuses 0, 3 and 1 give 1. No records at all give
    // kCliExitOk.
    if (any(kCliExitLinkFailed)) return kCliExitLinkFailed;
    if (any(kCliExitRefused)) return kCliExitRefused;
    return kCliExitOk;
}
