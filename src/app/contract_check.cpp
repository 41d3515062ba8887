/*
 * Compares the loaded panels with two fixed tables, one of panels and pages and one of controls.
 * MissingContractParts first looks at the handle of each place, then asks ControlExists for the
 * controls of those places that have one. The tables hold pointers to the handle variables, so the
 * check tells something only after start-up has filled these in.
 */
#include "app/contract_check.h"

#include <array>

#include "app/app_controls.h"
#include "panel/panel_contract.h"
#include "ui/ui.h"

namespace {

// A panel or page that must be there. page_index serves only the wording of the report; nothing is
// looked up by it.
struct Place {
    const int* handle;  // read at check time: the handles are set by start-up
    const char* name;
    int page_index;  // index in MainTabs, -1 for a panel
};

// One control, with the place it must be found in and both its number and its name for the report.
struct RequiredControl {
    const Place* place;
    int number;
    const char* name;
};

const Place kMain{&MainPanel, "MainPanel", -1};
const Place kComm{&CommPanel, "CommPanel", -1};
const Place kSettings{&SettingsPage, "SettingsPage", 0};
const Place kProgramming{&ProgrammingPage, "ProgrammingPage", 1};
const Place kCalibration{&CalibrationPage, "CalibrationPage", 2};
const Place kMeasurement{&MeasurementPage, "MeasurementPage", 3};
const Place kModbus{&ModbusPage, "ModbusPage", 4};

// A place must be listed here to be reported itself. Controls of an unlisted place without a
// handle would be skipped without a word.
const std::array kPlaces{&kMain,        &kComm,        &kSettings, &kProgramming,
                         &kCalibration, &kMeasurement, &kModbus};

// Writes the control once for both fields: REQUIRED(kMain, MainTabs) gives &kMain, the number
// MainTabs and the text "MainTabs". Naming the type lets std::array work out its element type and
// length.
#define REQUIRED(place, control)  \
    RequiredControl {             \
        &place, control, #control \
    }
const std::array kRequired{
    REQUIRED(kMain, MainTabs),
    REQUIRED(kMain, ComPortSelector),
    REQUIRED(kMain, ComPortDeviceLabel),
    REQUIRED(kMain, StatusLed),
    REQUIRED(kMain, StatusText),
    REQUIRED(kMain, CommWindowToggle),
    REQUIRED(kComm, CommLog),
    REQUIRED(kSettings, ReadSettingsButton),
    REQUIRED(kSettings, SettingsTable),
    REQUIRED(kProgramming, AddressInput),
    REQUIRED(kProgramming, IdnInput),
    REQUIRED(kProgramming, FamilyInput),
    REQUIRED(kCalibration, CalibrationGraph),
    REQUIRED(kCalibration, CalibrationTable),
    REQUIRED(kCalibration, GraphXMin),
    REQUIRED(kCalibration, GraphXMax),
    REQUIRED(kMeasurement, LoggerTable),
    REQUIRED(kMeasurement, StartStopLoggingButton),
    REQUIRED(kMeasurement, SingleMeasurementButton),
    REQUIRED(kMeasurement, LogIntervalInput),
    REQUIRED(kMeasurement, SupplyVoltageDisplay),
    REQUIRED(kMeasurement, TemperatureDisplay),
    REQUIRED(kMeasurement, WaterContentDisplay),
    REQUIRED(kMeasurement, CountsDisplay),
    REQUIRED(kMeasurement, LogFilePathDisplay),
    REQUIRED(kModbus, ChangeModbusAddressButton),
    REQUIRED(kModbus, SwitchToModbusButton),
    REQUIRED(kModbus, ReadTemperatureButton),
    REQUIRED(kModbus, ReadWaterContentButton),
    REQUIRED(kModbus, ReadCountsButton),
    REQUIRED(kModbus, SwitchToZetaButton),
    REQUIRED(kModbus, ModbusLog),
    REQUIRED(kModbus, ModbusTemperatureDisplay),
    REQUIRED(kModbus, ModbusWaterContentDisplay),
    REQUIRED(kModbus, ModbusCountsDisplay),
    REQUIRED(kModbus, ModbusAddressInput),
    REQUIRED(kModbus, NewModbusAddressInput),
};
#undef REQUIRED

}  // namespace

std::vector<std::string> MissingContractParts() {
    std::vector<std::string> missing;
    for (const Place* place : kPlaces) {
        // Zero and negative handles both count as missing.
        if (*place->handle <= 0) {
            missing.push_back(std::string(place->name) +
                              (place->page_index >= 0
                                   ? " (page " + std::to_string(place->page_index) + " of MainTabs)"
                                   : std::string(" (panel)")));
        }
    }
    for (const RequiredControl& required : kRequired) {
        const int handle = *required.place->handle;
        // The handle test keeps the controls of a missing place out of the list, as the place was
        // named above.
        if (handle > 0 && !ControlExists(handle, required.number)) {
            missing.push_back(std::string(required.place->name) + "/" + required.name +
                              " (control " + std::to_string(required.number) + ")");
        }
    }
    return missing;
}
