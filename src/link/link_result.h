#pragma once
// What one exchange of the link came to, as a value: what failed, and how far the reply got.
// The routines that keep the link's int vocabulary (link/link_errors.h) convert from this at
// their edge; the window and solvanti-cli word their failures from it.

#include <cstddef>
#include <string>
#include <vector>

enum class LinkFailure {
    kNone,
    kPortNotOpened,  // the port could not be opened; nothing was sent
    kNotWritten,     // the request could not be written (or a command too long to frame)
    kNoReply,        // nothing usable began within the time-out (framed: no start byte)
    kCutShort,       // a reply began but a byte did not come in time, or its read failed
    kTooLong,        // framed: the length field announces more than the buffer takes
    kBadCheckValue,  // framed: the check value is wrong
    kBadCrc,         // Modbus: the CRC is wrong
    kBadByteCount,   // Modbus: function 3 response whose byte count is not twice the count asked
    kException,      // Modbus: an exception response (exception_code says which)
    kForeign,        // Modbus: a response from another slave or to another function
    kDoesNotFit,     // framed: a whole reply that cannot be the answer to the command sent
};

struct LinkResult {
    LinkFailure failure = LinkFailure::kNone;
    std::size_t received = 0;  // bytes of the reply read, from its first byte (framed: 0x81)
    std::size_t expected = 0;  // bytes the reply should have had; 0 while that is not known
    std::size_t noise = 0;     // framed: bytes that came before a start byte
    std::size_t length = 0;    // framed: the payload length of the reply taken
    int exception_code = 0;    // Modbus: the code of an exception response
    // Framed: each whole reply that did not fit its command, as it came (one per try).
    std::vector<std::string> misfits;

    bool ok() const { return failure == LinkFailure::kNone; }
};

// Words for people ("reply cut short"); "ok" for kNone. Static storage.
const char* link_failure_text(LinkFailure failure);

// The link's int codes (link/link_errors.h) for what the framed and the Modbus routines
// return: 0 for success.
int zeta_link_code(const LinkResult& result);
int modbus_link_code(const LinkResult& result);
