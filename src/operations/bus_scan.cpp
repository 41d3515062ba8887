// Scan bus on the Modbus page: every slave address from 1 to 247 is asked for its readings
// with a short time-out, and the sensors that answer are listed in BusScanTable as they are
// found. Choosing a row puts its slave address into ModbusAddressInput.
#include <cstdio>
#include <string>
#include <vector>

#include "link/link_lock.h"
#include "link/link_state.h"
#include "link/modbus_bus.h"
#include "operations/exchange_report.h"
#include "operations/operation_steps.h"
#include "operations/operations.h"
#include "panel/panel_contract.h"
#include "platform/wait_hook.h"
#include "sensor/modbus_measurement.h"
#include "sensor/modbus_scaling.h"
#include "ui/ui.h"

namespace {

// The scan list, the texts and the check of a chosen row share these two limits, so a change here
// reaches them all.
constexpr int kFirstScanSlave = 1;
constexpr int kLastScanSlave = 247;

void log_modbus(const std::string& text) {
    append_log(ModbusPage, ModbusLog, text.c_str());
}

std::string sensors_text(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " sensor" : " sensors");
}

// Joins the addresses for the summary: 3 and 17 give "3, 17", and an empty list gives "".
std::string slaves_text(const std::vector<int>& slaves) {
    std::string text;
    for (const int slave : slaves) text += (text.empty() ? "" : ", ") + std::to_string(slave);
    return text;
}

void show_scan_status(const std::string& text) {
    SetCtrlVal(ModbusPage, BusScanStatus, text.c_str());
}

// A sensor that answered cleanly: its readings. Something else that answered (two sensors at
// one address collide, or a sensor refused the read): the slave, and what came instead.
void list_answer(const BusScanHit& hit) {
    const std::string slave = std::to_string(hit.slave);
    const auto m = solvanti::sensor::measurement_from_registers(hit.read.values);
    if (hit.read.result.ok() && m) {
        const std::string counts = format_counts(m->counts);
        const std::string water = format_water_content(m->water_content);
        const std::string temperature = format_temperature(m->temperature);
        const std::string cells[] = {slave, counts, water, temperature};
        AppendTableRow(ModbusPage, BusScanTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
        // The degree sign ends its own literal because a hex escape takes in every hex digit that
        // follows: a C directly after \xB0 would be read as part of the escape.
        log_modbus("Slave " + slave + ": counts " + counts + ", water content " + water +
                   " %, temperature " + temperature +
                   " \xC2\xB0"
                   "C\n");
        return;
    }
    // Only an exception and a foreign answer get their own wording; whatever else reaches this
    // point is listed as garbled.
    const LinkFailure failure = hit.read.result.failure;
    const std::string why = failure == LinkFailure::kException
                                ? "exception " + std::to_string(hit.read.result.exception_code)
                            : failure == LinkFailure::kForeign
                                ? std::string("answered as another slave")
                                : std::string("garbled: two sensors at this address?");
    // The slave stays in column 1, where bus_scan_row_chosen reads it, so this row can be chosen
    // like one with readings.
    const std::string cells[] = {slave, why, "", ""};
    AppendTableRow(ModbusPage, BusScanTable, cells, VAL_CENTER_CENTER_JUSTIFIED);
    log_modbus("Slave " + slave + ": " + why + "\n");
}

// Returns whether the scan went through every address and found a sensor.
bool scan(int port) {
    std::vector<int> slaves;
    for (int slave = kFirstScanSlave; slave <= kLastScanSlave; ++slave) slaves.push_back(slave);
    std::vector<int> found;
    const BusScanResult result = scan_modbus_bus(
        port, slaves, solvanti::sensor::kMeasurementFirstRegister,
        solvanti::sensor::kMeasurementRegisterCount, kBusScanTimeout_s,
        [&found](const BusScanHit& hit) {
            // Only a clean result counts as found. Other answers are still listed in the table and
            // the log, but enter neither the summary's count nor the return value.
            if (hit.read.result.ok()) found.push_back(hit.slave);
            list_answer(hit);
        },
        [&found](std::size_t done, std::size_t total) {
            show_scan_status("Slave " + std::to_string(done) + " of " + std::to_string(total) +
                             ", " + sensors_text(found.size()) + " found");
            // False once the operation is cancelled, which asks the scan to stop before the
            // remaining addresses.
            return !solvanti::platform::cancelled_here();
        });
    const bool cancelled = solvanti::platform::cancelled_here();
    // Cancel takes precedence: a port failure that turns up in a cancelled scan is told as the
    // cancel.
    const bool port_failed = !cancelled && (!result.port.ok() || result.device_gone);
    // Turns the count of asked slaves into an address: 5 asked gives 1 - 1 + 5 = 5, and none asked
    // gives 0. The port failure text names the address after it, here 6.
    const int last_asked = kFirstScanSlave - 1 + static_cast<int>(result.asked);

    std::string summary;
    if (port_failed) {
        note_outcome(classify_exchange(port, result.port, 0, nullptr), port, false);
        summary = "Scan stopped at slave " + std::to_string(last_asked + 1) +
                  ": the port could not be used";
    } else if (cancelled) {
        note_outcome(LineOutcome::kCancelled, port, false);
        summary = "Scan cancelled after slave " + std::to_string(last_asked) + " of " +
                  std::to_string(kLastScanSlave);
    } else {
        summary =
            "Scanned " + std::to_string(kFirstScanSlave) + " to " + std::to_string(kLastScanSlave);
    }
    // Added to all three endings, so a stopped or cancelled scan still names what it found. A full
    // scan that found slaves 3 and 17 reads "Scanned 1 to 247: found 2 sensors (3, 17)".
    summary += found.empty()
                   ? ": no sensor answered"
                   : ": found " + sensors_text(found.size()) + " (" + slaves_text(found) + ")";
    show_scan_status(summary);
    log_modbus("\n" + summary + ".\n");
    // Silence is noted only for a complete scan; the two early endings have noted their own
    // outcome above.
    if (!port_failed && !cancelled && found.empty()) {
        note_outcome(LineOutcome::kSilent, port, false);
    }
    return !port_failed && !cancelled && !found.empty();
}

}  // namespace

