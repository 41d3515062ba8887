/*
 * Reads a Modbus sensor's values into CLI records and changes its bus address. Measuring and
 * logging share read_measurement, which makes one register request and either fills the three
 * values or marks the record failed; the callers differ in the fields they add around it. The
 * address change leaves the exchange to change_modbus_address_checked and turns the step it ended
 * at into a status, an error code and a message.
 */
#include "cli/cli_modbus.h"

#include "link/modbus_address_change.h"
#include "link/modbus_exchange.h"
#include "sensor/modbus_measurement.h"
#include "sensor/modbus_scaling.h"

namespace sp = solvanti::sensor;

namespace {

// The three values of one request into the record, as the window shows them; null when the
// request failed.
void read_measurement(PortSession& s, CliRecord& record, int slave) {
    // Set before the request, so that a failed one still leaves the three keys in the record, as
    // nulls.
    record.values["counts"] = nullptr;
    record.values["water_content"] = nullptr;
    record.values["temperature"] = nullptr;
    std::vector<std::uint16_t> registers;
    const Outcome o = s.modbus_read_registers(slave, sp::kMeasurementFirstRegister,
                                              sp::kMeasurementRegisterCount, registers);
    if (!o.ok()) {
        record.fail(o.status, o.code, o.message);
        return;
    }
    const auto m = sp::measurement_from_registers(registers);
    if (!m) return;  // the link gives every register asked for, or fails
    record.values["counts"] = format_counts(m->counts);
    record.values["water_content"] = format_water_content(m->water_content);
    record.values["temperature"] = format_temperature(m->temperature);
}

}  // namespace

CliRecord modbus_measure(PortSession& s, int slave) {
    CliRecord record = new_slave_record(s, "modbus measure", slave);
    read_measurement(s, record, slave);
    return record;
}

CliRecord modbus_measure_once(PortSession& s, int slave, int reading) {
    // Taken before the request, so the reading carries the time it was begun and not the time the
    // reply arrived.
    const LocalTimeStamp stamp = local_time_stamp();
    CliRecord record = new_slave_record(s, "measure", slave);
    record.values["reading"] = reading;
    read_measurement(s, record, slave);
    record.values["supply_voltage"] = nullptr;
    attach_reading(record, reading, stamp, solvanti::reading::kReadingValues.size());
    return record;
}

LogRowResult modbus_log_row(PortSession& s, int slave, int index) {
    const LocalTimeStamp stamp = local_time_stamp();
    CliRecord record = new_slave_record(s, "log", slave);
    start_log_record(record, index, stamp);
    read_measurement(s, record, slave);
    return finish_log_row(std::move(record), index, stamp);
}

CliRecord modbus_address_checked(PortSession& s, int new_address, bool force) {
    CliRecord record = new_record(s, "modbus-address");
    record.values["modbus_address"] = new_address;
    // Stays false on every path but kVerified, the early return for an unopened port included.
    record.values["verified"] = false;
    // Without a COM number there is nothing to send on; a link result filled in by hand lets
    // modbus_outcome word this failure as it does those of a real exchange.
    if (s.port().com <= 0) {
        LinkResult unopened;
        unopened.failure = LinkFailure::kPortNotOpened;
        const Outcome o = s.modbus_outcome(unopened);
        record.fail(o.status, o.code, o.message);
        return record;
    }
    const AddressChange c =
        change_modbus_address_checked(s.port().com, new_address, force, modbus_timeout_s());
    const std::string& dev = s.port().device;
    // Recorded before the step is looked at, so a forced change keeps what the bus check found
    // even when it then fails.
    if (c.forced) record.values["forced"] = service_check_text(c.check);
    switch (c.step) {
        case AddressChangeStep::kVerified:
            record.values["verified"] = true;
            break;
        case AddressChangeStep::kRefused:
            // Silence gives status 1 and any other refused answer 3, so a caller can tell the two
            // apart.
            if (c.check.answer == ServiceAnswer::kNone) {
                record.fail(1, "no_reply",
                            "no sensor answers at 253 on " + dev +
                                " (is it in Modbus mode?): nothing was written; --force writes "
                                "anyway");
            } else {
                record.fail(3, "several_sensors",
                            "on " + dev + ": " + address_change_text(c, new_address) +
                                " (--force writes to every sensor that hears it)");
            }
            break;
        // Both take status and code from the write's own result; the prefix marks the case where
        // the confirmation is what failed.
        case AddressChangeStep::kNotSent:
        case AddressChangeStep::kNotEchoed: {
            const Outcome o = s.modbus_outcome(c.write);
            record.fail(o.status, o.code,
                        c.step == AddressChangeStep::kNotEchoed
                            ? "address change not confirmed: " + o.message
                            : o.message);
            break;
        }
        case AddressChangeStep::kEchoDiffers:
            record.fail(3, "echo_mismatch",
                        "on " + dev + ": " + address_change_text(c, new_address));
            break;
        case AddressChangeStep::kNotVerified: {
            const Outcome o = s.modbus_outcome(c.verify.result);
            // The check at the new address may end with status 0 and still not verify the change;
            // 1 replaces it so that this failure never carries status 0. Other statuses pass
            // through unchanged.
            record.fail(o.status == 0 ? 1 : o.status, "not_verified",
                        "sensor at " + dev + " confirmed address " + std::to_string(new_address) +
                            " but does not answer there: " + o.message);
            break;
        }
    }
    return record;
}
