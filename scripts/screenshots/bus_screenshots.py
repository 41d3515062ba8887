"""Photographs the window on solvanti-sim's bus of three sensors (slaves 3, 7, 11) under a
virtual display with openbox: the Modbus page after Scan bus, the Measurement page logging
Modbus at slave 7, and the dialog of Address sensors one by one after a refused sensor (all
three answer at 253). The window is driven over AT-SPI (tests/a11y/atspi_window.py).

    /usr/bin/python3 scripts/screenshots/bus_screenshots.py OUT_DIR [--bin build/bin]
"""

import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "a11y"))
sys.path.insert(0, HERE)
from atspi_window import WindowOnBus  # noqa: E402
from screen_runs import main, screen_with_openbox  # noqa: E402


def scenes(bin_dir, out, size):
    with screen_with_openbox(out, size) as screen:
        bus = screen.bus
        folder = tempfile.mkdtemp(prefix="bus-shots-", dir=bus.folder)
        line = os.path.join(folder, "bus")
        config = os.path.join(folder, "config", "solvanti-config")
        os.makedirs(config)
        with open(os.path.join(config, "preferences.ini"), "w") as f:
            f.write("[logger]\nprotocol=1\n")  # Modbus, as the last run left it
        with WindowOnBus(bin_dir, bus=bus, sim_line=line,
                         sim_args=["--steady", "--bus", "slaves=3,7,11,link=" + line],
                         env={"XDG_CONFIG_HOME": os.path.dirname(config)}) as w:
            w.pump(1.0)
            w.show_page("Modbus")
            w.press("BusScanButton")
            w.wait_until(lambda: w.text("StatusText") in ("OK!", "Error!"), 60, "the scan")
            screen.shot("bus-scan")
            w.control("ModbusAddressInput").queryValue().currentValue = 7
            w.show_page("Measurement")
            w.press("StartStopLoggingButton")
            w.wait_until(lambda: w.table_size("LoggerTable")[0] >= 3
                         and w.cell("LoggerTable", 2, 5) != "", 30, "three rows")
            screen.shot("modbus-logging")
            w.press("StartStopLoggingButton")
            w.show_page("Modbus")
            w.press("CommissionButton")
            w.answer("Address this sensor")
            w.wait_until(lambda: w.text("StatusText") == "Error!", 30, "the refusal")
            screen.shot("commission-refused")
            w.answer("Finish")


if __name__ == "__main__":
    sys.exit(main(__doc__, __file__, scenes))