int scan_bus(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // Held until the function returns, so the whole scan runs under one lock. The button's guard
    // is declared later and therefore ends first.
    solvanti::link::LinkGuard link;
    show_busy("Scan bus");
    DimmedWhileRunning dimmed(ModbusPage, BusScanButton);
    const int port = read_com_port();
    // A count of -1 removes every row from the first on, so results of an earlier scan do not mix
    // with the new ones.
    DeleteTableRows(ModbusPage, BusScanTable, 1, -1);
    reset_log(
        ModbusPage, ModbusLog,
        ("Scanning the bus on COM " + std::to_string(port) + ", slaves " +
         std::to_string(kFirstScanSlave) + " to " + std::to_string(kLastScanSlave) + "...\n\n")
            .c_str());
    show_result(scan(port));
    return 0;
}

int bus_scan_row_chosen(int, int, int event, void*, int row, int) {
    if (event != EVENT_LEFT_CLICK && event != EVENT_ACTIVATED) return 0;
    std::string slave_text;
    if (GetTableCellVal(ModbusPage, BusScanTable, MakePoint(1, row), slave_text) != 0) return 0;
    int slave = 0;
    // Builds the number digit by digit: "17" gives 1, then 1 * 10 + 7 = 17. Any other character
    // leaves the address input as it was, and an empty cell gives 0, which the range check turns
    // away.
    for (const char c : slave_text) {
        if (c < '0' || c > '9') return 0;
        slave = slave * 10 + (c - '0');
    }
    if (slave < kFirstScanSlave || slave > kLastScanSlave) return 0;
    SetCtrlVal(ModbusPage, ModbusAddressInput, slave);
    return 0;
}
