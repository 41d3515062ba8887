#include "sensor/json_bytes.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace solvanti::sensor {

namespace {

// How strings travel through nlohmann/json, which takes and gives only UTF-8: a NUL byte, which
// a JSON text can only hold as the escape \u0000, becomes two NULs, and a stray byte XX becomes
// a NUL followed by the character U+00XX. Every NUL of the carried form thus starts a pair, so
// the form reads back to exactly the bytes it was made from.
constexpr char kCarryMark = '\0';

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) {
    const auto at = [&s](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned lead = at(i);
    if (lead < 0x80) return 1;
    std::size_t n = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead == 0xE0) {
        n = 3;
        low = 0xA0;  // no overlong form
    } else if (lead == 0xED) {
        n = 3;
        high = 0x9F;  // no surrogate
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        n = 3;
    } else if (lead == 0xF0) {
        n = 4;
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        n = 4;
    } else if (lead == 0xF4) {
        n = 4;
        high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + n > s.size() || at(i + 1) < low || at(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    }
    return n;
}

std::string carried(std::string_view bytes) {
    if (bytes.find(kCarryMark) == std::string_view::npos && is_valid_utf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        if (bytes[i] == kCarryMark) {
            out += {kCarryMark, kCarryMark};
            ++i;
            continue;
        }
        const std::size_t n = utf8_sequence_length(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        const auto stray = static_cast<unsigned char>(bytes[i++]);
        out += kCarryMark;
        out += static_cast<char>(0xC0 | (stray >> 6));
        out += static_cast<char>(0x80 | (stray & 0x3F));
    }
    return out;
}

std::string uncarried(const std::string& text) {
    if (text.find(kCarryMark) == std::string::npos) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != kCarryMark || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == kCarryMark) {
            out += kCarryMark;
            ++i;
        } else if (i + 2 < text.size()) {
            const auto lead = static_cast<unsigned char>(text[i + 1]);
            const auto trail = static_cast<unsigned char>(text[i + 2]);
            out += static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F));
            i += 2;
        }
    }
    return out;
}

template <class Json, class Convert>
Json with_strings(const Json& j, const Convert& convert) {
    if (j.is_string()) return Json(convert(j.template get_ref<const std::string&>()));
    if (j.is_array()) {
        Json out = Json::array();
        for (const Json& element : j) out.push_back(with_strings(element, convert));
        return out;
    }
    if (j.is_object()) {
        Json out = Json::object();
        for (auto it = j.begin(); it != j.end(); ++it) {
            out[convert(it.key())] = with_strings(it.value(), convert);
        }
        return out;
    }
    return j;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string byte_hex(unsigned byte) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
}

// nlohmann's text of the carried form, with each carried pair turned into its escape. Outside
// strings a JSON text holds no backslash, and inside one every backslash starts an escape, so
// stepping over whole escapes finds every \u0000 nlohmann wrote.
std::string escaped(const std::string& dumped) {
    std::string out;
    out.reserve(dumped.size());
    constexpr std::string_view kNul = "\\u0000";
    for (std::size_t i = 0; i < dumped.size();) {
        if (dumped[i] != '\\') {
            out += dumped[i++];
            continue;
        }
        if (dumped.compare(i, kNul.size(), kNul) != 0) {
            out.append(dumped, i, 2);
            i += 2;
            continue;
        }
        i += kNul.size();
        if (dumped.compare(i, kNul.size(), kNul) == 0) {
            out += kNul;
            i += kNul.size();
        } else if (i + 1 < dumped.size()) {
            const auto lead = static_cast<unsigned char>(dumped[i]);
            const auto trail = static_cast<unsigned char>(dumped[i + 1]);
            out += "\\udc" + byte_hex(((lead & 0x03) << 6) | (trail & 0x3F));
            i += 2;
        }
    }
    return out;
}

template <class Json>
std::string dump_keeping_bytes(const Json& j, int indent) {
    return escaped(with_strings(j, [](const std::string& s) {
                       return carried(s);
                   }).dump(indent, ' ', false, Json::error_handler_t::strict));
}

