#pragma once
// The protocol mode the sensor was last seen in, per serial device: a correct framed reply
// proves the framed (Zeta) mode, a correct Modbus response proves Modbus. The link's receivers
// report every outcome here, the mode switches report what they did, and Find reports what it
// found; the window shows the result beside the status.
//
// The sensor itself keeps no record of its mode that the tool could ask for in either
// protocol, so "last seen" is the best the tool can say: "unknown" until an exchange proves a
// mode, and again after a switch whose test got no answer (the sensor may or may not have
// switched).
//
// Modes are kept per device path (what the port number stood for at the exchange), so a number
// that comes to stand for another adapter does not inherit the other sensor's mode.
// Thread-safe; no UI calls (the logger tick reports here with the link lock held).

#include <string>

enum class ProtocolMode { kUnknown, kZeta, kModbus };

// "Zeta", "Modbus" or "unknown". Never nullptr.
const char* protocol_mode_name(ProtocolMode mode);

// A correct reply in `mode` came from the sensor on COM `port`.
void note_protocol_reply(int port, ProtocolMode mode);
// An exchange in `protocol` got no usable reply (none, cut short, or a wrong check value):
// remembered for the hint of the operation that runs (below). A port that did not open says
// nothing about the sensor and is not reported.
void note_protocol_failure(int port, ProtocolMode protocol);
// The sensor on COM `port` may have changed its mode without a proof of the new one.
void forget_protocol_mode(int port);
// The mode last seen on the device COM `port` stands for now; kUnknown when none was seen.
ProtocolMode last_seen_protocol_mode(int port);
// Forgets everything (tests).
void reset_protocol_modes();

// The hint an operation shows when it failed: begin_protocol_watch() at its start clears the
// failures noted so far; protocol_mismatch_hint(port) at its end gives
// "The sensor was last seen in Modbus mode" (or "... in Zeta mode") when an exchange in one
// protocol failed while the mode last seen on that port is the other, else "".
void begin_protocol_watch();
std::string protocol_mismatch_hint(int port);
