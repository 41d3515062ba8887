// The Modbus service operations: programming the slave address and reading one register each.
#include <cstdio>
#include <string>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/modbus_address_change.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "operations/bus_reading.h"
#include "operations/confirm_write.h"
#include "operations/exchange_report.h"
#include "operations/modbus_read.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "sensor/modbus_scaling.h"
#include "sensor/sensor_protocol.h"
#include "ui/ui.h"

namespace {

constexpr const char* kModbusHint =
    "\nPlease check if sensor is in MODBUS mode!\nPlease check for correct MODBUS address!";

struct RegisterReading {
    int button;
    int display;
    int reg;
    const char* title;
    const char* success_text;
    const char* error_format;
    std::string (*format)(int raw);
    const char* name;  // the operation in StatusDetail
};

constexpr RegisterReading kCounts{ReadCountsButton,
                                  ModbusCountsDisplay,
                                  solvanti::sensor::kCountsRegister,
                                  "Reading counts via MODBUS protocol...\n\n",
                                  "\nSuccessfully read counts!",
                                  "\nError during reading counts! Errorcode:%d",
                                  format_counts,
                                  "Read counts over Modbus"};
constexpr RegisterReading kWaterContent{ReadWaterContentButton,
                                        ModbusWaterContentDisplay,
                                        solvanti::sensor::kWaterContentRegister,
                                        "Reading watercontent via MODBUS protocol...\n\n",
                                        "\nSuccessfully read watercontent!",
                                        "\nError during reading watercontent! Errorcode:%d",
                                        format_water_content,
                                        "Read water content over Modbus"};
constexpr RegisterReading kTemperature{ReadTemperatureButton,
                                       ModbusTemperatureDisplay,
                                       solvanti::sensor::kTemperatureRegister,
                                       "Reading temperature via MODBUS protocol...\n\n",
                                       "\nSuccessfully read temperature!",
                                       "\nError during reading temperature! Errorcode:%d",
                                       format_temperature,
                                       "Read temperature over Modbus"};

void log_modbus(const char* text) {
    append_log(ModbusPage, ModbusLog, text);
}
void log_modbus(const std::string& text) {
    append_log(ModbusPage, ModbusLog, text.c_str());
}

// What the exchange that ended in `code` came to, for StatusDetail.
void note_modbus(int port, int code, const LineWatch& watch) {
    const LineOutcome outcome = classify_modbus(port, code, watch.received());
    note_outcome_text(outcome, modbus_outcome_text(outcome, port));
}

// Returns true when the reading succeeded.
bool read_register(const RegisterReading& reading) {
    int slave = 0;
    GetCtrlVal(ModbusPage, ModbusAddressInput, slave);
    const int port = read_com_port();
    SetCtrlVal(ModbusPage, reading.display, "");
    reset_log(ModbusPage, ModbusLog, reading.title);
    const LineWatch watch;
    const OneRegisterRead read = read_one_register(port, slave & 0xFF, reading.reg);
    note_modbus(port, read.result, watch);
    if (!read.sent) return false;
    if (read.result != 0) {
        std::snprintf(text_buffer, kTextBufferSize, reading.error_format, read.result);
        log_modbus(text_buffer);
        log_modbus(kModbusHint);
        log_modbus(modbus_failure_detail());
        SetCtrlVal(ModbusPage, reading.display, "error");
        return false;
    }
    log_modbus(reading.success_text);
    std::snprintf(text_buffer, kTextBufferSize, "%s", reading.format(read.value).c_str());
    SetCtrlVal(ModbusPage, reading.display, text_buffer);
    return true;
}

constexpr int kFirstSlave = 1;
constexpr int kLastSlave = 247;

// 0 is the broadcast and 248 to 255 are reserved: no sensor answers there, and the input
// holds them rather than turning them silently into another address. True when `input` holds
// an address a sensor can have; otherwise a pop-up says so, and nothing is sent. Asked before
// the link is taken, so a running logger is not held up while the pop-up waits.
bool slave_address_usable(int input, const char* what) {
    int address = 0;
    GetCtrlVal(ModbusPage, input, address);
    if (address >= kFirstSlave && address <= kLastSlave) return true;
    MessagePopup("Error", (std::string(what) + " " + std::to_string(address) +
                           " cannot be used: a sensor takes 1 to 247. Nothing was sent.")
                              .c_str());
    return false;
}

void run_reading(const RegisterReading& reading) {
    if (!slave_address_usable(ModbusAddressInput, "The Modbus address")) return;
    solvanti::link::LinkGuard link;
    ModbusDumpInLog dump_shown;
    show_busy(reading.name);
    DimmedWhileRunning dimmed(ModbusPage, reading.button);
    show_result(read_register(reading));
}

// Why the address change sent nothing to 253. Several sensors get the refusal box once the
// link is free; none ends red as any silent sensor does.
enum class Refusal { kNone, kNoSensor, kSeveral, kDeclined };

// The write to 253 reaches every sensor on the line: only when exactly one answers there is it
// sent. kNone when the check passed (or the port failed, which the write then reports).
Refusal check_one_sensor(int port, std::string& present_address) {
    log_modbus("Checking that exactly one sensor answers at 253...\n");
    const ServiceCheck check = check_one_sensor_at_service_address(port, kModbusTimeout_s);
    switch (check.answer) {
        case ServiceAnswer::kOne: {
            log_modbus("One sensor answers at 253.\n\n");
            // Its answer names its own address where it does not answer as 253.
            const int named = check.read.response.empty() ? 0 : check.read.response.front();
            present_address = named >= 1 && named <= 247
                                  ? std::to_string(named)
                                  : "of the sensor on COM " + std::to_string(port);
            return Refusal::kNone;
        }
        case ServiceAnswer::kNone:
            log_modbus("\nNo sensor answers at 253: nothing was sent.\n");
            note_outcome(LineOutcome::kSilent, port, false);
            return Refusal::kNoSensor;
        case ServiceAnswer::kSeveral:
            log_modbus("\nMore than one sensor answers at 253: nothing was sent.\n");
            note_outcome_text(LineOutcome::kDamaged, service_check_text(check) + " on COM " +
                                                         std::to_string(port) +
                                                         ": connect one sensor at a time; "
                                                         "nothing was sent");
            return Refusal::kSeveral;
        case ServiceAnswer::kPortNotOpened:
        case ServiceAnswer::kNotWritten:
            break;
    }
    return Refusal::kNone;
}

// After the echo: the sensor must answer at the address it was given.
bool answers_at(int port, int address) {
    log_modbus("\nChecking the sensor at its new address " + std::to_string(address) + "...\n");
    Delay(kAddressTakePause_s);
    const BusReading reading = read_bus_measurement(port, address);
    if (reading.result.ok()) {
        log_modbus("The sensor answers at " + std::to_string(address) + ".\n");
        return true;
    }
    log_modbus("No answer at " + std::to_string(address) +
               ": the address may not have been taken.\n");
    note_outcome(LineOutcome::kSilent, port, false);
    return false;
}

bool program_new_address(Refusal& refusal) {
    int new_address = 0;
    GetCtrlVal(ModbusPage, NewModbusAddressInput, new_address);
    const int port = read_com_port();
    reset_log(ModbusPage, ModbusLog, "Programming new MODBUS address...\n\n");
    std::string present_address;
    refusal = check_one_sensor(port, present_address);
    if (refusal != Refusal::kNone) return false;
    // Asked once the one sensor is known: old -> new, as every programming asks.
    if (!confirm_write("Modbus address " + present_address + " -> " +
                       std::to_string(new_address & 0xFFFF) + ": program?")) {
        log_modbus("Not programmed: nothing was sent.\n");
        refusal = Refusal::kDeclined;
        return true;  // the sensor was read; nothing failed
    }
    const LineWatch watch;
    const int sent =
        SendModbusTelegram(port, modbus_service_address, solvanti::sensor::kWriteSingleRegister,
                           solvanti::sensor::kSlaveAddressRegister, new_address & 0xFFFF);
    if (sent != 0) {
        note_modbus(port, sent, watch);
        return false;
    }
    int echoed_register = 0;
    int echoed_value = 0;
    const int result = ReceiveModbusTelegram(port, echoed_register, echoed_value);
    note_modbus(port, result, watch);
    if (result != 0) {
        std::snprintf(text_buffer, kTextBufferSize,
                      "\nError during programming new address! Errorcode:%d\n\n", result);
        log_modbus(text_buffer);
        const std::string detail = modbus_failure_detail();
        if (!detail.empty()) log_modbus((detail.substr(1) + "\n\n").c_str());
        return false;
    }
    log_modbus("\nSuccessfully programmed new address!\n\n");
    return answers_at(port, new_address & 0xFFFF);
}

}  // namespace

int change_modbus_address(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    if (!slave_address_usable(NewModbusAddressInput, "The new Modbus address")) return 0;
    Refusal refusal = Refusal::kNone;
    {
        solvanti::link::LinkGuard link;
        ModbusDumpInLog dump_shown;
        show_busy("Change Modbus address");
        DimmedWhileRunning dimmed(ModbusPage, ChangeModbusAddressButton);
        show_result(program_new_address(refusal));
        if (refusal == Refusal::kDeclined) report_declined("Change Modbus address");
    }
    // Told once the link is free, so that a running logger is not held up by the box.
    if (refusal == Refusal::kSeveral) {
        MessagePopup("Error",
                     "More than one sensor answers at the service address 253, and every one of "
                     "them would take the new address. Connect one sensor at a time, then "
                     "program its address. Nothing was sent.");
    }
    return 0;
}

int read_counts_via_modbus(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    run_reading(kCounts);
    return 0;
}

int read_water_content_via_modbus(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    run_reading(kWaterContent);
    return 0;
}

int read_temperature_via_modbus(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    run_reading(kTemperature);
    return 0;
}
