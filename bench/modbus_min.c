/* The yardstick of cli_process_bench: a minimal libmodbus program, as a C tool would be written.
 *   modbus_min --help
 *   modbus_min DEVICE SLAVE REGISTER    one holding register, 9600 8E1; prints its value */
#include <modbus.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "--help") == 0) {
        puts("usage: modbus_min DEVICE SLAVE REGISTER");
        return 0;
    }
    if (argc != 4) return 2;
    modbus_t* ctx = modbus_new_rtu(argv[1], 9600, 'E', 8, 1);
    if (ctx == NULL || modbus_set_slave(ctx, atoi(argv[2])) != 0 || modbus_connect(ctx) != 0) {
        return 1;
    }
    uint16_t value = 0;
    const int rc = modbus_read_registers(ctx, atoi(argv[3]), 1, &value);
    if (rc == 1) printf("%u\n", value);
    modbus_close(ctx);
    modbus_free(ctx);
    return rc == 1 ? 0 : 1;
}
