#pragma once
// Programming the calibration curve into the sensor ("SetCPs!"); which rows go, the pop-ups on
// the way and the reply's check are in sensor/calibration_commands.h.

#include "sensor/calibration_commands.h"
