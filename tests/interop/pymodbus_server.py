"""pymodbus as a Modbus RTU server (any slave address) for the tool to talk to.

Usage: pymodbus_server.py DEVICE MODE. Holding registers 0 to 15 hold 12345, 2345, 0, 812 and
then zeros; reading beyond them gives exception 2. MODE says how every response goes out:
  normal    as pymodbus builds it
  foreign   from slave 2, whoever was asked
  trailing  with one extra byte 00 after its CRC
  late      2.1 s after the request, later than the tool's 2.0 s time-out (the first response
            only: later ones are normal, so that the test can see which answer comes next)
Prints "ready" once the port is open. Even parity cannot be set on a pseudo-terminal through
pyserial (the kernel refuses it), and the pty carries no parity anyway: the line is 8N1.
"""
import asyncio
import sys
import time

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import StartAsyncSerialServer

DEVICE, MODE = sys.argv[1], sys.argv[2]
late_done = False


def manipulate(response):
    global late_done
    if MODE == "foreign":
        response.unit_id = 2
    elif MODE == "trailing":
        return ModbusRtuFramer(None).buildPacket(response) + b"\x00", True
    elif MODE == "late" and not late_done:
        late_done = True
        time.sleep(2.1)
    return response, False


async def main():
    block = ModbusSequentialDataBlock(0, [12345, 2345, 0, 812] + [0] * 12)
    context = ModbusServerContext(slaves=ModbusSlaveContext(hr=block, zero_mode=True), single=True)
    server = await StartAsyncSerialServer(context=context, framer=ModbusRtuFramer, port=DEVICE,
                                          baudrate=9600, parity="N", bytesize=8, stopbits=1,
                                          response_manipulator=manipulate, defer_start=True)
    await server.start()
    print("ready", flush=True)
    await server.serve_forever()


asyncio.run(main())
