// switch_to_ZETA and switch_to_MODBUS: move the sensor between its two protocols and test the
// new one by reading the counts. Both always address modbus_service_address.
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "link/link_errors.h"
#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/link_trace.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "link/protocol_mode.h"
#include "link/zeta_exchange.h"
#include "operations/confirm_write.h"
#include "operations/exchange_report.h"
#include "operations/modbus_read.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "sensor/counts_value.h"
#include "sensor/sensor_protocol.h"
#include "ui/ui.h"

namespace {

using solvanti::sensor::kModbusTestPause_s;
using solvanti::sensor::kModeChangePause_s;

void log_modbus(const char* text) {
    append_log(ModbusPage, ModbusLog, text);
}

// The test read after a switch: silence there says that the sensor did not take the switch
// (or is not there), not that the user should switch.
void note_after_switch(LineOutcome outcome, int port, const char* mode) {
    if (outcome == LineOutcome::kSilent) {
        note_outcome_text(outcome, "No answer in " + std::string(mode) + " mode on COM " +
                                       std::to_string(port) +
                                       " after the switch: check cable and port");
    } else if (std::string(mode) == "Modbus") {
        note_outcome_text(outcome, modbus_outcome_text(outcome, port));
    } else {
        note_outcome(outcome, port, true);
    }
}

// Writes the mode-select request, logging each byte as " %02X". A failed write closes the port
// and is logged, but the remaining bytes are still tried: the framed test that follows decides
// whether the sensor got the message.
// All 13 bytes go out first and the log follows, in the same order with the same texts: a
// Modbus slave takes a pause of more than 1.5 character times inside a request as its end, and
// appending to the log between two bytes can take longer than that.
void write_mode_select(int port) {
    const std::array<std::uint8_t, 13> request = build_zeta_mode_select_request();
    std::array<bool, 13> written{};
    std::vector<std::uint8_t> accepted;
    // In one go while every byte is taken, so that no pause of this thread splits the request;
    // from a failed byte on, one at a time as before.
    const int queued = ComWrt(port, request.data(), static_cast<int>(request.size()));
    const std::size_t first_left = queued > 0 ? static_cast<std::size_t>(queued) : 0;
    for (std::size_t i = 0; i < request.size(); ++i) {
        written[i] = i < first_left || (i > first_left && ComWrtByte(port, request[i]) == 1);
        if (written[i]) {
            accepted.push_back(request[i]);
        } else {
            CloseCom(port);
        }
    }
    // Traced as it went out; the log's lines for it come after.
    link_trace(LinkDirection::kSent, accepted);
    for (std::size_t i = 0; i < request.size(); ++i) {
        if (!written[i]) log_modbus("Error during sending MODBUS command! Errorcode:-2\n");
        char text[8];
        std::snprintf(text, sizeof text, " %02X", request[i]);
        log_modbus(text);
    }
}

// The mode-select request and the framed test that follows it; true when the test found the
// counts in range.
bool select_zeta_and_test(int port) {
    log_modbus("PC  --> Sensor: ");
    if (OpenComConfig(port, "", kModbusBaud, kParityEven, 8, 1, kModbusQueueSize,
                      kModbusQueueSize) < 0) {
        log_modbus("Cannot open comport! Errorcode:-1\n");
        note_outcome(classify_modbus(port, kPortNotOpened, 0), port, false);
        return false;
    }
    // Empty the input, as before every request: nothing that came before is an answer to it.
    FlushInQ(port);
    write_mode_select(port);
    log_modbus("\n\n");
    log_modbus("Test Zeta communication:\n\n");
    log_modbus("Read counts via Zeta command \"GetCounts!\"... \n");
    Delay(kModeChangePause_s);

    // A buffer of its own, so reply_buffer keeps the last reply of the other operations.
    char counts_reply[100] = {};
    const LineWatch watch;
    const LinkResult counts = zeta_exchange(port, "GetCounts!", counts_reply, sizeof counts_reply);
    note_after_switch(classify_exchange(port, counts, watch.received(), counts_reply), port,
                      "Zeta");
    // A reply that is no counts is shown as it came: it may be a late answer to something else.
    const std::string misfits = misfit_lines(counts.misfits, "GetCounts!");
    if (!misfits.empty()) log_modbus(misfits.c_str());
    if (!counts.ok()) {
        // The mode-select request went out: the sensor may have switched or not.
        forget_protocol_mode(port);
        log_modbus("\nError: No response from sensor!\n\n");
        return false;
    }
    if (counts_in_range(parse_counts(counts_reply))) {
        log_modbus("Sensor  --> PC: ");
        log_modbus(counts_reply);
        log_modbus("     Zeta communication ok!");
        return true;
    }
    log_modbus(counts_reply);
    log_modbus("\nWarning: Please check count value! Out of range!");
    note_outcome_text(LineOutcome::kMisfit, std::string("the sensor answered counts ") +
                                                counts_reply + ", out of range: check the sensor");
    return false;
}

// "SwitchToModbus!" and the Modbus test read that follows it; true when the read got a
// correct response.
bool select_modbus_and_test(int port) {
    const int sent =
        send_zeta_message(port, kZetaBaud, 0, 0, solvanti::sensor::kSwitchToModbusCommand);
    if (sent != 0) {
        log_modbus("Error during sending \"SwitchToModbus!\" via Zeta!\n\n");
        note_outcome(classify_modbus(port, sent, 0), port, true);
        return false;
    }
    // Announced as the pause begins, which paints it: painted after the pause, it stood between
    // the pause and the request.
    log_modbus("MODBUS communication test: read counts...\n");
    Delay(kModbusTestPause_s);
    const LineWatch watch;
    const OneRegisterRead read =
        read_one_register(port, modbus_service_address, solvanti::sensor::kCountsRegister);
    note_after_switch(classify_modbus(port, read.result, watch.received()), port, "Modbus");
    if (!read.sent) {
        // "SwitchToModbus!" went out: the sensor may have switched or not.
        forget_protocol_mode(port);
        return false;
    }
    if (read.result != 0) {
        forget_protocol_mode(port);
        std::snprintf(text_buffer, kTextBufferSize, "\nError during reading counts! Errorcode:%d",
                      read.result);
        log_modbus(text_buffer);
        log_modbus(
            "\nPlease check if sensor is in MODBUS mode!\nPlease check for correct MODBUS "
            "address!");
        log_modbus(modbus_failure_detail());
        return false;
    }
    log_modbus("\nMODBUS communication ok!");
    return true;
}

}  // namespace

