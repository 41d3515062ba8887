#pragma once
// The logger's periodic timer, created disabled at start-up; the logger enables and disables
// it. Never discarded while the program runs. The id itself lives with the logger's state.

#include "logger/logger_state.h"
#include "platform/timer.h"

// The function the timer calls on every tick.
AsyncCallbackPtr logger_tick_function();
