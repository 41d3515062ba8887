#include "app/callback_table.h"

#include <array>

#include "app/about_box.h"
#include "app/comm_log_callbacks.h"
#include "app/manual.h"
#include "app/window_callbacks.h"
#include "calibration/calibration_callbacks.h"
#include "logger/logger_control.h"
#include "logger/logger_outputs.h"
#include "operations/operations.h"

// The program's functions that a panel file may name, one row each; start-up reports every
// `callback` of the panel file that has no row here.
//
// Window (app/):        quit_program, check_communication_window_button,
//                       hide_communication_panel
// Sensor operations:    ReadAllSettingsFromSensor, perform_single_measurement, program_idn,
//                       program_Zeta_address, program_Zeta_family, switch_to_ZETA,
//                       switch_to_MODBUS
// Modbus operations:    change_modbus_address, read_counts_via_modbus,
//                       read_water_content_via_modbus, read_temperature_via_modbus
// Calibration:          CalibrationTable_Callback, modify_x_min_max_value,
//                       read_calibration_curve_from_Solvanti,
//                       program_calibration_curve_to_Solvanti, save_calibration_table_to_file,
//                       read_calibration_file_to_table
// Logger:               start_stop_logger_measurement, select_path_for_loggerfile
// Beyond those, the window's own: the bus (scan_bus, bus_scan_row_chosen,
// commission_modbus_sensors on the Modbus page), save_communication_log, clear_communication_log,
// comm_log_time_stamps_changed (communication window), show_manual and show_about_box
// (Help menu).
// Never bound to a control: main; logger_callback (the logger timer's tick, see
// logger_timer.cpp); SendZetaMessage, send_zeta_message, receive_zeta_message,
// SendModbusTelegram, ReceiveModbusTelegram, ReceiveModbusTelegram7, calcCRC16 (link routines).
namespace {

constexpr std::array kCallbacks{
    CallbackEntry{"quit_program", quit_program},
    CallbackEntry{"check_communication_window_button", check_communication_window_button},
    CallbackEntry{"hide_communication_panel", hide_communication_panel},
    CallbackEntry{"ReadAllSettingsFromSensor", ReadAllSettingsFromSensor},
    CallbackEntry{"perform_single_measurement", perform_single_measurement},
    CallbackEntry{"program_idn", program_idn},
    CallbackEntry{"program_Zeta_address", program_Zeta_address},
    CallbackEntry{"program_Zeta_family", program_Zeta_family},
    CallbackEntry{"switch_to_ZETA", switch_to_ZETA},
    CallbackEntry{"switch_to_MODBUS", switch_to_MODBUS},
    CallbackEntry{"change_modbus_address", change_modbus_address},
    CallbackEntry{"read_counts_via_modbus", read_counts_via_modbus},
    CallbackEntry{"read_water_content_via_modbus", read_water_content_via_modbus},
    CallbackEntry{"read_temperature_via_modbus", read_temperature_via_modbus},
    CallbackEntry{"scan_bus", scan_bus},
    CallbackEntry{"bus_scan_row_chosen", bus_scan_row_chosen},
    CallbackEntry{"commission_modbus_sensors", commission_modbus_sensors},
    CallbackEntry{"start_stop_logger_measurement", start_stop_logger_measurement},
    CallbackEntry{"select_path_for_loggerfile", select_path_for_loggerfile},
    CallbackEntry{"broker_address_changed", broker_address_changed},
    CallbackEntry{"log_format_chosen", log_format_chosen},
    CallbackEntry{"logger_protocol_chosen", logger_protocol_chosen},
    CallbackEntry{"CalibrationTable_Callback", CalibrationTable_Callback},
    CallbackEntry{"modify_x_min_max_value", modify_x_min_max_value},
    CallbackEntry{"read_calibration_curve_from_Solvanti", read_calibration_curve_from_Solvanti},
    CallbackEntry{"program_calibration_curve_to_Solvanti", program_calibration_curve_to_Solvanti},
    CallbackEntry{"save_calibration_table_to_file", save_calibration_table_to_file},
    CallbackEntry{"read_calibration_file_to_table", read_calibration_file_to_table},
    // Beyond the 31: programming with backup, sensor profiles, capturing a point.
    CallbackEntry{"show_backups", show_backups},
    CallbackEntry{"save_sensor_profile", save_sensor_profile},
    CallbackEntry{"apply_sensor_profile", apply_sensor_profile},
    CallbackEntry{"capture_calibration_point", capture_calibration_point},
    CallbackEntry{"save_communication_log", save_communication_log},
    CallbackEntry{"clear_communication_log", clear_communication_log},
    CallbackEntry{"comm_log_time_stamps_changed", comm_log_time_stamps_changed},
    CallbackEntry{"show_about_box", show_about_box},
    CallbackEntry{"show_manual", show_manual},
};

}  // namespace

std::span<const CallbackEntry> callback_table() {
    return kCallbacks;
}
