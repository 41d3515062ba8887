#pragma once
// The contract between the code and the panel file: panel numbers, the numbers of the
// controls that the code addresses, and the program-wide handles of panels and pages.
// Control numbers are per panel or page; the names are those the panel file gives the
// controls as objectName.

// Panel numbers in the panel file.
constexpr int kCommPanelNumber = 1;
constexpr int kMainPanelNumber = 2;

// Handles, set once by start-up before anything else runs (0 until then).
inline int MainPanel = 0;
inline int CommPanel = 0;
inline int SettingsPage = 0;
inline int ProgrammingPage = 0;
inline int CalibrationPage = 0;
inline int MeasurementPage = 0;
inline int ModbusPage = 0;

// MainPanel
constexpr int MainTabs = 2;
constexpr int ComPortSelector = 5;
constexpr int StatusLed = 7;
constexpr int StatusText = 10;
constexpr int CommWindowToggle = 12;
constexpr int QuitButton = 14;
constexpr int CancelButton = 16;

// MainPanel: the protocol mode the sensor was last seen in ("Zeta", "Modbus", "unknown"), and
// beside the status the hint a failed operation leaves when the mode last seen is the other
// protocol's ("" otherwise). Set by the operations' result step and the port watch.
constexpr int ProtocolModeDisplay = 43;
// MainPanel: Find, which probes every port for a sensor; dimmed while logging runs.
constexpr int FindSensorButton = 41;
constexpr int ModeHintText = 44;
// MainPanel: beside the status, the last operation, how it ended and when, and after a failure
// what happened on the line and what to do (operations/exchange_report.h).
constexpr int StatusDetail = 47;

// CommPanel
constexpr int CommLog = 3;
// The time-stamped history of every dialogue since the program started (CommLog appends to it
// as it is written, the panel file's historyIn; the logger's tick writes what it gave up on).
constexpr int CommHistory = 8;

// SettingsPage
constexpr int ReadSettingsButton = 2;
constexpr int SettingsTable = 3;

// ProgrammingPage
constexpr int AddressInput = 11;
constexpr int IdnInput = 12;
constexpr int FamilyInput = 13;
constexpr int GuardedProgrammingToggle = 20;  // backup before programming, curve read-back after

// CalibrationPage
constexpr int CalibrationGraph = 2;
constexpr int CalibrationTable = 3;
constexpr int GraphXMin = 10;
constexpr int GraphXMax = 11;
constexpr int CapturePointButton = 20;

// MeasurementPage
constexpr int LoggerTable = 2;
constexpr int StartStopLoggingButton = 4;
constexpr int SingleMeasurementButton = 8;
constexpr int LogIntervalInput = 14;
constexpr int SupplyVoltageDisplay = 17;
constexpr int TemperatureDisplay = 18;
constexpr int WaterContentDisplay = 19;
constexpr int CountsDisplay = 20;
constexpr int LogFilePathDisplay = 24;
constexpr int LoggerChart = 30;  // the live chart of the logged rows

// ModbusPage
constexpr int ChangeModbusAddressButton = 2;
constexpr int SwitchToModbusButton = 3;
constexpr int ReadTemperatureButton = 4;
constexpr int ReadWaterContentButton = 5;
constexpr int ReadCountsButton = 6;
constexpr int SwitchToZetaButton = 7;
constexpr int ModbusLog = 10;
constexpr int ModbusTemperatureDisplay = 15;
constexpr int ModbusWaterContentDisplay = 17;
constexpr int ModbusCountsDisplay = 19;
constexpr int ModbusAddressInput = 23;
constexpr int NewModbusAddressInput = 24;
// ModbusPage: the bus. Scan bus lists the sensors that answer from 1 to 247 (slave, counts,
// water content, temperature); choosing a row puts its slave into ModbusAddressInput. The
// commissioning dialog gives sensors their addresses one at a time.
constexpr int BusScanButton = 30;
constexpr int BusScanTable = 31;
constexpr int CommissionButton = 32;
constexpr int BusScanStatus = 33;  // how far the scan is; what the last one found

// Status colours (0xRRGGBB).
constexpr int kColourIdle = 0x808080;
constexpr int kColourBusy = 0xFFFF00;
constexpr int kColourOk = 0x00FF00;
constexpr int kColourError = 0xFF0000;
