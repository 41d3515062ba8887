#!/usr/bin/env python3
"""solvanti-cli against a sensor that answers every framed request DELAY seconds late.

The fake sensor here is written from the wire format alone (it shares no code with the tool
or the simulator). It answers each request, however many are waiting, DELAY seconds after
the request came, so that a late answer lands in a later exchange - also in the next CLI run.
Several runs go back to back on the same line: settings, measure, log --out and curve-set
(with its backup). No value that reaches the output, the log file or the backup may be the
answer of a command whose answer looks different.

usage: late_sensor_test.py CLI DELAY_S
       late_sensor_test.py --serve DELAY_S LINK   (the fake sensor alone, its device linked at
                                                  LINK, until it is stopped; for the window's
                                                  test)
"""

import atexit
import json
import os
import pty
import select
import signal
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

# What the sensor answers. Texts that could be taken for one another are told apart by the
# test only where their shapes differ.
ANSWERS = {
    "GetFirmwareVersion!": "V1.03",
    "GetSerialNumber!": "SV23-000457",
    "GetIDN!": "Probe North 3",
    "GetFamily!": "0C",
    "GetAddress!": "00A3C1",
    "GetCounts!": "812",
    "GetWaterContent!": "23.45",
    "GetTemperature!": "21.50",
    "GetSupplyVoltage!": "12.00",
    "GetCPs!": "0,0.0,2500,20.5,5200,48.0",
}

# Every answer that could be taken as a value of each key (its own, or one of the same shape).
ALLOWED = {
    # A serial number or firmware version may be any answer but the curve; an IDN any answer.
    "firmware_version": set(ANSWERS.values()) - {ANSWERS["GetCPs!"]},
    "serial_number": set(ANSWERS.values()) - {ANSWERS["GetCPs!"]},
    "idn": set(ANSWERS.values()),
    # 1 to 2 hex digits: only the family id itself.
    "family_id": {"0C"},
    # 1 to 6 hex digits: the address, the family id and the counts.
    "zeta_address": {"00A3C1", "0C", "812"},
    "counts": {"812"},
    # Decimal numbers: the three measured decimals and the counts.
    "water_content": {"23.45", "21.50", "12.00", "812"},
    "temperature": {"23.45", "21.50", "12.00", "812"},
    "supply_voltage": {"23.45", "21.50", "12.00", "812"},
}


def zeta_crc(data):
    crc = 0
    for b in data:
        crc ^= b ^ 0xFF
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def frame(payload):
    body = bytes([0x81, 0, 0, 0, 0, 0xFE, 0xFE, 0xFE, 0xFE, len(payload) >> 8,
                  len(payload) & 0xFF]) + payload
    crc = zeta_crc(body)
    return body + bytes([crc >> 8, crc & 0xFF])


class LateSensor(threading.Thread):
    def __init__(self, delay_s):
        super().__init__(daemon=True)
        self.delay_s = delay_s
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        self.path = os.ttyname(slave)
        self.slave = slave  # kept open so the line stays up between runs
        self.curve = ANSWERS["GetCPs!"]
        self.stop = False

    def answer(self, command):
        if command.startswith("SetCPs!"):
            self.curve = command[len("SetCPs!"):]
            return self.curve
        if command.startswith("Set"):
            return command[command.index("!") + 1:]
        if command == "GetCPs!":
            return self.curve
        return ANSWERS.get(command, "ERROR")

    def run(self):
        pending = b""
        due = []  # (time, bytes)
        while not self.stop:
            timeout = 0.05
            if due:
                timeout = max(0.0, min(timeout, due[0][0] - time.monotonic()))
            ready, _, _ = select.select([self.master], [], [], timeout)
            if ready:
                try:
                    pending += os.read(self.master, 4096)
                except OSError:
                    pending = b""
            while True:
                start = pending.find(b"\x81")
                if start < 0:
                    pending = b""
                    break
                pending = pending[start:]
                if len(pending) < 11:
                    break
                n = pending[9] * 256 + pending[10]
                if len(pending) < 13 + n:
                    break
                whole, pending = pending[:13 + n], pending[13 + n:]
                if zeta_crc(whole[:11 + n]) != whole[11 + n] * 256 + whole[12 + n]:
                    continue
                command = whole[11:11 + n].decode("latin-1")
                reply = frame(self.answer(command).encode("latin-1"))
                due.append((time.monotonic() + self.delay_s, reply))
                due.sort(key=lambda d: d[0])
            now = time.monotonic()
            while due and due[0][0] <= now:
                os.write(self.master, due.pop(0)[1])


