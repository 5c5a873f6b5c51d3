#!/usr/bin/env python3
"""Runs a Windows test program under Wine with COM ports it can play devices on: each device the
program asks for is a pseudo-terminal whose slave the Wine prefix maps to a COM port, and whose
master this bridge relays to the program over a loopback TCP connection.
Usage: com_bridge.py WINE_RUN PROGRAM.exe [ARGUMENTS...]

The program finds the bridge in VASK_COM_BRIDGE ("127.0.0.1:PORT"). Each connection is one
device line. The program sends "open\\n" (a new COM port) or "open COMn\\n" (the same port again,
after it vanished); the bridge answers "ready COMn\\n". Then frames flow, a kind byte first:
  program to bridge: b"W" + length (4 bytes, big-endian) + bytes: write them to the line;
                     b"D" + length + bytes: write them, answer b"A" once they wait at the slave;
                     b"V": the device vanishes; the bridge answers b"G" once the port is gone.
  bridge to program: b"R" + speed (4 bytes, bit/s) + length + bytes: what the backend sent, at
                     the speed it had set."""
import os
import select
import socket
import struct
import subprocess
import sys
import termios
import threading

from wine_peer import ComLine, dosdevices, port_free, read_until, reserve_block

DELIVERY_WAIT_S = 10  # only a broken backend takes this long to have bytes waiting
SPEEDS = {getattr(termios, f"B{baud}"): baud
          for baud in (9600, 19200, 38400, 57600, 115200, 230400)}


def read_exactly(conn, count):
    data = b""
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


class Line(ComLine):
    """A COM port's pseudo-terminal as the bridge plays it."""

    def speed(self):
        return SPEEDS.get(termios.tcgetattr(self.master)[5], 0)

    def write(self, data):
        while data:
            data = data[os.write(self.master, data):]

    def delivered(self):
        select.select([self.slave], [], [], DELIVERY_WAIT_S)


class Bridge:
    def __init__(self, dosdevices, block):
        self.dosdevices = dosdevices
        self.block = block
        self.count = 0
        self.lock = threading.Lock()
        self.lines = set()  # open now: closed at the end, so that no link outlives the run

    def close_all(self):
        with self.lock:
            for line in self.lines:
                line.close()
            self.lines.clear()

    def opened(self, name):
        line = Line(self.dosdevices, name)
        with self.lock:
            self.lines.add(line)
        return line

    def closed(self, line):
        with self.lock:
            if line in self.lines:
                self.lines.remove(line)
                line.close()

    def new_name(self):
        with self.lock:
            self.count += 1
            return f"COM{self.block * 10 + self.count}"

    def serve(self, conn):
        with conn:
            # The program waits for the answer before it sends a frame: nothing follows yet.
            request = read_until(conn.fileno(), b"\n")
            if request is None:
                return
            words = request.decode().split()
            name = words[1] if len(words) == 2 else self.new_name()
            line = self.opened(name)
            try:
                conn.sendall(f"ready {name}\n".encode())
                self.relay(conn, line)
            except OSError:
                pass  # the program has gone
            finally:
                self.closed(line)
            try:
                conn.sendall(b"G")
            except OSError:
                pass

    def relay(self, conn, line):
        while True:
            readable = select.select([conn, line.master], [], [])[0]
            if line.master in readable:
                data = os.read(line.master, 4096)
                conn.sendall(b"R" + struct.pack(">II", line.speed(), len(data)) + data)
            if conn in readable and not self.command(conn, line):
                return

    def command(self, conn, line):
        """False once the device is to vanish (or the program has gone)."""
        kind = conn.recv(1)
        if kind in (b"", b"V"):
            return False
        length = read_exactly(conn, 4)
        data = read_exactly(conn, struct.unpack(">I", length)[0]) if length else None
        if data is None:
            return False
        line.write(data)
        if kind == b"D":
            line.delivered()
            conn.sendall(b"A")
        return True


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    wine_run, program = sys.argv[1], sys.argv[2:]
    _lock, block = reserve_block(lambda block: port_free(10001 + 4 * block))
    listener = socket.create_server(("127.0.0.1", 10001 + 4 * block))
    bridge = Bridge(dosdevices(wine_run), block)

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=bridge.serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    env = dict(os.environ, VASK_COM_BRIDGE=f"127.0.0.1:{10001 + 4 * block}")
    code = subprocess.run([wine_run] + program, env=env, check=False).returncode
    bridge.close_all()
    sys.exit(code)


if __name__ == "__main__":
    main()
