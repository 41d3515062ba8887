/*
 * Turns one reading record into a JSON line, a CSV row or a broker topic. The JSON and CSV writers
 * both take their verdict from record_problem and their numbers from number_text, so the two forms
 * agree on what failed and what counts as a number. Names and ids come from sensor_name when no
 * serial number is known. Header and rows line up when their records have the same command and
 * value_count, which must not exceed the size of replies.
 */
#include "sensor/reading_record.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "sensor/json_bytes.h"

namespace solvanti::reading {

namespace {

using Json = nlohmann::ordered_json;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The result is a view into the caller's text, so that text must outlive it.
std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

const char* name_of(const ReadingRecord& r) {
    return r.command == "log" ? "index" : "reading";
}

// The value of a reply as JSON: an integer for counts, a double for the rest, null when the
// reading failed or is no number.
Json value_json(const std::optional<std::string>& reply, const ReadingValue& kind) {
    if (!reply) return nullptr;
    const auto text = number_text(*reply, kind.integer);
    if (!text) return nullptr;
    const char* first = text->data();
    const char* last = first + text->size();
    if (kind.integer) {
        std::int64_t n = 0;
        // number_text has already checked the syntax, so what fails here is a value too large for
        // 64 bits; it becomes null.
        if (std::from_chars(first, last, n).ec != std::errc()) return nullptr;
        return n;
    }
    double d = 0;
    if (std::from_chars(first, last, d).ec != std::errc()) return nullptr;
    return d;
}

}  // namespace

// For example, a"b comes out as "a""b".
std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::optional<std::string> number_text(std::string_view reply, bool integer) {
    const std::string_view text = trimmed(reply);
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digits_from = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // At least one digit is needed before the point, and below at least one after it: "-", ".5"
    // and "5." are all refused.
    if (i == digits_from) return std::nullopt;
    if (!integer && i < text.size() && text[i] == '.') {
        const std::size_t fraction_from = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == fraction_from) return std::nullopt;
    }
    // Anything left over refuses the text. This is also what stops "21.50" for an integer value,
    // since the scan ends at the point.
    if (i != text.size()) return std::nullopt;
    return std::string(text);
}

// An empty reply is passed over here, so a failed reading makes the record bad only through its
// error_code.
RecordProblem record_problem(const ReadingRecord& r) {
    if (!r.error_code.empty()) return {r.error_code, r.error_message};
    for (std::size_t i = 0; i < r.value_count; ++i) {
        const auto& reply = r.replies[i];
        if (reply && !number_text(*reply, kReadingValues[i].integer)) {
            return {"not_a_number", std::string("the sensor's ") + kReadingValues[i].key + " \"" +
                                        *reply + "\" is no number"};
        }
    }
    return {};
}

std::string sensor_name(const ReadingRecord& r) {
    return r.slave > 0 ? r.port + "@" + std::to_string(r.slave) : r.port;
}

std::string record_id(const ReadingRecord& r) {
    // Two records of one sensor with the same time text get the same id.
    return (r.serial_number.empty() ? sensor_name(r) : r.serial_number) + "@" + r.time;
}

std::string record_json(const ReadingRecord& r) {
    const RecordProblem problem = record_problem(r);
    // The ordered JSON type keeps insertion order, so the order of these assignments is the order
    // of the fields in the line.
    Json j;
    j["port"] = r.port;
    j["device"] = r.device;
    if (r.slave > 0) j["slave"] = r.slave;
    j["command"] = r.command;
    j["ok"] = problem.code.empty();
    j[name_of(r)] = r.index;
    j["time"] = r.time;
    // The same instant under the name pandas' read_json turns into datetimes by itself (it
    // leaves a column named "time" as text).
    j["timestamp"] = r.time;
    j["serial_number"] = r.serial_number.empty() ? Json(nullptr) : Json(r.serial_number);
    for (std::size_t i = 0; i < r.value_count; ++i) {
        j[kReadingValues[i].key] = value_json(r.replies[i], kReadingValues[i]);
    }
    j["id"] = record_id(r);
    if (!problem.code.empty()) j["error"] = {{"code", problem.code}, {"message", problem.message}};
    // A sensor's bytes that are not UTF-8 go out escaped, so the line reads back to them.
    return solvanti::sensor::dump_json_keeping_bytes(j);
}

// The index column's name and the value columns depend on the record passed in, so it must be of
// the same kind as the rows that follow.
std::string record_csv_header(const ReadingRecord& like) {
    std::string line = std::string("port,device,") + name_of(like) + ",time,serial_number";
    for (std::size_t i = 0; i < like.value_count; ++i) {
        line += ",";
        line += kReadingValues[i].csv_column;
    }
    return line + ",ok,error\n";
}

std::string record_csv_row(const ReadingRecord& r) {
    const RecordProblem problem = record_problem(r);
    // The time goes in unquoted and must hold no comma, quote or line end.
    std::string line = csv_field(sensor_name(r)) + "," + csv_field(r.device) + "," +
                       std::to_string(r.index) + "," + r.time + "," + csv_field(r.serial_number);
    for (std::size_t i = 0; i < r.value_count; ++i) {
        // The comma is written even for a failed reading, whose empty field keeps the later
        // columns in place.
        line += ",";
        if (r.replies[i])
            line += number_text(*r.replies[i], kReadingValues[i].integer).value_or("");
    }
    line += problem.code.empty() ? ",1," : ",0,";
    return line + csv_field(problem.message) + "\n";
}

std::string record_topic(std::string_view prefix, const ReadingRecord& r) {
    std::string serial = !r.serial_number.empty() ? r.serial_number
                         : r.slave > 0            ? sensor_name(r)
                                                  : std::string("unknown");
    for (char& c : serial) {
        // Where char is signed, bytes from 0x80 up would compare as below 0x20; the cast keeps
        // UTF-8 letters from turning into "_". Port "/dev/ttyUSB0" with slave 7 gives
        // "_dev_ttyUSB0@7".
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '+' || c == '#' || u < 0x20 || u == 0x7F) c = '_';
    }
    std::string topic(prefix);
    // "lab" and "lab/" lead to the same topic, and an empty prefix adds no leading slash, which
    // would open an empty level.
    if (!topic.empty() && topic.back() != '/') topic += '/';
    return topic + serial + "/reading";
}

}  // namespace solvanti::reading
