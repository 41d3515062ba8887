#pragma once
// The sensor operations of the main window, bound by name through the panel file. Each is a
// control callback that acts on the commit event only (every other event returns 0 at once and
// changes nothing), runs to its end on the UI thread while holding the link lock, and returns 0.
// Each shows its result by StatusLed / StatusText (green "OK!" or red "Error!") and its dialogue
// in CommLog (framed operations) or ModbusLog (mode switching, Modbus operations).

// Framed protocol, SettingsPage / MeasurementPage / ProgrammingPage.
int ReadAllSettingsFromSensor(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
int perform_single_measurement(int panel, int control, int event, void* callbackData,
                               int eventData1, int eventData2);
// Refuses an IDN longer than kMaxIdnLength (red "Error!", nothing sent).
int program_idn(int panel, int control, int event, void* callbackData, int eventData1,
                int eventData2);
int program_Zeta_address(int panel, int control, int event, void* callbackData, int eventData1,
                         int eventData2);
int program_Zeta_family(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);

// Protocol mode switching, ModbusPage.
int switch_to_ZETA(int panel, int control, int event, void* callbackData, int eventData1,
                   int eventData2);
int switch_to_MODBUS(int panel, int control, int event, void* callbackData, int eventData1,
                     int eventData2);

// Modbus operations, ModbusPage.
int change_modbus_address(int panel, int control, int event, void* callbackData, int eventData1,
                          int eventData2);
int read_counts_via_modbus(int panel, int control, int event, void* callbackData, int eventData1,
                           int eventData2);
int read_water_content_via_modbus(int panel, int control, int event, void* callbackData,
                                  int eventData1, int eventData2);
int read_temperature_via_modbus(int panel, int control, int event, void* callbackData,
                                int eventData1, int eventData2);

// The bus, ModbusPage. Scan bus asks every slave from 1 to 247 for its readings (one request of
// registers 0 to 3, a short time-out) and lists those that answer in BusScanTable as they are
// found; green when it went through and found one, red when none answered, the port failed or
// the user cancelled (what was found stays listed). A click, Enter or a double-click on a row
// puts its slave into ModbusAddressInput.
int scan_bus(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int bus_scan_row_chosen(int panel, int control, int event, void* callbackData, int eventData1,
                        int eventData2);
// Address sensors one by one: a dialog asks for one sensor at a time, which gets the next free
// address (written to 253 once exactly one sensor answers there) and is checked at it.
int commission_modbus_sensors(int panel, int control, int event, void* callbackData, int eventData1,
                              int eventData2);
