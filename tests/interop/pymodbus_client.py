"""pymodbus as a Modbus master against solvanti-sim (in Modbus mode, steady readings, slave 1).

Usage: pymodbus_client.py DEVICE. Prints one line per check and "all passed" at the end; exits 1
at the first failed check. Even parity cannot be set on a pseudo-terminal through pyserial (the
kernel refuses it), and the pty carries no parity anyway: the line is opened 8N1.
"""
import sys
import time

from pymodbus.client import ModbusSerialClient
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.pdu import ExceptionResponse

REGISTERS = [12150, 666, 0, 812]


def check(what, ok, detail=""):
    print(("ok   " if ok else "FAIL ") + what + ("" if ok else ": " + str(detail)))
    if not ok:
        sys.exit(1)


def main():
    client = ModbusSerialClient(port=sys.argv[1], framer=ModbusRtuFramer, baudrate=9600,
                                parity="N", stopbits=1, bytesize=8, timeout=1,
                                broadcast_enable=True)
    check("connect", client.connect())
    for first in range(4):
        for count in range(1, 5 - first):
            r = client.read_holding_registers(first, count, slave=1)
            check(f"read {count} from {first}", not r.isError() and
                  r.registers == REGISTERS[first:first + count], r)
    for what, r, code in [
            ("function 4", client.read_input_registers(3, 1, slave=1), 1),
            ("register 4", client.read_holding_registers(4, 1, slave=1), 2),
            ("registers 3 to 4", client.read_holding_registers(3, 2, slave=1), 2),
            ("count 126", client.read_holding_registers(0, 126, slave=1), 3),
            ("address 0 at 253", client.write_register(4, 0, slave=253), 3),
            ("address at the own slave", client.write_register(4, 9, slave=1), 2)]:
        check(f"{what}: exception {code}",
              isinstance(r, ExceptionResponse) and r.exception_code == code, r)
    r = client.write_register(4, 17, slave=0)
    check("broadcast write of the address, no response awaited", not hasattr(r, "isError") or
          not r.isError(), r)
    # pymodbus 3.0 sends the next request within a few milliseconds of a broadcast, less than
    # the 3.5 characters between frames: a conforming slave would take both for one broken
    # frame. A master gives the slaves time to carry out a broadcast.
    time.sleep(0.1)
    r = client.read_holding_registers(3, 1, slave=17)
    check("read at the new address", not r.isError() and r.registers == [812], r)
    client.close()
    print("all passed")


main()
