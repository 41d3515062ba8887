// The one list of ways the simulated sensor can misbehave. The simulator, its tests and the
// tests of the tool's other layers all name faults from this list, so a drill written against
// one of them means the same thing everywhere.
//
// A fault stays set until another one (or "none") is set. "first" below means the first request
// after the fault was set; a request is a complete frame (or Modbus telegram addressed to the
// sensor) that passed its check value.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace solvanti::sim {

enum class Fault {
    kNone,
    kSilent,
    kBadCheckValue,
    kCheckValueSwapped,
    kNoiseBeforeFrame,
    kEndlessNoise,
    kTruncatedFrame,
    kOversizedLength,
    kLateReply,
    kFirstTryUnanswered,
    kFirstTwoUnanswered,
    kWrongSlave,
    kExceptionResponse,
    kDisconnectMidFrame,
    kStoresOtherCurve,
    kRefusesCurve,
};

struct FaultInfo {
    Fault fault;
    std::string_view name;
    std::string_view description;  // one line, framed and Modbus effect
};

inline constexpr std::array<FaultInfo, 16> kFaults{{
    {Fault::kNone, "none", "behave like a healthy sensor"},
    {Fault::kSilent, "silent",
     "requests are neither acted on nor answered, in both protocols (no sensor on the line)"},
    {Fault::kBadCheckValue, "bad_check_value",
     "the last byte of every reply (framed check value low byte, Modbus CRC high byte) has bit 0 "
     "inverted"},
    {Fault::kCheckValueSwapped, "check_value_swapped",
     "the two check bytes of every reply are swapped (framed low byte first, Modbus high byte "
     "first); invisible when both bytes happen to be equal"},
    {Fault::kNoiseBeforeFrame, "noise_before_frame",
     "every reply is preceded by the bytes 00 55 80 FF 7E (framed and Modbus)"},
    {Fault::kEndlessNoise, "endless_noise",
     "requests are ignored; bytes other than 0x81 are sent, one per byte time, while the port is "
     "open"},
    {Fault::kTruncatedFrame, "truncated_frame",
     "only the first half (rounded down) of every reply is sent, then nothing"},
    {Fault::kOversizedLength, "oversized_length",
     "framed: length field 1200 with 1200 payload bytes (reply text padded with '#') and a correct "
     "check value; Modbus: 250 extra data bytes (byte count 250 for function 3) with a correct "
     "CRC"},
    {Fault::kLateReply, "late_reply",
     "every reply starts 2.5 s after the request ended, later than the tool's 2.0 s time-out"},
    {Fault::kFirstTryUnanswered, "first_try_unanswered",
     "the first request is lost (not acted on, not answered); later ones are served normally"},
    {Fault::kFirstTwoUnanswered, "first_two_unanswered",
     "the first two requests are lost (not acted on, not answered), both tries of the tool's "
     "first exchange; from its next exchange on (solvanti-cli --retry) it is served normally"},
    {Fault::kWrongSlave, "wrong_slave",
     "Modbus responses carry the request's slave address + 1 (255 -> 1) with a correct CRC; "
     "framed replies are normal"},
    {Fault::kExceptionResponse, "exception_response",
     "Modbus requests are not acted on and get the 5-byte exception response, code 4 (device "
     "failure); framed replies are normal"},
    {Fault::kDisconnectMidFrame, "disconnect_mid_frame",
     "the first reply is cut after half its bytes, then the device vanishes for 1 s and comes "
     "back (new pty, --link re-pointed); later replies are whole"},
    {Fault::kStoresOtherCurve, "stores_other_curve",
     "framed: \"SetCPs!\" is echoed as sent, but the curve stored (and given by \"GetCPs!\") has "
     "1.0 added to its last water content; everything else is normal"},
    {Fault::kRefusesCurve, "refuses_curve",
     "framed: every \"SetCPs!\" is answered \"ERROR\" and the curve is kept; everything else is "
     "normal"},
}};

// The fault named `name` (exact, lower case), or nothing for an unknown name.
constexpr std::optional<Fault> ParseFault(std::string_view name) {
    for (const FaultInfo& info : kFaults) {
        if (info.name == name) return info.fault;
    }
    return std::nullopt;
}

constexpr std::string_view FaultName(Fault fault) {
    for (const FaultInfo& info : kFaults) {
        if (info.fault == fault) return info.name;
    }
    return "none";
}

}  // namespace solvanti::sim
