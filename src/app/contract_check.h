#pragma once
// What the code requires of the panel file beyond loading: the five pages of MainTabs and every
// control it addresses by number. Checked once at start so that a damaged or outdated panel file
// is named at once, not when an operation first fails to find its control.

#include <string>
#include <vector>

// One entry per missing page or control, e.g. "ModbusPage (page 4 of MainTabs)" or
// "MeasurementPage/LoggerTable (control 2)". Empty when everything is there. Call after the
// page handles are taken; a missing page is named once, not with each of its controls.
std::vector<std::string> MissingContractParts();
