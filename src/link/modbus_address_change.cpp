/*
 * Changes a sensor's address in stages: ask at 253 who is there, write register 4, compare the
 * echo, then read at the new address. A stage that fails ends the run, except that `force` lets
 * the write go out when the check found no sensor or several. What the stages find is gathered in
 * AddressChange, and the text functions build their sentences from that record without touching
 * the port.
 */
#include "link/modbus_address_change.h"

#include "link/late_input.h"
#include "link/link_errors.h"
#include "link/link_trace.h"
#include "link/modbus_dump.h"
#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"
#include "platform/serial.h"

namespace {

constexpr int kCountsRegister = 3;        // what the question asks: any answer will do
constexpr int kSlaveAddressRegister = 4;  // where the sensor keeps its address
// More than a second answer ever holds: what came after the first is kept up to here.
constexpr std::size_t kKeptAfter = 256;

}  // namespace

ServiceCheck check_one_sensor_at_service_address(int port, double timeout_s) {
    ServiceCheck check;
    // The port is opened here rather than through read_modbus_registers, which would close it
    // after the answer and leave nothing to listen on for a second sensor.
    check.read.result = open_modbus_port(port);
    if (!check.read.result.ok()) {
        check.answer = ServiceAnswer::kPortNotOpened;
        return check;
    }
    check.read = ask_modbus_registers(port, kModbusServiceSlave, kCountsRegister, 1, timeout_s);
    const LinkFailure f = check.read.result.failure;
    // Tested before answered(), because a failed write also leaves the response empty and would
    // otherwise pass for silence.
    if (f == LinkFailure::kNotWritten) {
        check.answer = ServiceAnswer::kNotWritten;
    } else if (!check.read.answered()) {
        check.answer = ServiceAnswer::kNone;
    } else if (f != LinkFailure::kNone && f != LinkFailure::kException) {
        // Collided answers come as bytes that make no frame: cut short, a wrong CRC, a byte
        // count or function that fits nothing asked.
        check.answer = ServiceAnswer::kSeveral;
    } else {
        // One frame came whole. A second sensor that answers after the first is still on
        // its way: listen until the line is quiet.
        if (!check.read.device_gone) discard_late_input(port, timeout_s, &check.after, kKeptAfter);
        // Even a single byte after a whole answer counts as another speaker; it need not form a
        // valid frame.
        if (!check.after.empty()) {
            link_trace(LinkDirection::kReceived, check.after);
            modbus_dump(format_modbus_dump(kModbusResponsePrefix, check.after).c_str());
        }
        check.answer = check.after.empty() ? ServiceAnswer::kOne : ServiceAnswer::kSeveral;
    }
    // Every outcome after a successful open passes through here, so the port is closed before the
    // caller starts its next exchange.
    CloseCom(port);
    return check;
}

std::string service_check_text(const ServiceCheck& check) {
    switch (check.answer) {
        case ServiceAnswer::kOne:
            return "one sensor answers at 253";
        case ServiceAnswer::kNone:
            return "no sensor answers at 253";
        case ServiceAnswer::kPortNotOpened:
            return "the port could not be opened";
        case ServiceAnswer::kNotWritten:
            return "the question to 253 could not be written";
        case ServiceAnswer::kSeveral:
            // Only kSeveral leaves the switch, as its wording depends on how the other sensor was
            // noticed.
            break;
    }
    // Bytes in `after` mean that the first answer was whole, so its failure text could be "ok" and
    // would explain nothing. The number of late bytes is given instead, for example "8 more
    // bytes".
    if (!check.after.empty()) {
        return "more than one sensor answers at 253 (" + std::to_string(check.after.size()) +
               " more bytes came after the first answer)";
    }
    return std::string("more than one sensor answers at 253 (their answers collide: ") +
           link_failure_text(check.read.result.failure) + ")";
}

AddressChange change_modbus_address_checked(int port, int new_address, bool force,
                                            double timeout_s) {
    AddressChange change;
    change.check = check_one_sensor_at_service_address(port, timeout_s);
    const ServiceAnswer answer = change.check.answer;
    // These two stop even a forced change, since the question never went out properly. Its result
    // is copied into `write`, because that is where address_change_text looks for the reason of a
    // kNotSent.
    if (answer == ServiceAnswer::kPortNotOpened || answer == ServiceAnswer::kNotWritten) {
        change.step = AddressChangeStep::kNotSent;
        change.write = change.check.read.result;
        return change;
    }
    // What is left besides kOne is silence or several answers. With `force` both go on to the
    // write, and `forced` records that the check did not support it.
    if (!change.check.one()) {
        if (!force) {
            change.step = AddressChangeStep::kRefused;
            return change;
        }
        change.forced = true;
    }
    const int sent = SendModbusTelegram(port, kModbusServiceSlave, kModbusWriteSingleRegister,
                                        kSlaveAddressRegister, new_address);
    // Any code other than kPortNotOpened is filed as kNotWritten, so the typed result holds one of
    // two failures here.
    if (sent != 0) {
        change.write.failure =
            sent == kPortNotOpened ? LinkFailure::kPortNotOpened : LinkFailure::kNotWritten;
        change.step = AddressChangeStep::kNotSent;
        return change;
    }
    change.write = receive_modbus_echo(port, change.echo_register, change.echo_value);
    if (!change.write.ok()) {
        change.step = AddressChangeStep::kNotEchoed;
        return change;
    }
    // A well-formed echo can still name something else. For new address 17 only register 4 with
    // value 17 passes; a mismatch ends the run before the new address is asked.
    if (change.echo_register != kSlaveAddressRegister || change.echo_value != new_address) {
        change.step = AddressChangeStep::kEchoDiffers;
        return change;
    }
    Delay(kAddressTakePause_s);
    // The answer must now carry the new address, while at 253 the slave byte is not judged. An
    // exception response is not ok() and ends as kNotVerified, although the first check accepts
    // one as a sign of a sensor.
    change.verify = read_modbus_registers(port, new_address, kCountsRegister, 1, timeout_s);
    change.step =
        change.verify.result.ok() ? AddressChangeStep::kVerified : AddressChangeStep::kNotVerified;
    return change;
}

std::string address_change_text(const AddressChange& change, int new_address) {
    const std::string address = std::to_string(new_address);
    switch (change.step) {
        case AddressChangeStep::kVerified:
            return {};
        case AddressChangeStep::kRefused:
            return service_check_text(change.check) +
                   ": the address goes to 253, which every sensor on the line takes; connect one "
                   "sensor at a time. Nothing was written";
        case AddressChangeStep::kNotSent:
            return std::string("the address change could not be sent: ") +
                   link_failure_text(change.write.failure);
        case AddressChangeStep::kNotEchoed:
            return std::string("the address change was not confirmed: ") +
                   link_failure_text(change.write.failure);
        case AddressChangeStep::kEchoDiffers:
            return "the sensor echoed register " + std::to_string(change.echo_register) +
                   " value " + std::to_string(change.echo_value) + " instead of register " +
                   std::to_string(kSlaveAddressRegister) + " value " + address;
        case AddressChangeStep::kNotVerified:
            return "the sensor confirmed address " + address + " but does not answer there (" +
                   link_failure_text(change.verify.result.failure) + ")";
    }
    // Reached only by a step that is no enumerator; it yields the same empty text as success.
    return {};
}