int switch_to_ZETA(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    solvanti::link::LinkGuard link;
    ModbusDumpInLog dump_shown;
    show_busy("Switch to Zeta");
    reset_log(ModbusPage, ModbusLog,
              "Switch to Zeta-Communication Mode:\n\nSend command to sensor via MODBUS "
              "protocol...\n");
    // Painted in the pause after the mode-select request, as the lines after it are: the
    // window's work does not stand between the press and the request.
    DimmedWhileRunning dimmed(ModbusPage, SwitchToZetaButton);
    const int port = read_com_port();
    const bool ok = select_zeta_and_test(port);
    CloseCom(port);
    show_result(ok);
    return 0;
}

int switch_to_MODBUS(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    {
        const int port = chosen_com_port();
        // The sensor then answers Modbus only: every framed operation fails until Switch to
        // Zeta, so the switch is a write like any other.
        const std::string question = "Protocol mode of the sensor on COM " + std::to_string(port) +
                                     " Zeta -> Modbus: switch? (It then answers only Modbus, "
                                     "until Switch to Zeta.)";
        if (!confirm_write(question, "Switch to Modbus?")) {
            report_declined("Switch to Modbus");
            return 0;
        }
    }
    solvanti::link::LinkGuard link;
    ModbusDumpInLog dump_shown;
    show_busy("Switch to Modbus");
    DimmedWhileRunning dimmed(ModbusPage, SwitchToModbusButton);
    reset_log(ModbusPage, ModbusLog,
              "Switch to Modbus-Mode:\n\nSend \"SwitchToModbus!\" to sensor via Zeta "
              "protocol...\n\n");
    // Painted in the pause after "SwitchToModbus!", not before it.
    const int port = read_com_port();
    show_result(select_modbus_and_test(port));
    return 0;
}
