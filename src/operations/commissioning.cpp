// Address sensors one by one (Modbus page): the technician connects one sensor at a time; each
// gets the next free address and is checked there, and the dialog keeps the table of serial
// numbers and addresses. Every write to the service address 253 reaches every sensor on the
// line, so each step first makes sure that exactly one sensor answers there.
#include <string>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/modbus_address_change.h"
#include "link/modbus_exchange.h"
#include "link/zeta_exchange.h"
#include "operations/exchange_report.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/commission_dialog.h"
#include "panel/panel_choices.h"
#include "panel/panel_contract.h"
#include "platform/serial.h"
#include "platform/wait_hook.h"
#include "sensor/sensor_protocol.h"
#include "sensor/zeta_commands.h"
#include "ui/ui.h"

namespace {

constexpr int kLastSlave = 247;

void log_modbus(const std::string& text) {
    append_log(ModbusPage, ModbusLog, text.c_str());
}

// One sensor, as modbus-commission takes it: a sensor still in Zeta mode answers its serial
// number and is switched to Modbus; then the checked address change (link/
// modbus_address_change.h), refused unless exactly one sensor answers at 253, and the sensor
// asked at its new address. The address is used up only when the sensor answered there.
CommissionedSensor address_one_sensor(int port, int address, bool& done) {
    done = false;
    CommissionedSensor sensor;
    sensor.address = address;
    log_modbus("Asking in Zeta mode: GetSerialNumber!\n");
    const LinkResult serial = zeta_exchange(port, solvanti::sensor::kSettingCommands[1].command,
                                            reply_buffer, kReplyBufferSize);
    if (serial.ok() && std::string(reply_buffer) != solvanti::sensor::kRefusalReply) {
        sensor.serial_number = reply_buffer;
        log_modbus("Serial number " + sensor.serial_number +
                   " (Zeta mode); sending \"SwitchToModbus!\"\n");
        if (send_zeta_message(port, kZetaBaud, 0, 0, solvanti::sensor::kSwitchToModbusCommand) !=
            0) {
            note_outcome(LineOutcome::kNotWritten, port, true);
            sensor.result = "\"SwitchToModbus!\" could not be sent";
            return sensor;
        }
        Delay(solvanti::sensor::kModbusTestPause_s);
    } else {
        log_modbus("No answer in Zeta mode: the sensor is taken to be in Modbus mode.\n");
    }
    if (solvanti::platform::cancelled_here()) {
        note_outcome(LineOutcome::kCancelled, port, false);
        sensor.result = "cancelled; nothing was written";
        return sensor;
    }
    log_modbus("Checking that exactly one sensor answers at 253, then programming address " +
               std::to_string(address) + "...\n");
    const AddressChange change =
        change_modbus_address_checked(port, address, false, kModbusTimeout_s);
    if (change.ok()) {
        sensor.result = "OK";
        done = true;
        return sensor;
    }
    if (change.step == AddressChangeStep::kRefused && change.check.answer == ServiceAnswer::kNone) {
        note_outcome(LineOutcome::kSilent, port, false);
        sensor.result =
            "no sensor answers, neither in Zeta mode nor at Modbus address 253; "
            "nothing was written";
        return sensor;
    }
    const std::string why = address_change_text(change, address);
    note_outcome_text(LineOutcome::kDamaged, why);
    sensor.result = why;
    return sensor;
}

// One step of the dialog, as an operation of its own: busy status, the Modbus dialogue,
// Cancel.
void run_step(CommissionState& state) {
    solvanti::link::LinkGuard link;
    ModbusDumpInLog dump_shown;
    show_busy("Address sensors");
    DimmedWhileRunning dimmed(ModbusPage, CommissionButton);
    const int port = read_com_port();
    state.port = port;
    const int address = state.next_address;
    reset_log(ModbusPage, ModbusLog,
              ("Addressing one sensor on COM " + std::to_string(port) + " as slave " +
               std::to_string(address) + "...\n\n")
                  .c_str());
    bool done = false;
    CommissionedSensor sensor = address_one_sensor(port, address, done);
    log_modbus("\n" + std::to_string(address) + ": " + sensor.result + "\n");
    state.last_step = (sensor.serial_number.empty() ? "The sensor" : sensor.serial_number) +
                      " -> " + std::to_string(address) + ": " + sensor.result;
    state.sensors.push_back(std::move(sensor));
    if (done) {
        state.first_fixed = true;
        // 0: no address is left, and the dialog offers none (two sensors must never share 247).
        state.next_address = address < kLastSlave ? address + 1 : 0;
        if (address == kLastSlave) state.last_step += " (247 is the last address)";
    }
    show_result(done);
}

}  // namespace

int commission_modbus_sensors(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    CommissionState state;
    state.port = chosen_com_port();
    int first = 1;
    GetCtrlVal(ModbusPage, NewModbusAddressInput, first);
    state.next_address = first >= 1 && first <= kLastSlave ? first : 1;
    // The dialog waits for the user with the link free; each step holds it while it runs.
    while (CommissionPopup(state) == 1 && state.next_address != 0) {
        run_step(state);
        ProcessDrawEvents();
    }
    if (state.sensors.empty()) return 0;
    // The table stays in the dialogue once the dialog is gone, to be read or copied.
    std::string table = "Sensors addressed on COM " + std::to_string(state.port) +
                        ":\nSerial number;Address;Result\n";
    for (const CommissionedSensor& s : state.sensors) {
        table += (s.serial_number.empty() ? "(not known)" : s.serial_number) + ";" +
                 std::to_string(s.address) + ";" + s.result + "\n";
    }
    reset_log(ModbusPage, ModbusLog, table.c_str());
    return 0;
}
