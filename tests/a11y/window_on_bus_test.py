"""What a screen reader gets from the window: every kind of control read over the real AT-SPI
bus (pyatspi), with solvanti-sim as the sensor. Run by ctest; alone:

    /usr/bin/python3 tests/a11y/window_on_bus_test.py --bin build/bin [-v] [Test.name]
"""

import os
import re
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import atspi_window  # noqa: E402
from atspi_window import WindowOnBus  # noqa: E402

BIN_DIR = None


def setUpModule():
    atspi_window.shared_bus()


def tearDownModule():
    bus = atspi_window.shared_bus()
    folder = bus.folder
    bus.close()
    left = bus.leftovers()
    # Nothing the buses started may outlive them (the a11y bus's daemon and the registry are
    # started by the launcher, not by us).
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                if folder.encode() in f.read():
                    left.append("process %s" % pid)
        except OSError:
            pass
    if os.path.exists(folder):
        left.append(folder)
    if left:
        raise AssertionError("left behind: %s" % ", ".join(left))


def replies(log):
    """The sensor's replies in the dialogue, in order ("Sensor --> PC:812")."""
    return re.findall(r"Sensor --> PC:(.*)", log)


class OnTheBus(unittest.TestCase):
    sim_args = ["--steady"]

    def setUp(self):
        self.w = WindowOnBus(BIN_DIR, sim_args=self.sim_args)
        self.w.__enter__()
        self.addCleanup(self.w.close)

    def dialogue(self):
        """The communication window's text, as it reads once the window is opened."""
        w = self.w
        if not self.comm_open:
            w.do_action("CommWindowToggle", "Toggle")
            self.comm_open = True
        return w.text("CommLog")

    comm_open = False


class ValueDisplays(OnTheBus):
    def test_a_single_measurement_reads_as_the_window_shows_it_and_is_announced(self):
        w = self.w
        self.assertEqual(w.sim_command("counts 812"), "ok counts 812")
        w.show_page("Measurement")
        w.forget_events()
        w.press("SingleMeasurementButton")
        w.wait_for_text("StatusText", "OK!")

        self.assertEqual(w.name("CountsDisplay"), "Counts")
        self.assertEqual(w.role("CountsDisplay"), "label")
        self.assertEqual(w.text("CountsDisplay"), "812")
        # The other three as the sensor sent them, which the dialogue shows.
        shown = [w.text(n) for n in ("CountsDisplay", "WaterContentDisplay",
                                     "TemperatureDisplay", "SupplyVoltageDisplay")]
        self.assertEqual(replies(self.dialogue()), shown)
        for text in shown:
            float(text)  # a number, not a name or an empty text
        self.assertEqual(w.name("WaterContentDisplay"), "Water content in percent")

        # The lamp: a picture whose name and text say colour and meaning.
        self.assertEqual(w.role("StatusLed"), "image")
        self.assertEqual(w.name("StatusLed"), "Status lamp, green: OK")
        self.assertEqual(w.text("StatusLed"), "green: OK")

        # Each change was announced with the text it brought; the lamp's name change too.
        w.pump(0.3)
        # (Qt adds its own announcements for a display whose text can be selected: the same
        # text, once more on each layout.)
        self.assertEqual(set(w.inserted_texts("CountsDisplay")), {"812"})
        self.assertEqual(w.inserted_texts("StatusText"),
                         ["Communication\nin progress!\n\nPlease Wait!", "OK!"])
        self.assertEqual(w.inserted_texts("StatusLed"), ["yellow: busy", "green: OK"])
        self.assertTrue(w.events("StatusLed", "object:property-change:accessible-name"))

    def test_the_connection_and_log_displays_read_what_they_show(self):
        w = self.w
        self.assertEqual(w.text("ComPortDeviceLabel"), os.path.join(w.folder, "COM1"))
        self.assertEqual(w.text("ProtocolModeDisplay"), "unknown")
        w.show_page("Measurement")
        self.assertEqual(w.name("LogFilePathDisplay"), "Log file")
        self.assertEqual(w.text("LogFilePathDisplay"), "no file selected")
        self.assertEqual(w.text("StatusLed"), "grey: idle")
        # A framed answer makes the mode known.
        w.press("SingleMeasurementButton")
        w.wait_for_text("StatusText", "OK!")
        self.assertEqual(w.text("ProtocolModeDisplay"), "Zeta")

    def test_the_modbus_displays_read_what_the_sensor_answered(self):
        w = self.w
        self.assertEqual(w.sim_command("mode modbus"), "ok mode modbus")
        self.assertEqual(w.sim_command("counts 4321"), "ok counts 4321")
        w.show_page("Modbus")
        w.press("ReadCountsButton")
        w.wait_for_text("StatusText", "OK!")
        self.assertEqual(w.name("ModbusCountsDisplay"), "Counts, read over Modbus")
        self.assertEqual(w.text("ModbusCountsDisplay"), "4321")
        self.assertEqual(w.inserted_texts("ModbusCountsDisplay")[-1:], ["4321"])


