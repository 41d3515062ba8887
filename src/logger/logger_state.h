#pragma once
// Program-wide state of the measurement logger, alive for the whole run.
//
// Who touches what, and why no lock of its own is needed:
// - logging_active is read and written on the UI thread only (the start/stop button).
// - logger_file is written on the UI thread only while no tick runs: a start sets it before it
//   enables the timer, a stop clears it after the running tick has ended. The tick reads it.
//   The timer's own hand-over (enable, tick, wait for idle) orders these accesses.
// - logger_timer is set once at start-up, before the timer is ever enabled.

// 1 while logging runs, 0 otherwise (0 at program start).
inline int logging_active = 0;

// The open log file, or -1 while the logger has no file. A tick writes a line only when it is
// not -1.
inline int logger_file = -1;

// Id of the logger's periodic timer; 0 until start-up has created it (negative if that failed).
// Created disabled with an interval of 0.1 s; enabled while logging runs; never discarded while
// the program runs.
inline int logger_timer = 0;
