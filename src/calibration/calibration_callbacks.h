#pragma once
// The callbacks of CalibrationPage that the panel file binds by name. Each returns 0 and does
// nothing for an event it does not act on.

// CalibrationTable. Value change (event data 1 = row): the row check of that row. Commit:
// the curve is redrawn from the table (texts of 1 to 9 characters; the x range follows from
// two points on). The toolkit raises the value change first, so the redraw sees the colours
// the check has just set.
int CalibrationTable_Callback(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);

// GraphXMin and GraphXMax, on commit: the x axis takes GraphXMin..GraphXMax when the maximum
// is above the minimum; otherwise nothing changes.
int modify_x_min_max_value(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);

// ReadCurveButton, on commit: "GetCPs!". A reply empties the table, fills it from the reply
// (colours stay) and redraws the curve; without a reply the table and the graph stay as they
// were. Green "OK!" or red "Error!".
int read_calibration_curve_from_Solvanti(int panel, int control, int event, void* callbackData,
                                         int eventData1, int eventData2);

// ProgramCurveButton, on commit: the valid control points in table order as one "SetCPs!"
// command. Incomplete rows, red cells, a table without points and counts out of order are
// shown in pop-ups before anything is sent (the last two refuse, red "Error!"). The reply must
// be a non-empty part of the command (letter case ignored): green "OK!", else red "Error!".
int program_calibration_curve_to_Solvanti(int panel, int control, int event, void* callbackData,
                                          int eventData1, int eventData2);

// SaveCurveFileButton, on commit: the 15 rows as "Line i:counts;water" lines with CR LF into a
// file the user picks. The file is replaced in one step, so a failed save leaves the old one
// whole.
int save_calibration_table_to_file(int panel, int control, int event, void* callbackData,
                                   int eventData1, int eventData2);

// LoadCurveFileButton, on commit: the first 15 lines of a file the user picks into the rows
// (colours stay), then the curve is redrawn (texts of 2 to 99 characters).
int read_calibration_file_to_table(int panel, int control, int event, void* callbackData,
                                   int eventData1, int eventData2);

// ProgrammingBackupsButton and CurveBackupsButton, on commit: the backups taken before
// programming, by sensor and newest first; the chosen one goes into the table (a curve) or the
// programming inputs (IDN, address, family id), a profile backup into both. Nothing is sent.
int show_backups(int panel, int control, int event, void* callbackData, int eventData1,
                 int eventData2);

// SaveProfileButton, on commit: a file is chosen, then IDN, Zeta address, family id, firmware
// version, serial number and curve are read from the sensor and written into it as a profile.
int save_sensor_profile(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);

// ApplyProfileButton, on commit: a profile file is chosen and checked (a damaged or foreign one
// is refused with a pop-up and nothing is sent), then its IDN, address, family id and curve are
// programmed with a backup first and the curve read back; a pop-up and CommLog sum up what
// changed. Firmware version and serial number are never programmed.
int apply_sensor_profile(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);

// CapturePointButton, on commit: counts readings averaged into a new point whose reference
// water content the user gives; it goes into the row that keeps the counts ascending.
int capture_calibration_point(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
