#include "link/modbus_dump.h"

#include <mutex>
#include <utility>

#include "platform/panel_contract.h"
#include "platform/ui.h"

namespace {

std::mutex& dump_mutex() {
    static std::mutex m;
    return m;
}

ModbusDumpObserver& dump_observer() {
    static ModbusDumpObserver observer;
    return observer;
}

}  // namespace

void set_modbus_dump_observer(ModbusDumpObserver observer) {
    std::lock_guard lock(dump_mutex());
    dump_observer() = std::move(observer);
}

void modbus_dump(const char* line) {
    if (ModbusPage != 0) {
        SetCtrlVal(ModbusPage, ModbusLog, line);
    }
    ModbusDumpObserver observer;
    {
        std::lock_guard lock(dump_mutex());
        observer = dump_observer();
    }
    if (observer) {
        observer(line);
    }
}
