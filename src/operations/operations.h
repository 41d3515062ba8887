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