// The text with every \u0000 and every lone \udc80-\udcff in the carried form, which nlohmann
// reads. A lone low surrogate is one not just after a high one (\ud800-\udbff): a pair stands
// for a character above U+FFFF and stays as it is.
std::string carried_text(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool after_high = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i++];
            after_high = false;
            continue;
        }
        int code = text[i + 1] == 'u' && i + 6 <= text.size() ? 0 : -1;
        for (std::size_t k = 2; code >= 0 && k < 6; ++k) {
            const int d = hex_digit(text[i + k]);
            code = d < 0 ? -1 : code * 16 + d;
        }
        if (code < 0) {
            out.append(text.substr(i, 2));
            i += 2;
            after_high = false;
            continue;
        }
        if (code == 0) {
            out += "\\u0000\\u0000";
        } else if (code >= 0xDC80 && code <= 0xDCFF && !after_high) {
            out += "\\u0000\\u00" + byte_hex(static_cast<unsigned>(code) & 0xFF);
        } else {
            out.append(text.substr(i, 6));
        }
        after_high = code >= 0xD800 && code <= 0xDBFF;
        i += 6;
    }
    return out;
}

// Where the first value of the text ends when it is an object or a list whose brackets close:
// the index after its last bracket; npos otherwise. Only to tell junk after a whole value from
// a value that is damaged.
std::size_t end_of_bracketed_value(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || (text[i] != '{' && text[i] != '[')) {
        return std::string_view::npos;
    }
    int depth = 0;
    bool in_string = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

std::string line_of(std::string_view text, std::size_t position) {
    position = std::min(position, text.size());
    const auto newlines =
        std::count(text.begin(), text.begin() + static_cast<long>(position), '\n');
    return "(line " + std::to_string(newlines + 1) + ")";
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8_sequence_length(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string dump_json_keeping_bytes(const nlohmann::json& j, int indent) {
    return dump_keeping_bytes(j, indent);
}

std::string dump_json_keeping_bytes(const nlohmann::ordered_json& j, int indent) {
    return dump_keeping_bytes(j, indent);
}

std::optional<nlohmann::json> parse_json_keeping_bytes(std::string_view text, std::string& error) {
    using nlohmann::json;
    const std::string damaged = "the file is damaged or not JSON ";
    // nlohmann stops reading at a NUL byte as if the text ended there; nothing may hide behind
    // one.
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const std::size_t end = end_of_bracketed_value(text.substr(0, nul));
        error = end != std::string_view::npos && text.find_first_not_of(" \t\r\n", end) == nul
                    ? "the file goes on after its end " + line_of(text, nul)
                    : damaged + line_of(text, nul);
        return std::nullopt;
    }
    // The keys seen so far in each object being read, innermost last.
    std::vector<std::set<std::string>> keys;
    std::optional<std::string> twice;
    const json::parser_callback_t note_keys = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) {
            keys.emplace_back();
        } else if (event == json::parse_event_t::object_end && !keys.empty()) {
            keys.pop_back();
        } else if (event == json::parse_event_t::key && !keys.empty() && !twice) {
            const std::string& key = parsed.get_ref<const std::string&>();
            if (!keys.back().insert(key).second) twice = uncarried(key);
        }
        return true;
    };
    const std::string carried_json = carried_text(text);
    json j;
    try {
        j = json::parse(carried_json, note_keys);
    } catch (const json::exception& e) {
        // A parse error, or a number too large for a double ("1e999"), which nlohmann reports
        // as out of range (accept, below, only answers false to either).
        const std::size_t end = end_of_bracketed_value(carried_json);
        const bool whole =
            end != std::string::npos && json::accept(std::string_view(carried_json).substr(0, end));
        // nlohmann's byte is the one it stopped at, counted from 1.
        const auto* parse_error = dynamic_cast<const json::parse_error*>(&e);
        if (whole) {
            error = "the file goes on after its end " +
                    line_of(carried_json, carried_json.find_first_not_of(" \t\r\n", end));
        } else if (parse_error == nullptr) {
            error = damaged + "(a number out of range)";
        } else {
            error =
                damaged + line_of(carried_json, parse_error->byte > 0 ? parse_error->byte - 1 : 0);
        }
        return std::nullopt;
    }
    if (twice) {
        error = "the key \"" + *twice + "\" is given twice";
        return std::nullopt;
    }
    return with_strings(j, [](const std::string& s) { return uncarried(s); });
}

}  // namespace solvanti::sensor
