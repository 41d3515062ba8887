#pragma once
// Reading the calibration curve from the sensor ("GetCPs!") into CalibrationTable; the reply's
// parsing is in sensor/calibration_commands.h.

#include "sensor/calibration_commands.h"
