/*
 * Judges a reply in two steps: decode_zeta_frame says whether the bytes are a whole frame with a
 * matching check value, and reply_fits says whether the payload text can answer the command, given
 * the shape that zeta_reply_shape finds in kShapes. The rules build on each other: whole_number
 * serves both counts and curve, and fits_identity is fits_text minus fits_curve, so loosening the
 * curve rule tightens the identity rule. Nothing is kept between calls.
 */
#include "link/zeta_reply.h"

#include <array>

#include "link/zeta_frame.h"

namespace {

// The sensor's answer to anything it cannot take; any command may get it.
constexpr std::string_view kRefusal = "ERROR";
constexpr std::size_t kMostCurvePoints = 15;
constexpr unsigned long kMostCounts = 65535;

// A real sensor may pad a number with blanks; nothing else around it is tolerated.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_hex_digit(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A whole number with an optional '+'; its value in `value` (capped past the limit).
bool whole_number(std::string_view s, unsigned long& value) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    value = 0;
    for (char c : s) {
        if (!is_digit(c)) return false;
        // Adding stops once value is past 65535, so it never exceeds 655359 and cannot overflow,
        // while the loop still checks the remaining characters. For "70000123" value stays at
        // 70000, which the callers reject as too large.
        if (value <= kMostCounts) value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    return true;
}

struct ShapeRow {
    std::string_view command;
    ReplyShape shape;
};

constexpr std::array<ShapeRow, 10> kShapes{{
    {"GetFirmwareVersion!", ReplyShape::kIdentity},
    {"GetSerialNumber!", ReplyShape::kIdentity},
    {"GetIDN!", ReplyShape::kText},
    {"GetFamily!", ReplyShape::kFamilyId},
    {"GetAddress!", ReplyShape::kZetaAddress},
    {"GetCounts!", ReplyShape::kCounts},
    {"GetWaterContent!", ReplyShape::kDecimal},
    {"GetTemperature!", ReplyShape::kDecimal},
    {"GetSupplyVoltage!", ReplyShape::kDecimal},
    {"GetCPs!", ReplyShape::kCurve},
}};

}  // namespace

ZetaFrameDecode decode_zeta_frame(std::span<const std::uint8_t> frame, std::size_t max_payload) {
    ZetaFrameDecode d;
    d.wanted = kZetaHeaderSize;
    // Too short to hold the length field: payload_length stays 0 and the caller learns that it
    // needs 11 bytes first.
    if (frame.size() < kZetaHeaderSize) return d;
    d.payload_length = static_cast<std::size_t>(frame[9]) * 256U + frame[10];
    // Checked before wanted grows, so wanted stays 11 for a length the caller cannot take.
    if (d.payload_length > max_payload) {
        d.verdict = ZetaFrameVerdict::kTooLong;
        return d;
    }
    d.wanted = kZetaOverhead + d.payload_length;
    if (frame.size() < d.wanted) return d;
    // With a payload of 3, wanted is 16, covered is 14 and the check value sits at indexes 14 and
    // 15, high byte first; bytes from index 16 on are ignored.
    const std::size_t covered = kZetaHeaderSize + d.payload_length;
    const auto check = static_cast<std::uint16_t>(frame[covered] << 8 | frame[covered + 1]);
    d.verdict = zeta_crc(frame.first(covered)) == check ? ZetaFrameVerdict::kComplete
                                                        : ZetaFrameVerdict::kBadCheckValue;
    return d;
}

ReplyShape zeta_reply_shape(std::string_view command) {
    for (const ShapeRow& row : kShapes) {
        if (row.command == command) return row.shape;
    }
    // A command outside the table gets the shape that reply_fits accepts whatever the text.
    return ReplyShape::kAnyText;
}

bool fits_counts(std::string_view reply) {
    unsigned long value = 0;
    return whole_number(reply, value) && value <= kMostCounts;
}