class EveryKindOfControl(OnTheBus):
    def test_a_button_presses_and_a_table_reads_its_cells(self):
        w = self.w
        self.assertEqual(w.role("ReadSettingsButton"), "push button")
        self.assertEqual(w.name("ReadSettingsButton"), "Read all settings")
        w.press("ReadSettingsButton")
        w.wait_for_text("StatusText", "OK!")
        self.assertEqual(w.role("SettingsTable"), "table")
        self.assertEqual(w.table_size("SettingsTable"), (5, 2))
        self.assertEqual([w.cell("SettingsTable", r, 0) for r in range(5)],
                         ["Firmware version", "Serial number", "IDN", "Family-ID",
                          "Zeta address"])
        values = [w.cell("SettingsTable", r, 1) for r in range(5)]
        self.assertEqual(values, replies(self.dialogue()))
        self.assertEqual(values[1], "SV23-000457")

    def test_an_input_takes_text_from_assistive_technology_and_reads_it_back(self):
        w = self.w
        w.show_page("Programming")
        self.assertEqual(w.role("IdnInput"), "text")
        self.assertEqual(w.name("IdnInput"), "New IDN")
        self.assertTrue(w.control("IdnInput").queryEditableText().setTextContents("Probe 7"))
        w.pump(0.1)
        self.assertEqual(w.text("IdnInput"), "Probe 7")
        w.press("ProgramIdnButton")
        # Nothing is written before the user has seen old and new value and said yes.
        self.assertEqual(w.answer("Yes"), "IDN unknown -> Probe 7: program?")
        w.wait_for_text("StatusText", "OK!")
        self.assertIn("SetIDN!Probe 7", self.dialogue())
        # A number input: its value and the text it shows.
        self.assertEqual(w.role("ComPortSelector"), "spin button")
        self.assertEqual(w.value("ComPortSelector"), 1.0)
        self.assertEqual(w.text("ComPortSelector"), "COM 1")

    def test_a_backup_is_restored_from_the_backups_list_after_its_question(self):
        w = self.w
        w.show_page("Programming")
        self.assertTrue(w.control("IdnInput").queryEditableText().setTextContents("Probe 8"))
        w.pump(0.1)
        w.press("ProgramIdnButton")
        w.answer("Yes")
        w.wait_for_text("StatusText", "OK!")
        # The list of backups offers Load and Restore; Restore asks with old -> new first.
        w.press("ProgrammingBackupsButton")
        w.answer("Restore")
        question = w.answer("Yes")
        self.assertIn('IDN: "Probe 8" -> "Solvanti SMS-1"', question)
        self.assertIn("The backup was restored.", w.answer("OK"))
        self.assertEqual(w.text("IdnInput"), "Solvanti SMS-1")
        self.assertIn("SetIDN!Solvanti SMS-1", self.dialogue())

    def test_the_logger_file_format_and_broker_controls_read_their_names(self):
        w = self.w
        w.show_page("Measurement")
        self.assertEqual(w.role("LogFormatSelector"), "combo box")
        # A combo box reads as its choice (Qt names it by its current text on the bus).
        self.assertEqual(w.name("LogFormatSelector"), "Classic")
        self.assertEqual(w.role("BrokerToggle"), "check box")
        self.assertEqual(w.name("BrokerToggle"), "Publish to broker")
        self.assertEqual(w.role("BrokerUrlInput"), "text")
        self.assertEqual(w.name("BrokerUrlInput"), "Broker address")
        edit = w.control("BrokerUrlInput").queryEditableText()
        self.assertTrue(edit.setTextContents("mqtt://lab-pi/bench1"))
        w.pump(0.1)
        self.assertEqual(w.text("BrokerUrlInput"), "mqtt://lab-pi/bench1")
        self.assertEqual(w.name("BrokerStatusDisplay"), "Broker status")

    def test_the_calibration_table_and_graph_read_the_curve(self):
        w = self.w
        w.show_page("Calibration")
        w.press("ReadCurveButton")
        w.wait_for_text("StatusText", "OK!")
        rows, columns = w.table_size("CalibrationTable")
        self.assertEqual((rows, columns), (15, 2))
        self.assertEqual([w.cell("CalibrationTable", 1, c) for c in range(2)], ["500", "4.1"])
        self.assertEqual([w.cell("CalibrationTable", 14, c) for c in range(2)],
                         ["10000", "70.0"])
        self.assertEqual(w.name("CalibrationGraph"),
                         "Calibration curve: water content over counts")
        self.assertEqual(w.role("CalibrationGraph"), "chart")
        self.assertEqual(w.text("CalibrationGraph"),
                         "15 points, Counts 0 to 10000, Water content [%] 0 to 70")

    def test_the_logger_chart_reads_what_it_draws_and_the_lamp_follows_logging(self):
        w = self.w
        self.assertEqual(w.sim_command("counts 812"), "ok counts 812")
        w.show_page("Measurement")
        self.assertEqual(w.role("LoggerChart"), "chart")
        self.assertEqual(w.name("LoggerChart"), "Logger chart")
        self.assertEqual(w.text("LoggerChart"), "No logged rows yet")
        w.press("StartStopLoggingButton")
        w.wait_for_text("StatusText", "Logging\nin progress!")
        self.assertEqual(w.text("StatusLed"), "yellow: busy")
        w.wait_until(lambda: w.table_size("LoggerTable")[0] >= 2, 20, "two logged rows")
        w.press("StartStopLoggingButton")
        w.wait_for_text("StatusLed", "grey: idle")
        self.assertEqual(w.text("StatusText"), "")

        def chart_reads_the_table():
            # Index, date, time, counts, water content, temperature; the last row may still
            # be taking its cells when the lamp turns grey.
            rows, _ = w.table_size("LoggerTable")
            last = [w.cell("LoggerTable", rows - 1, c) for c in (3, 4, 5)]
            expected = "%d rows; Counts %s; Water content %s %%; Temperature %s \u00b0C" % (
                rows, last[0], float(last[1] or "nan"), float(last[2] or "nan"))
            seen[:] = [w.text("LoggerChart"), expected]
            return seen[0] == expected and last[0] == "812"
        seen = []
        try:
            w.wait_until(chart_reads_the_table, 10, "the chart to read what the table holds")
        except AssertionError:
            self.assertEqual(*seen)
            raise

        # Each logged cell lies inside the table on the screen, and a screen reader's point on
        # it (its review cursor, a touch) finds that cell: the first and the newest row.
        table = w.control("LoggerTable")
        screen = w.atspi.DESKTOP_COORDS
        box = table.queryComponent().getExtents(screen)
        rows, _ = w.table_size("LoggerTable")
        for row, column in ((0, 0), (rows - 1, 0), (rows - 1, 3)):
            cell = table.queryTable().getAccessibleAt(row, column)
            self.assertTrue(cell.getState().contains(w.atspi.STATE_SHOWING), (row, column))
            e = cell.queryComponent().getExtents(screen)
            self.assertTrue(e.width > 0 and e.height > 0, (row, column))
            self.assertTrue(box.x <= e.x and e.x + e.width <= box.x + box.width, (row, column))
            self.assertTrue(box.y <= e.y and e.y + e.height <= box.y + box.height, (row, column))
            hit = table.queryComponent().getAccessibleAtPoint(
                e.x + e.width // 2, e.y + e.height // 2, screen)
            self.assertIsNotNone(hit, (row, column))
            self.assertEqual(hit.name, cell.name, (row, column))
            self.assertEqual(hit.name, w.cell("LoggerTable", row, column))


class ModbusBus(unittest.TestCase):
    """Three simulated sensors on one line (slaves 3, 7, 11) as COM 1."""

    def setUp(self):
        bus = atspi_window.shared_bus()
        folder = tempfile.mkdtemp(prefix="modbus-bus-", dir=bus.folder)
        line = os.path.join(folder, "bus")
        env = {}
        if self._testMethodName.startswith("test_modbus_logging"):
            # The logger's protocol as a technician on a bus leaves it: Modbus, remembered from
            # the last run (a combo box's list takes no choice over AT-SPI, nor do keys sent to
            # this display).
            config = os.path.join(folder, "config")
            os.makedirs(os.path.join(config, "solvanti-config"))
            with open(os.path.join(config, "solvanti-config", "preferences.ini"), "w") as f:
                f.write("[logger]\nprotocol=1\n")
            env["XDG_CONFIG_HOME"] = config
        self.w = WindowOnBus(BIN_DIR, sim_args=["--steady", "--bus", "slaves=3,7,11,link=" + line],
                             sim_line=line, env=env)
        self.w.__enter__()
        self.addCleanup(self.w.close)

    def assert_modbus_readings(self, cells):
        """Counts, water content and temperature as the Modbus registers give them: a whole
        number, then two decimals each."""
        counts, water, temperature = cells
        self.assertTrue(counts.isdigit(), counts)
        self.assertRegex(water, r"^\d+\.\d\d$")
        self.assertRegex(temperature, r"^-?\d+\.\d\d$")

    def test_scan_bus_lists_the_three_sensors_with_their_readings(self):
        w = self.w
        w.show_page("Modbus")
        self.assertEqual(w.role("BusScanButton"), "push button")
        self.assertEqual(w.name("BusScanTable"), "Sensors found on the bus")
        w.press("BusScanButton")
        w.wait_until(lambda: w.text("StatusText") in ("OK!", "Error!"), 60, "the scan's end")
        self.assertEqual(w.text("StatusText"), "OK!", w.text("BusScanStatus") + "\n" +
                         w.text("StatusDetail") + "\n" + w.text("ModbusLog")[:600])
        self.assertEqual(w.table_size("BusScanTable"), (3, 4))
        self.assertEqual([w.cell("BusScanTable", r, 0) for r in range(3)], ["3", "7", "11"])
        for r in range(3):
            self.assert_modbus_readings([w.cell("BusScanTable", r, c) for c in (1, 2, 3)])
        self.assertEqual(w.text("BusScanStatus"), "Scanned 1 to 247: found 3 sensors (3, 7, 11)")

    def test_modbus_logging_writes_rows_of_the_chosen_slave(self):
        w = self.w
        w.show_page("Modbus")
        w.control("ModbusAddressInput").queryValue().currentValue = 7
        w.pump(0.1)
        self.assertEqual(w.value("ModbusAddressInput"), 7)
        w.show_page("Measurement")
        self.assertEqual(w.role("LoggerProtocolSelector"), "combo box")
        self.assertEqual(w.name("LoggerProtocolSelector"), "Modbus")
        w.press("StartStopLoggingButton")
        w.wait_for_text("StatusText", "Logging\nin progress!")
        w.wait_until(lambda: w.table_size("LoggerTable")[0] >= 2
                     and w.cell("LoggerTable", 1, 5) != "", 30, "two logged rows")
        w.press("StartStopLoggingButton")
        w.wait_for_text("StatusLed", "grey: idle")
        for r in range(2):
            self.assert_modbus_readings([w.cell("LoggerTable", r, c) for c in (3, 4, 5)])
        self.assertEqual(w.name("LoggerProtocolSelector"), "Modbus")


TIME = r"[0-9]{2}:[0-9]{2}:[0-9]{2}"


class SayWhy(unittest.TestCase):
    """The line beside the status, read as a screen reader reads it, for each cause of a failed
    reading of the settings and a failed single measurement: a port that is not there, no
    sensor, a sensor in Modbus mode, damaged replies, and Cancel."""

    def window(self, sim_args=()):
        w = WindowOnBus(BIN_DIR, sim_args=["--steady"] + list(sim_args))
        w.__enter__()
        self.addCleanup(w.close)
        return w

    def run_both(self, w, expected, before=None):
        """Read settings, then a single measurement; each must end red with its own line."""
        for page, button, name in (("Settings", "ReadSettingsButton", "Read settings"),
                                   ("Measurement", "SingleMeasurementButton",
                                    "Single measurement")):
            w.show_page(page)
            w.press(button)
            if before is not None:
                before(w)
            pattern = re.compile("^%s at %s: %s$" % (name, TIME, expected))
            seen = []

            def told():
                seen[:] = [w.text("StatusDetail")]
                return pattern.match(seen[0])
            try:
                w.wait_until(told, 40, "the line of %s" % name)
            except AssertionError:
                self.assertRegex(seen[0] if seen else "", pattern)
                raise
            self.assertEqual(w.text("StatusText"), "Error!")
            self.assertEqual(w.name("StatusDetail"), "What the last operation did")

    def test_a_port_that_is_not_there(self):
        w = self.window()
        w.control("ComPortSelector").queryValue().currentValue = 5.0
        w.wait_until(lambda: w.text("ComPortSelector") == "COM 5", 10, "COM 5 chosen")
        self.run_both(w, "COM 5 is not present: check the port number and that the adapter "
                         "is plugged in")

    def test_no_sensor_on_the_line(self):
        w = self.window(["--fault", "silent"])
        self.run_both(w, r"No answer on COM 1 \(%s\) within 2 s: check cable and port"
                      % re.escape(os.path.join(w.folder, "COM1")))

    def test_a_sensor_in_modbus_mode(self):
        w = self.window()
        self.assertEqual(w.sim_command("mode modbus"), "ok mode modbus")
        # The tool sees it answer in Modbus first, as after a switch or a Modbus reading.
        w.show_page("Modbus")
        w.press("ReadCountsButton")
        w.wait_for_text("StatusText", "OK!")
        self.assertRegex(w.text("StatusDetail"), "^Read counts over Modbus: OK, %s$" % TIME)
        self.run_both(w, r"No answer on COM 1 \(.*\) within 2 s: check cable and port; the "
                         r"sensor was last seen in Modbus mode: use Switch to Zeta")

    def test_damaged_replies(self):
        w = self.window(["--fault", "bad_check_value"])
        self.run_both(w, re.escape("A reply came on COM 1 but its check value is wrong: noise "
                                   "on the line?"))

    def test_cancel(self):
        w = self.window(["--fault", "silent"])

        def cancel(w):
            w.wait_until(lambda: w.control("CancelButton").getState().contains(
                w.atspi.STATE_ENABLED), 10, "Cancel to be usable")
            w.press("CancelButton")
        self.run_both(w, "Cancelled", before=cancel)


def main():
    global BIN_DIR
    args = sys.argv[1:]
    if "--bin" in args:
        i = args.index("--bin")
        BIN_DIR = args[i + 1]
        del args[i:i + 2]
    if BIN_DIR is None:
        sys.exit("usage: window_on_bus_test.py --bin BUILD/bin [unittest options]")
    unittest.main(argv=[sys.argv[0]] + args)


if __name__ == "__main__":
    main()
