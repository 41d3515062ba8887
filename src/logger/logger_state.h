#pragma once
// Program-wide state of the measurement logger, alive for the whole run.

#include <string>
//
// Who touches what, and why no lock of its own is needed:
// - logging_active is read and written on the UI thread only (the start/stop button).
// - logger_file and logger_file_path are written on the UI thread only while no tick runs: a
//   start sets them before it enables the timer, a stop clears them after the running tick
//   has ended. In between only the tick touches them (it reopens a file that was taken away).
//   The timer's own hand-over (enable, tick, wait for idle) orders these accesses.
// - logger_modbus_slave is written by a start only, before it enables the timer.
// - logger_timer is set once at start-up, before the timer is ever enabled.

// 1 while logging runs, 0 otherwise (0 at program start).
inline int logging_active = 0;

// The open log file, or -1 while the logger has no file. A tick writes a line only when it is
// not -1.
inline int logger_file = -1;

// The path the log file was opened under by the start, or "" while the logger has no file.
// While it is set and logger_file is -1, the file was taken away (removed, its folder removed,
// replaced by another program) and each tick tries to open the path again.
inline std::string logger_file_path;

// The Modbus slave the logger reads, or 0 when it reads the sensor in Zeta mode. Set by a start
// (LoggerProtocolSelector, ModbusAddressInput) before it enables the timer; read by the ticks.
inline int logger_modbus_slave = 0;

// Id of the logger's periodic timer; 0 until start-up has created it (negative if that failed).
// Created disabled with an interval of 0.1 s; enabled while logging runs; never discarded while
// the program runs.
inline int logger_timer = 0;