bool fits_decimal(std::string_view reply) {
    std::string_view s = trimmed(reply);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    bool digits = false;
    bool point = false;
    for (char c : s) {
        if (is_digit(c)) {
            digits = true;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    // At least one digit is needed: "5." and ".5" pass, but "", "-" and "." fail.
    return digits;
}

bool fits_hex_digits(std::string_view reply, std::size_t most_digits) {
    const std::string_view s = trimmed(reply);
    // Length is measured after trimming, so blanks do not use up the digit limit; a "0x" prefix
    // fails on its x.
    if (s.empty() || s.size() > most_digits) return false;
    for (char c : s) {
        if (!is_hex_digit(c)) return false;
    }
    return true;
}

bool fits_text(std::string_view reply) {
    // Only control characters are refused: bytes 0x80 to 0xFF are kept, since a sensor whose
    // memory was never written reads back as 0xFF, and that must still be shown.
    for (char c : reply) {
        // Where char is signed, 0xFF would be -1 and fall below 0x20; the cast keeps it at 255.
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) return false;
    }
    return true;
}

bool fits_identity(std::string_view reply) {
    // A serial number names the sensor in backups and files; a list of counts and water
    // contents is the curve's answer, never a name. (The IDN is the user's own text: a list
    // may be what was programmed.)
    return fits_text(reply) && !fits_curve(reply);
}

// Walks the comma-separated values, counting from 0: even positions are counts, odd ones water
// content. "812,10.5,900,12" passes with four values. An empty reply fails at its first value, and
// a trailing comma leaves an empty last value, which fails under either rule.
bool fits_curve(std::string_view reply) {
    std::size_t values = 0;
    unsigned long previous_counts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = reply.find(',', start);
        const std::string_view value =
            reply.substr(start, comma == std::string_view::npos ? comma : comma - start);
        if (values % 2 == 0) {
            unsigned long counts = 0;
            if (!whole_number(value, counts) || counts > kMostCounts) return false;
            // Equal neighbouring counts pass; only a step down is refused.
            if (values > 0 && counts < previous_counts) return false;
            previous_counts = counts;
        } else if (!fits_decimal(value)) {
            return false;
        }
        ++values;
        if (values > 2 * kMostCurvePoints) return false;
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // An odd total means the last counts value has no water content, so "812" alone is no curve
    // and still passes as an identity.
    return values % 2 == 0;
}

bool reply_fits(ReplyShape shape, std::string_view reply) {
    // Compared before the shape is looked at, and exactly: "ERROR" with a blank beside it is
    // judged like any other reply.
    if (reply == kRefusal) return true;
    switch (shape) {
        case ReplyShape::kAnyText:
            return true;
        case ReplyShape::kText:
            return fits_text(reply);
        case ReplyShape::kIdentity:
            return fits_identity(reply);
        case ReplyShape::kCounts:
            return fits_counts(reply);
        case ReplyShape::kDecimal:
            return fits_decimal(reply);
        case ReplyShape::kZetaAddress:
            return fits_hex_digits(reply, 6);
        case ReplyShape::kFamilyId:
            return fits_hex_digits(reply, 2);
        case ReplyShape::kCurve:
            return fits_curve(reply);
    }
    return false;
}

const char* reply_shape_text(ReplyShape shape) {
    switch (shape) {
        case ReplyShape::kAnyText:
            return "any text";
        case ReplyShape::kText:
            return "a text without control characters";
        case ReplyShape::kIdentity:
            return "a text without control characters that is no curve";
        case ReplyShape::kCounts:
            return "a whole number from 0 to 65535";
        case ReplyShape::kDecimal:
            return "a decimal number";
        case ReplyShape::kZetaAddress:
            return "1 to 6 hex digits";
        case ReplyShape::kFamilyId:
            return "1 to 2 hex digits";
        case ReplyShape::kCurve:
            return "1 to 15 pairs of counts and water content, counts ascending";
    }
    return "";
}
