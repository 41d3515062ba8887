"""What the AT-SPI-driven screenshot scripts share: the virtual screen with its bus and openbox,
the photograph of it, and a run per screen size, each in a process of its own (the AT-SPI client
binds to one bus a process)."""

import argparse
import contextlib
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "a11y"))
from atspi_window import AccessibilityBus  # noqa: E402

SCREENS = ("1024x600", "1920x1080")


def photograph(bus, path):
    time.sleep(1.0)  # the last paint, and openbox's frame
    subprocess.run(["import", "-window", "root", path], env=bus.env, check=True)
    print(path)


class Screen:
    """One virtual screen: `bus` for the windows on it, `shot(name)` photographs it as
    OUT/SIZE-NAME.png."""

    def __init__(self, bus, out, size):
        self.bus = bus
        self.out = out
        self.size = size

    def shot(self, name):
        photograph(self.bus, os.path.join(self.out, "%s-%s.png" % (self.size, name)))


@contextlib.contextmanager
def screen_with_openbox(out, size):
    """A virtual screen of `size` ("1024x600") on an AT-SPI bus of its own, with openbox to
    frame the windows; all of it ends with the block."""
    bus = AccessibilityBus(screen=size + "x24")
    bus.__enter__()
    wm = subprocess.Popen(["openbox"], env=bus.env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    try:
        yield Screen(bus, out, size)
    finally:
        wm.kill()
        wm.wait()
        bus.close()


def main(doc, script, scenes):
    """The command line of a script whose scenes(bin_dir, out, screen) photograph one screen."""
    parser = argparse.ArgumentParser(description=doc.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--bin", default=os.path.join(HERE, "..", "..", "build", "bin"))
    parser.add_argument("--screen", help="one screen only (the AT-SPI client binds to one bus a "
                        "process)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.screen:
        scenes(args.bin, args.out, args.screen)
        return 0
    for screen in SCREENS:
        subprocess.run([sys.executable, "-W", "ignore", os.path.abspath(script), args.out,
                        "--bin", args.bin, "--screen", screen], check=True)
    return 0
