#include "operations/modbus_read.h"

#include <string>

#include "link/modbus_exchange.h"
#include "link/modbus_telegram.h"

OneRegisterRead read_one_register(int port, int slave, int reg) {
    OneRegisterRead r;
    r.result = SendModbusTelegram(port, slave, kModbusReadHoldingRegisters, reg, 1);
    if (r.result != 0) return r;
    r.sent = true;
    int unused = 0;
    r.result = ReceiveModbusTelegram7(port, r.value, unused);
    return r;
}

const char* modbus_failure_detail() {
    // Per thread, like text_buffer: read right after the exchange.
    thread_local std::string detail;
    const ModbusResponseNote note = last_modbus_response();
    detail = note.exception_code != 0 ? "\nModbus " + describe_modbus_exception(note.exception_code)
                                      : std::string();
    return detail.c_str();
}
