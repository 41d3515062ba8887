"""What the AT-SPI-driven screenshot scripts share: the photograph of the virtual screen, and a
run per screen size, each in a process of its own (the AT-SPI client binds to one bus a
process)."""

import argparse
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SCREENS = ("1024x600", "1920x1080")


def photograph(bus, path):
    time.sleep(1.0)  # the last paint, and openbox's frame
    subprocess.run(["import", "-window", "root", path], env=bus.env, check=True)
    print(path)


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
