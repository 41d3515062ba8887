#pragma once
// The one-register Modbus read that the Modbus page's readings and the switch to Modbus share:
// function 3, count 1, one request and one 7-byte response (link/modbus_exchange.h), no retry.

struct OneRegisterRead {
    bool sent = false;  // the request went out (when not, no response was read)
    int result = 0;     // the send's result when !sent, else the reader's (0, -3, -4)
    int value = 0;      // the register's value when result is 0
};

// Call with the link lock held; the port is closed by the reader, or left as a failed send
// leaves it.
OneRegisterRead read_one_register(int port, int slave, int reg);

// What the log adds after a failed reading's own texts: the exception the sensor answered
// with, as "\nModbus exception 2: illegal data address"; "" when the response was none.
const char* modbus_failure_detail();