failures = []


def check(what, ok):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def as_number(text):
    try:
        return float(text)
    except ValueError:
        return None


def check_value(run, key, value):
    if value is None:
        return
    allowed = ALLOWED[key]
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        # A value given as a JSON number: compared as a number.
        ok = float(value) in {as_number(a) for a in allowed if as_number(a) is not None}
    else:
        ok = value in allowed
    check(f"{run}: {key} = {value!r} is another command's answer", ok)


def serve(delay_s, link):
    sensor = LateSensor(delay_s)
    sensor.start()
    tmp = link + ".new"
    os.symlink(sensor.path, tmp)
    os.replace(tmp, link)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        while True:
            time.sleep(1)
    finally:
        os.unlink(link)


def main():
    if sys.argv[1] == "--serve":
        return serve(float(sys.argv[2]), sys.argv[3])
    cli, delay_s = sys.argv[1], float(sys.argv[2])
    sensor = LateSensor(delay_s)
    sensor.start()
    work = tempfile.mkdtemp(prefix="solvanti-late-")
    atexit.register(shutil.rmtree, work, True)  # however the test ends
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))

    def run(*args):
        p = subprocess.run([cli, "--port", sensor.path, "--json", *args], env=env,
                           capture_output=True, text=True, timeout=600)
        print(f"$ solvanti-cli {' '.join(args)}  (exit {p.returncode})")
        print(p.stdout, end="")
        print(p.stderr, end="")
        return p, [json.loads(line) for line in p.stdout.splitlines() if line.startswith("{")]

    # Two runs back to back: the second begins while the first's late answers still come.
    for name in ("settings", "measure"):
        p, records = run(name)
        check(f"{name}: one record", len(records) == 1)
        for record in records:
            values = record.get("values", record)
            for key in ALLOWED:
                if key in values:
                    check_value(name, key, values[key])
            if record.get("ok"):
                check(f"{name}: ok with exit {p.returncode}", p.returncode == 0)

    # The logger's rows in its file: counts, water content and temperature fields.
    log_path = os.path.join(work, "late.csv")
    run("log", "--every", "1", "--count", "2", "--out", log_path)
    with open(log_path, encoding="latin-1") as f:
        lines = [line.rstrip("\r\n") for line in f]
    rows = [line.split(";") for line in lines if line[:1].isdigit()]
    check("log: rows were written", len(rows) >= 1)
    for fields in rows:
        # index;date;time;counts;water;temperature, decimals with a comma in the file.
        counts, water, temperature = fields[3], fields[4].replace(",", ".", 1), \
            fields[5].replace(",", ".", 1)
        for key, value in (("counts", counts), ("water_content", water),
                           ("temperature", temperature)):
            if value != "Error":
                check_value("log", key, value)

    # Programming with a backup: the backup holds the serial number and the curve read first.
    curve_file = os.path.join(work, "curve.txt")
    with open(curve_file, "w", encoding="ascii") as f:
        lines = ["Line 1:100;5.0", "Line 2:200;6.0"] + [f"Line {i}:;" for i in range(3, 16)]
        f.write("\r\n".join(lines) + "\r\n")
    run("curve-set", curve_file)
    backups_dir = os.path.join(work, "data", "solvanti-config", "backups")
    backups = sorted(os.listdir(backups_dir)) if os.path.isdir(backups_dir) else []
    for name in backups:
        with open(os.path.join(backups_dir, name), encoding="utf-8") as f:
            backup = json.load(f)
        check_value("backup", "serial_number", backup.get("serial_number"))
        curve = ",".join(f"{p['counts']},{p['water_content']}" for p in backup.get("curve", []))
        check(f"backup: curve {curve!r} is the sensor's", curve == ANSWERS["GetCPs!"])

    sensor.stop = True
    print("late replies:", "wrong values taken" if failures else "no wrong value taken")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
