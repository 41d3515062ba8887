#pragma once
// The link's one error vocabulary. Every routine of the framed protocol and of the Modbus
// telegrams returns 0 (or a non-negative length) on success and one of these on failure.

constexpr int kPortNotOpened = -1;    // the port could not be opened; nothing was sent
constexpr int kByteNotWritten = -2;   // a byte of the request could not be written
constexpr int kReplyIncomplete = -3;  // a Modbus response byte did not arrive, or its read failed
// Framed protocol: no start byte arrived in time. Modbus: the response's CRC is wrong.
// One value, since both mean "nothing usable was found on the line".
constexpr int kNoStartByteOrBadCrc = -4;
// Framed protocol: the frame after its start byte fails its check (wrong check value, cut
// short, or a length the caller's buffer cannot take).
constexpr int kBadCheckValue = -5;
// Framed protocol: a reply came whole and checked, but cannot be the answer to the command sent
// (a late answer to an earlier command, link/zeta_reply.h).
constexpr int kReplyDoesNotFit = -6;

// A short meaning of a link result for people ("port not opened"); "ok" for 0 and above,
// "unknown error" for a code outside the vocabulary. Never nullptr; static storage.
const char* link_error_text(int code);
