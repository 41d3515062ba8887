"""Photographs the line beside the status (StatusDetail) under a virtual display with openbox,
for each reason a reading of the settings fails: a port that is not there, no sensor (with the
communication window open on its dialogue), a sensor last seen in Modbus mode, damaged replies
and Cancel; then a logger whose sensor went silent, and the question before programming the
curve (the status says nothing while it waits). The window is driven over AT-SPI
(tests/a11y/atspi_window.py) against solvanti-sim. Prints how long each silent reading took.

    /usr/bin/python3 scripts/screenshots/say_why_screenshots.py OUT_DIR [--bin build/bin]
"""

import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "a11y"))
sys.path.insert(0, HERE)
from atspi_window import WindowOnBus  # noqa: E402
from screen_runs import main, screen_with_openbox  # noqa: E402


def read_settings(w, what, before=None):
    """Read settings until StatusDetail names its outcome; prints how long it took."""
    w.show_page("Settings")
    start = time.monotonic()
    w.press("ReadSettingsButton")
    if before is not None:
        before(w)
    w.wait_until(lambda: w.text("StatusDetail").startswith("Read settings at"), 60, what)
    print("%s: %.1f s: %s" % (what, time.monotonic() - start, w.text("StatusDetail")))


def single_measurement(w, what):
    w.show_page("Measurement")
    start = time.monotonic()
    w.press("SingleMeasurementButton")
    w.wait_until(lambda: w.text("StatusDetail").startswith("Single measurement at"), 60, what)
    print("%s: %.1f s: %s" % (what, time.monotonic() - start, w.text("StatusDetail")))


def cancel(w):
    w.wait_until(lambda: w.control("CancelButton").getState().contains(
        w.atspi.STATE_ENABLED), 10, "Cancel to be usable")
    w.press("CancelButton")


def scenes(bin_dir, out, size):
    with screen_with_openbox(out, size) as screen:
        bus = screen.bus
        shot = screen.shot
        with WindowOnBus(bin_dir, bus=bus, sim_args=["--steady"]) as w:
            w.pump(1.0)
            w.control("ComPortSelector").queryValue().currentValue = 5.0
            read_settings(w, "wrong port")
            shot("say-why-wrong-port")
        with WindowOnBus(bin_dir, bus=bus, sim_args=["--steady", "--fault", "silent"]) as w:
            w.pump(1.0)
            read_settings(w, "no sensor")
            shot("say-why-no-sensor")
            single_measurement(w, "no sensor")
            w.do_action("CommWindowToggle", "Toggle")
            shot("say-why-no-sensor-dialogue")
            w.do_action("CommWindowToggle", "Toggle")
            read_settings(w, "cancel", before=cancel)
            shot("say-why-cancelled")
            # Logging while the sensor is silent: the line says why, the status that it runs.
            w.show_page("Measurement")
            w.press("StartStopLoggingButton")
            w.wait_until(lambda: w.text("StatusDetail").startswith("Logging at"), 30,
                         "the logger's line")
            shot("say-why-logging-silent")
            w.press("StartStopLoggingButton")
        with WindowOnBus(bin_dir, bus=bus, sim_args=["--steady"]) as w:
            w.pump(1.0)
            w.sim_command("mode modbus")
            w.show_page("Modbus")
            w.press("ReadCountsButton")
            w.wait_until(lambda: w.text("StatusText") == "OK!", 20, "the Modbus reading")
            read_settings(w, "Modbus mode")
            shot("say-why-modbus-mode")
        with WindowOnBus(bin_dir, bus=bus,
                         sim_args=["--steady", "--fault", "bad_check_value"]) as w:
            w.pump(1.0)
            read_settings(w, "damaged replies")
            shot("say-why-damaged")
        with WindowOnBus(bin_dir, bus=bus, sim_args=["--steady"]) as w:
            w.pump(1.0)
            w.show_page("Calibration")
            w.press("ReadCurveButton")
            w.wait_until(lambda: w.text("StatusText") == "OK!", 20, "the curve")
            w.press("ProgramCurveButton")
            w.wait_until(lambda: "waiting for your answer" in w.text("StatusDetail"), 20,
                         "the question")
            shot("say-why-question")
            w.answer("No")


if __name__ == "__main__":
    sys.exit(main(__doc__, __file__, scenes))
