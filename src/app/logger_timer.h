#pragma once
// The logger's periodic timer, created disabled at start-up; the logger enables and disables
// it. Never discarded while the program runs.

#include "platform/timer.h"

// Timer id; 0 until start-up has created it (negative if that failed).
inline int logger_timer = 0;

// The function the timer calls on every tick.
AsyncCallbackPtr logger_tick_function();
