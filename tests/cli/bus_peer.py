#!/usr/bin/env python3
"""A Modbus RTU bus of several slaves on one pseudo-terminal, for the tests of bus-scan.

Written from the Modbus RTU rules alone (application protocol and serial line): it shares no
code with the tool or with solvanti-sim, so a fault that both of those share cannot hide here.

Each slave holds four holding registers, 0 to 3, with values of its own:
    0 temperature   12150 + slave   ((t + 100) x 100: 21.50 C and up)
    1 water content  2000 + slave   (x 100: 20.00 % and up)
    2 not used       0
    3 counts         1000 + slave
Function 3 reads any of them (exception 2 outside, 3 for a count outside 1 to 125); function 6
on register 4 sets the slave address (1 to 247, else exception 3). A slave answers its own
address and the service address 253; at 0 (broadcast) it carries a write out and answers
nothing. When more than one slave answers one request, the answers go out on the line at the
same time, each one byte behind the one before, and as on a wired-AND line a 0 bit of any of
them wins: the bytes that arrive are none of the answers.

usage: bus_peer.py --link PATH --slaves 3,7,11
    Makes PATH a symbolic link to the pseudo-terminal, prints "ready PATH" and serves until
    its standard input ends.
"""

import argparse
import os
import pty
import select
import sys
import termios
import tty

SERVICE = 253
BROADCAST = 0


def crc16(data):
    """CRC-16 of the Modbus serial line: start 0xFFFF, polynomial 0xA001, bit by bit."""
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            if crc & 1:
                crc = (crc >> 1) ^ 0xA001
            else:
                crc >>= 1
    return crc


def with_crc(body):
    crc = crc16(body)
    return bytes(body) + bytes([crc & 0xFF, crc >> 8])


def crc_right(frame):
    return len(frame) >= 4 and crc16(frame[:-2]) == frame[-2] | (frame[-1] << 8)


class Slave:
    def __init__(self, address):
        self.address = address
        self.registers = [12150 + address, 2000 + address, 0, 1000 + address]

    def hears(self, address):
        return address in (self.address, SERVICE, BROADCAST)

    def answer(self, frame):
        """The answer body (without CRC) to one request frame, or None for no answer."""
        address, function = frame[0], frame[1]
        first = frame[2] << 8 | frame[3]
        value = frame[4] << 8 | frame[5]
        if function == 3:
            if not 1 <= value <= 125:
                return exception(address, function, 3)
            if first + value > len(self.registers):
                return exception(address, function, 2)
            body = bytearray([address, 3, 2 * value])
            for reg in self.registers[first:first + value]:
                body += bytes([reg >> 8, reg & 0xFF])
            return body
        if function == 6:
            if first != 4 or address not in (SERVICE, BROADCAST):
                return exception(address, function, 2)
            if not 1 <= value <= 247:
                return exception(address, function, 3)
            self.address = value
            return bytearray(frame[:6])
        return exception(address, function, 1)


def exception(address, function, code):
    return bytearray([address, function | 0x80, code])


def on_the_line(answers):
    """What a receiver gets when all of `answers` are sent at once, the k-th k bytes late."""
    if len(answers) == 1:
        return answers[0]
    length = max(len(a) + k for k, a in enumerate(answers))
    line = bytearray([0xFF] * length)
    for k, a in enumerate(answers):
        for i, byte in enumerate(a):
            line[i + k] &= byte
    return bytes(line)


def request_length(buffer):
    """How long the request at the start of `buffer` is, or None while that is not known."""
    if len(buffer) < 2:
        return None
    if buffer[1] in (3, 6):
        return 8
    if buffer[1] == 16:
        return 9 + buffer[6] if len(buffer) >= 7 else None
    return 8


def serve(master, slaves):
    buffer = bytearray()
    while True:
        ready, _, _ = select.select([master, sys.stdin], [], [], 0.05)
        if sys.stdin in ready and not sys.stdin.buffer.read1(256):
            return
        if master not in ready:
            buffer.clear()  # a pause ends whatever came before it
            continue
        try:
            buffer += os.read(master, 256)
        except OSError:
            continue  # nobody has the line open right now
        while True:
            n = request_length(buffer)
            if n is None or len(buffer) < n:
                break
            frame, buffer = bytes(buffer[:n]), buffer[n:]
            if not crc_right(frame):
                buffer.clear()
                break
            answers = []
            for slave in slaves:
                if slave.hears(frame[0]):
                    body = slave.answer(frame)
                    if body is not None and frame[0] != BROADCAST:
                        answers.append(with_crc(body))
            if answers:
                os.write(master, on_the_line(answers))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--link", required=True)
    parser.add_argument("--slaves", required=True)
    args = parser.parse_args()
    slaves = [Slave(int(a)) for a in args.slaves.split(",")]
    master, slave_fd = pty.openpty()
    tty.setraw(master)
    attrs = termios.tcgetattr(slave_fd)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(slave_fd, termios.TCSANOW, attrs)
    path = os.ttyname(slave_fd)
    if os.path.islink(args.link):
        os.unlink(args.link)
    os.symlink(path, args.link)
    try:
        print("ready " + path, flush=True)
        serve(master, slaves)
    finally:
        os.unlink(args.link)


if __name__ == "__main__":
    main()
