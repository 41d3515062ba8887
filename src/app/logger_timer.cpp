#include "app/logger_timer.h"

namespace {

// Stands in for the logger's tick until that exists. The timer is created disabled and
// nothing enables it yet, so this is never called in practice; it does nothing if it is.
int logger_tick_not_yet_available(int, int, int, void*, int, int) {
    return 0;
}

}  // namespace

AsyncCallbackPtr logger_tick_function() {
    return logger_tick_not_yet_available;
}
