/*
 * Finds framed requests in a byte stream, builds frames with their check value, and answers
 * command texts from a SensorModel. ZetaReceiver keeps an unfinished frame in buf_ between calls
 * to Feed, so a frame may arrive in pieces. The three parts do not call each other: a received
 * frame's payload is the kind of text HandleZetaCommand takes, and a reply text is what
 * BuildZetaFrame wraps.
 */
#include "framed_protocol.h"

#include <algorithm>
#include <cstdio>

#include "checksums.h"

namespace solvanti::sim {
namespace {

// 1 to max_digits hexadecimal digits, either case: the sensor keeps the family id in one byte
// and the address in three, so a longer value is not a value it can store.
std::optional<std::uint32_t> ParseHex(std::string_view text, std::size_t max_digits) {
    // An empty value is refused, so "SetAddress!" alone is an error. The digit limit also keeps
    // the sum below within 32 bits, since callers ask for at most 6 digits.
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Pads with zeros to min_digits but never cuts: 0xABCD with 6 gives "00ABCD".
std::string Hex(std::uint32_t value, int min_digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*X", min_digits, value);
    return buf;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr shortens the count when s is shorter than the prefix, so a short command simply
    // compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

void ZetaReceiver::Feed(std::span<const std::uint8_t> bytes, std::vector<ZetaFrame>& out) {
    // A copy is needed because bytes of a rejected frame are put back into it to be read again.
    std::vector<std::uint8_t> work(bytes.begin(), bytes.end());
    std::size_t i = 0;
    while (i < work.size()) {
        const std::uint8_t c = work[i++];
        if (buf_.empty()) {
            // Bytes outside a frame are dropped until a start byte comes.
            if (c == kZetaStart) buf_.push_back(c);
            continue;
        }
        buf_.push_back(c);
        if (buf_.size() < kZetaHeaderSize) continue;
        // The length is sent high byte first: 0x01 0x2C means 300 payload bytes.
        const std::size_t n = static_cast<std::size_t>(buf_[9]) << 8 | buf_[10];
        // Too long a length is rejected as soon as the header is complete, instead of waiting for
        // a payload that may never come.
        bool reject = n > kMaxPayload;
        if (!reject && buf_.size() == kZetaOverhead + n) {
            const std::uint16_t got = static_cast<std::uint16_t>(buf_[11 + n] << 8 | buf_[12 + n]);
            // The check covers everything from the start byte to the end of the payload.
            if (got == ZetaCheckValue(std::span(buf_).first(kZetaHeaderSize + n))) {
                ZetaFrame frame;
                frame.byte_param = buf_[1];
                frame.param24 = static_cast<std::uint32_t>(buf_[2]) << 16 |
                                static_cast<std::uint32_t>(buf_[3]) << 8 | buf_[4];
                frame.payload.assign(buf_.begin() + kZetaHeaderSize, buf_.begin() + 11 + n);
                out.push_back(std::move(frame));
                buf_.clear();
                continue;
            }
            reject = true;
        }
        // Only the false start byte is lost. A header rejected at 11 bytes puts 10 back ahead of
        // the unread input, in wire order, so a real frame that began inside the false one is
        // still found. Each rejection uses up one byte, so the loop ends.
        if (reject) {
            // Look again for a start byte in everything after the rejected one.
            work.insert(work.begin() + static_cast<std::ptrdiff_t>(i), buf_.begin() + 1,
                        buf_.end());
            buf_.clear();
        }
    }
}

std::vector<std::uint8_t> BuildZetaFrame(std::uint8_t byte_param, std::uint32_t param24,
                                         std::string_view payload,
                                         std::optional<std::uint16_t> length_field) {
    // A given length_field changes only the number in the header. The payload is still sent whole
    // and the check value computed over the bytes as they stand, so such a frame has a matching
    // check.
    const std::uint16_t n =
        length_field ? *length_field : static_cast<std::uint16_t>(payload.size());
    // Only the low 24 bits of param24 are sent; higher bits are dropped.
    const std::uint8_t header[kZetaHeaderSize] = {kZetaStart,
                                                  byte_param,
                                                  static_cast<std::uint8_t>(param24 >> 16),
                                                  static_cast<std::uint8_t>(param24 >> 8),
                                                  static_cast<std::uint8_t>(param24),
                                                  0xFE,
                                                  0xFE,
                                                  0xFE,
                                                  0xFE,
                                                  static_cast<std::uint8_t>(n >> 8),
                                                  static_cast<std::uint8_t>(n)};
    std::vector<std::uint8_t> frame(kZetaHeaderSize + payload.size());
    std::copy(std::begin(header), std::end(header), frame.begin());
    std::copy(payload.begin(), payload.end(), frame.begin() + kZetaHeaderSize);
    // This must come before the two check bytes are appended, as it covers the whole vector.
    const std::uint16_t check = ZetaCheckValue(frame);
    frame.push_back(static_cast<std::uint8_t>(check >> 8));
    frame.push_back(static_cast<std::uint8_t>(check));
    return frame;
}

// Get commands must match exactly, case included, while Set commands match by prefix and take the
// rest as their value.
ZetaAnswer HandleZetaCommand(std::string_view command, SensorModel& model) {
    const auto reply = [](std::string text) { return ZetaAnswer{std::move(text), false}; };
    const ZetaAnswer error = reply(std::string(kZetaErrorReply));

    if (command == "GetFirmwareVersion!") return reply(model.firmware);
    if (command == "GetSerialNumber!") return reply(model.serial_number);
    if (command == "GetIDN!") return reply(model.idn);
    if (command == "GetFamily!") return reply(Hex(model.family, 2));
    if (command == "GetAddress!") return reply(Hex(model.zeta_address, 6));
    if (command == "GetCPs!") return reply(model.CurveText());
    // Each measuring command calls Sample for itself, so counts and water content asked for in
    // turn come from separate samples.
    if (command == "GetCounts!") return reply(std::to_string(model.Sample().counts));
    if (command == "GetWaterContent!") return reply(FormatCenti(model.Sample().water_centi));
    if (command == "GetTemperature!") return reply(FormatCenti(model.Sample().temperature_centi));
    if (command == "GetSupplyVoltage!") return reply(FormatCenti(model.Sample().supply_centi));
    // The only answer without text; it sets the flag that the others leave false.
    if (command == "SwitchToModbus!") return ZetaAnswer{std::nullopt, true};

    if (StartsWith(command, "SetIDN!")) {
        // Whatever follows the 7-character prefix is stored, even nothing.
        const std::string_view text = command.substr(7);
        model.idn = std::string(text);
        return reply(std::string(text));
    }
    // A Set command is answered with the value as the sensor now holds it, in the form its Get
    // command gives: "00abcd" comes back as "00ABCD", a curve's "0012" as "12".
    if (StartsWith(command, "SetAddress!")) {
        const auto value = ParseHex(command.substr(11), 6);
        // Returning before the assignment keeps the old address when the value is refused.
        if (!value) return error;
        model.zeta_address = *value;
        return reply(Hex(model.zeta_address, 6));
    }
    if (StartsWith(command, "SetFamily!")) {
        const auto value = ParseHex(command.substr(10), 2);
        if (!value) return error;
        model.family = *value;
        return reply(Hex(model.family, 2));
    }
    if (StartsWith(command, "SetCPs!")) {
        if (!SensorModel::ParseCurve(command.substr(7), model.curve)) return error;
        // The reply is written from the stored curve, just as for "GetCPs!", and not from the
        // command's text.
        return reply(model.CurveText());
    }
    // Unknown commands end here, as does a Get command with anything after its "!".
    return error;
}

}  // namespace solvanti::sim
