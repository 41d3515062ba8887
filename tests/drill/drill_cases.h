#pragma once
// The fault drill's matrix: every operation of the tool, every fault of the simulator, what a
// technician must see for each pair and how long the pair may block at most.
//
// Worst-case time of an operation: a framed exchange is two tries of the 0.1 s pause, the
// 2.0 s read time-out and the listening for a late reply after it (at most 1.5 s); a Modbus
// exchange is one try of the time-out and the listening; plus the operation's own pauses. The
// drill adds a margin for process start-up noise and scheduling.
//
// The faults are the simulator's own list (sim/faults.h): a fault added there is drilled
// without a change here, and the drill fails until expected_outcomes() knows it.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "sim/faults.h"

namespace drill {

inline constexpr double kLateListen_s = 1.5;  // the link's kLateReplyWaitMax_s
inline constexpr double kFramedExchange_s = 2 * (0.1 + 2.0 + kLateListen_s);
inline constexpr double kModbusExchange_s = 2.0 + kLateListen_s;
inline constexpr double kMargin_s = 1.5;

// Which protocol the sensor must be in before the operation, and what kind of traffic it makes.
enum class Kind {
    kFramed,          // framed exchanges only (in framed mode)
    kSwitchToModbus,  // one framed send, then a Modbus test read
    kModbus,          // one Modbus request and response (in Modbus mode)
    kSwitchToZeta,    // a Modbus write, then a framed test read
};

struct Operation {
    std::string_view name;
    Kind kind;
    int exchanges;   // framed exchanges (kFramed) or the framed test (kSwitchToZeta)
    double worst_s;  // documented worst case without the margin
};

// The logger's run: the first tick of a start is due within the interval (1 s) that the last
// tick of the run before set; the drill waits for one complete row and stops, and the stop waits
// for a tick that has begun meanwhile: two ticks of three framed readings each.
inline constexpr std::array<Operation, 14> kOperations{{
    {"read_settings", Kind::kFramed, 5, 5 * kFramedExchange_s},
    {"single_measurement", Kind::kFramed, 4, 4 * kFramedExchange_s},
    {"program_idn", Kind::kFramed, 1, kFramedExchange_s},
    {"program_address", Kind::kFramed, 1, kFramedExchange_s},
    {"program_family", Kind::kFramed, 1, kFramedExchange_s},
    {"switch_to_modbus", Kind::kSwitchToModbus, 0, 0.1 + kModbusExchange_s},
    {"modbus_counts", Kind::kModbus, 0, kModbusExchange_s},
    {"modbus_water", Kind::kModbus, 0, kModbusExchange_s},
    {"modbus_temperature", Kind::kModbus, 0, kModbusExchange_s},
    {"change_modbus_address", Kind::kModbus, 0, kModbusExchange_s},
    {"switch_to_zeta", Kind::kSwitchToZeta, 1, 2.0 + kFramedExchange_s},
    {"read_curve", Kind::kFramed, 1, kFramedExchange_s},
    {"program_curve", Kind::kFramed, 1, kFramedExchange_s},
    {"logger", Kind::kFramed, 3, 1.0 + 2 * 3 * kFramedExchange_s},
}};

// The faults of the drill: every fault of the simulator's list but "none".
inline std::vector<std::string_view> drill_faults() {
    std::vector<std::string_view> faults;
    for (const auto& f : solvanti::sim::kFaults) {
        if (f.fault != solvanti::sim::Fault::kNone) faults.push_back(f.name);
    }
    return faults;
}

// Faults whose effect lives in the timing of the line: the simulator sends at the real byte
// rate for these, so the tool meets a line as slow as a real one.
inline bool paced(std::string_view fault) {
    return fault == "late_reply" || fault == "endless_noise" || fault == "truncated_frame" ||
           fault == "disconnect_mid_frame";
}

// Seconds the line needs after the fault is cleared before a fresh operation is a fair test: a
// late reply still on its way, a device that is coming back.
inline double settle_s(std::string_view fault) {
    if (fault == "late_reply") return 3.0;
    if (fault == "disconnect_mid_frame") return 2.0;
    return 0.0;
}

inline const Operation* find_operation(std::string_view name) {
    for (const Operation& op : kOperations) {
        if (op.name == name) return &op;
    }
    return nullptr;
}

// The outcomes a technician may see for the pair: "O" green "OK!" only, "E" red "Error!" only,
// "OE" either (the pair races with the line's timing; both endings must still show the right
// texts). For the logger, "OK" means a row without an "Error" cell.
inline std::string expected_outcomes(const Operation& op, std::string_view fault) {
    // Per kind: framed, switch to Modbus, Modbus, switch to Zeta.
    struct Row {
        std::string_view fault;
        std::array<std::string_view, 4> by_kind;
    };
    static constexpr Row kRows[] = {
        {"silent", {"E", "E", "E", "E"}},
        {"bad_check_value", {"E", "E", "E", "E"}},
        {"check_value_swapped", {"E", "E", "E", "E"}},
        // The framed hunt skips bytes before the start byte; a Modbus reader takes the first
        // bytes that come, so the noise fails the CRC.
        {"noise_before_frame", {"O", "E", "E", "O"}},
        {"endless_noise", {"E", "E", "E", "E"}},
        {"truncated_frame", {"E", "E", "E", "E"}},
        {"oversized_length", {"E", "E", "E", "E"}},
        // Every answer comes after the time-out: each is listened for and thrown away, so no
        // command takes another's; no exchange succeeds.
        {"late_reply", {"E", "E", "E", "E"}},
        // The lost first request is the mode switch itself for both switches.
        {"first_try_unanswered", {"O", "E", "E", "E"}},
        // Both tries of the first framed exchange are lost; the switches lose their request
        // and the test read after it, a Modbus reading its one request.
        {"first_two_unanswered", {"E", "E", "E", "E"}},
        // Another slave's response is not the answer; the switch to framed reads none.
        {"wrong_slave", {"O", "E", "E", "O"}},
        {"exception_response", {"O", "E", "E", "E"}},
        // The first reply is cut and the device goes 50 ms later: whether the framed retry
        // still reaches it depends on when the tool notices; the framed test of the switch to
        // Zeta comes after its 2 s pause, when the device is back. Modbus has no retry.
        {"disconnect_mid_frame", {"OE", "E", "E", "OE"}},
        // Every reply is right: the drill programs without backup and read-back (as the
        // operations alone do), and only a read-back would see what the sensor really stored.
        {"stores_other_curve", {"O", "O", "O", "O"}},
        // Only the curve's programming is refused.
        {"refuses_curve", {"O", "O", "O", "O"}},
    };
    if (fault == "refuses_curve" && op.name == std::string_view("program_curve")) return "E";
    for (const Row& row : kRows) {
        if (row.fault == fault) return std::string(row.by_kind[static_cast<int>(op.kind)]);
    }
    return "";
}

}  // namespace drill
