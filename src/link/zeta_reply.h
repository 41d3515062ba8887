#pragma once
// The framed reply, judged as pure functions on bytes and texts: whether the bytes read so far
// make a whole frame with a right check value, and whether its payload can be the answer to
// the command that was sent. The exchange, the finder and solvanti-cli all judge replies here.
//
// Why the shape of a reply matters: the protocol carries nothing that names the request, so a
// sensor that answers later than the time-out (and later than the quiet time after it) puts an
// answer on the line that the next exchange would take for its own. Where the answers of two
// commands look different ("812" against "Probe North 3"), the shape tells them apart; a free
// text arriving late for a free-text command cannot be told from the right answer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class ZetaFrameVerdict {
    kIncomplete,     // more bytes are needed: wanted says how many in all
    kComplete,       // whole, with the right check value
    kTooLong,        // the length field announces more than max_payload
    kBadCheckValue,  // whole, but the check value is wrong
};

struct ZetaFrameDecode {
    ZetaFrameVerdict verdict = ZetaFrameVerdict::kIncomplete;
    // The frame's whole length once the header is in (13 + n); until then the header's length.
    std::size_t wanted = 0;
    std::size_t payload_length = 0;  // n, once the header is in
};

// `frame`: the bytes of one reply from its start byte on. max_payload: the longest payload the
// caller can take. Looks at no byte beyond the frame's announced length.
[[nodiscard]] ZetaFrameDecode decode_zeta_frame(std::span<const std::uint8_t> frame,
                                                std::size_t max_payload);

// What the answer to a command looks like.
enum class ReplyShape {
    kAnyText,      // Set commands (their echo is judged by the operation) and unknown commands
    kText,         // the IDN: no control character
    kIdentity,     // firmware version, serial number: kText, and no curve
    kCounts,       // a whole number 0 to 65535
    kDecimal,      // water content, temperature, supply voltage
    kZetaAddress,  // 1 to 6 hex digits
    kFamilyId,     // 1 to 2 hex digits
    kCurve,        // "c1,w1,...": 1 to 15 pairs, counts whole and ascending, water decimal
};

// The shape of the answer to `command` ("GetCounts!" -> kCounts).
[[nodiscard]] ReplyShape zeta_reply_shape(std::string_view command);

// True when `reply` can be an answer of that shape. The sensor's refusal "ERROR" fits every
// command (what it means is the operation's to judge). Numbers may have blanks around them
// and a sign; decimals any number of decimal places.
[[nodiscard]] bool reply_fits(ReplyShape shape, std::string_view reply);

// The shape in words, for messages: "a whole number from 0 to 65535". Static storage.
const char* reply_shape_text(ReplyShape shape);

// The single rules, one per shape.
[[nodiscard]] bool fits_counts(std::string_view reply);
[[nodiscard]] bool fits_decimal(std::string_view reply);
[[nodiscard]] bool fits_hex_digits(std::string_view reply, std::size_t most_digits);
[[nodiscard]] bool fits_text(std::string_view reply);
[[nodiscard]] bool fits_identity(std::string_view reply);
[[nodiscard]] bool fits_curve(std::string_view reply);
