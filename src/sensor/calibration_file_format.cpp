/*
 * Converts between the bytes of a calibration file and the texts of the table rows. Reading takes
 * two steps: split_calibration_file chooses the encoding, cuts the bytes into lines and decodes
 * each to UTF-8, then parse_calibration_line takes the two fields out of one such line. Lines are
 * cut before they are decoded, so one that cannot be read does not spoil those after it.
 * format_calibration_file goes the other way and writes no byte-order mark, so its output is read
 * back as plain bytes.
 */
#include "sensor/calibration_file_format.h"

#include <cstdint>
#include <initializer_list>

namespace solvanti::calibration {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

// Expects a valid code point, which decode_line has checked before. The lead byte tells the length
// and each further byte carries six bits: 0xE9 becomes 0xC3 0xA9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool is_control(char32_t cp, bool wide) {
    if (cp == '\t') return false;
    if (cp < 0x20 || cp == 0x7F) return true;
    // In the 8-bit form 0x80-0x9F are parts of UTF-8 characters, or printable in a Windows
    // code page; decoded from UTF-16/32 they are the C1 controls.
    return wide && cp >= 0x80 && cp <= 0x9F;
}

// kBytes stands both for a file with the UTF-8 mark and for one without a mark; either way the
// bytes are copied as they are.
enum class Encoding { kBytes, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

// The encoding its byte-order mark names, and the mark's length.
Encoding detect(std::string_view b, std::size_t& bom) {
    auto starts = [&](std::initializer_list<unsigned char> mark) {
        if (b.size() < mark.size()) return false;
        std::size_t i = 0;
        for (unsigned char m : mark) {
            if (static_cast<unsigned char>(b[i++]) != m) return false;
        }
        return true;
    };
    bom = 0;
    // The four-byte marks are tried first, because FF FE 00 00 also begins with the UTF-16 mark FF
    // FE.
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return bom = 4, Encoding::kUtf32Le;
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return bom = 4, Encoding::kUtf32Be;
    if (starts({0xFF, 0xFE})) return bom = 2, Encoding::kUtf16Le;
    if (starts({0xFE, 0xFF})) return bom = 2, Encoding::kUtf16Be;
    if (starts({0xEF, 0xBB, 0xBF})) bom = 3;
    return Encoding::kBytes;
}

std::size_t unit_size(Encoding e) {
    switch (e) {
        case Encoding::kUtf16Le:
        case Encoding::kUtf16Be:
            return 2;
        case Encoding::kUtf32Le:
        case Encoding::kUtf32Be:
            return 4;
        default:
            return 1;
    }
}

// The caller makes sure that a whole unit lies at this position. The cast through unsigned char
// keeps bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t unit_at(std::string_view b, std::size_t at, Encoding e) {
    auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i]));
    };
    switch (e) {
        case Encoding::kUtf16Le:
            return byte(0) | byte(1) << 8;
        case Encoding::kUtf16Be:
            return byte(0) << 8 | byte(1);
        case Encoding::kUtf32Le:
            return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        case Encoding::kUtf32Be:
            return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        default:
            return byte(0);
    }
}

// One line's units (line end excluded) as UTF-8, or false when it cannot be read.
bool decode_line(std::string_view b, Encoding e, std::string& out) {
    const std::size_t u = unit_size(e);
    const bool wide = u > 1;
    // The limit applies to the bytes in the file, not to the decoded text. A partial unit can only
    // occur in a last line without line end, whose content runs to the end of the bytes.
    if (b.size() > kFileMaxLineBytes || b.size() % u != 0) return false;
    out.clear();
    for (std::size_t at = 0; at < b.size(); at += u) {
        std::uint32_t cp = unit_at(b, at, e);
        if (u == 2 && cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate pair; a half of one is no character.
            if (cp > 0xDBFF || at + 2 * u > b.size()) return false;
            const std::uint32_t low = unit_at(b, at + u, e);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The second half is stepped over here, on top of the loop's own
            // step.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            at += u;
        } else if (u == 4 && (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
            return false;
        }
        if (is_control(cp, wide)) return false;
        if (wide) {
            append_utf8(out, cp);
        } else {
            out += static_cast<char>(cp);
        }
    }
    return true;
}

}  // namespace

FileLines split_calibration_file(std::string_view bytes, FileBytesEnd end) {
    FileLines result;
    std::size_t at = 0;
    const Encoding e = detect(bytes, at);
    const std::size_t u = unit_size(e);
    // Both vectors grow together, so index i means the same line in each; an unreadable line still
    // takes its place and keeps the later lines on their rows.
    auto add = [&](bool readable, std::string text) {
        result.lines.push_back(
            readable ? first_chars(text, static_cast<std::size_t>(kFileLineChars)) : std::string());
        result.readable.push_back(readable);
        if (!readable) ++result.unreadable;
    };
    // detect has set the start behind the mark. A line end at the very end of the file starts no
    // further line, while an empty line in the middle counts as one.
    while (at < bytes.size() && result.lines.size() < static_cast<std::size_t>(kCalibrationRows)) {
        // The search steps in whole units, so a 0x0A byte inside a wider unit, as in UTF-16
        // U+010A, does not end the line.
        std::size_t stop = at;
        while (stop + u <= bytes.size() && unit_at(bytes, stop, e) != '\n') stop += u;
        const bool terminated = stop + u <= bytes.size();
        std::size_t content_end = terminated ? stop : bytes.size();
        if (!terminated && end == FileBytesEnd::kReadError) break;  // never fully read
        if (!terminated && end == FileBytesEnd::kCapped) {
            add(false, {});
            break;
        }
        // CR LF: the CR belongs to the line end.
        if (terminated && content_end >= at + u && unit_at(bytes, content_end - u, e) == '\r') {
            // Just one CR is taken off; any other stays in the content and makes decode_line
            // refuse the line.
            content_end -= u;
        }
        std::string text;
        const bool readable = decode_line(bytes.substr(at, content_end - at), e, text);
        add(readable, std::move(text));
        at = terminated ? stop + u : bytes.size();
    }
    return result;
}

std::string format_calibration_file(const std::vector<CalibrationRow>& rows) {
    std::string content;
    // Always writes kCalibrationRows lines: missing rows become "Line i:;" and rows beyond that
    // number are left out.
    for (int i = 0; i < kCalibrationRows; ++i) {
        content += "Line " + std::to_string(i + 1) + ":";
        if (static_cast<std::size_t>(i) < rows.size()) {
            content += rows[static_cast<std::size_t>(i)].counts;
            content += ';';
            content += rows[static_cast<std::size_t>(i)].water;
        } else {
            content += ';';
        }
        content += "\r\n";
    }
    return content;
}

FileFields parse_calibration_line(std::string_view line) {
    FileFields fields;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return fields;
    std::string_view rest = line.substr(colon + 1);
    const std::size_t semicolon = rest.find(';');
    fields.counts = first_chars(trim_blanks(rest.substr(0, semicolon)), kFileFieldChars);
    if (semicolon == std::string_view::npos) return fields;
    std::string_view water = rest.substr(semicolon + 1);
    while (!water.empty() && is_blank(water.front())) water.remove_prefix(1);
    // Whatever follows the first white space is ignored, so a note behind the value does no harm:
    // "20.5 dry" gives "20.5".
    std::size_t end = 0;
    while (end < water.size() && !is_space(water[end])) ++end;
    fields.water = first_chars(water.substr(0, end), kFileFieldChars);
    return fields;
}

}  // namespace solvanti::calibration
