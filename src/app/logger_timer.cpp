/*
 * Ties the logger's periodic timer to its tick code, logger_callback.
 */
#include "app/logger_timer.h"

#include "logger/logger_tick.h"

AsyncCallbackPtr logger_tick_function() {
    return logger_callback;
}
