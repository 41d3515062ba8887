#pragma once
// Saving CalibrationTable to a calibration file and loading it back; the file's format is in
// sensor/calibration_file_format.h.

#include "sensor/calibration_file_format.h"
