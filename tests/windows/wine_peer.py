#!/usr/bin/env python3
"""The Linux side of the Windows smoke tests: runs a Windows program under Wine and plays its
peer, a TCP client (winsock) or the far end of a pseudo-terminal mapped to a COM port (com).
Usage: wine_peer.py winsock|com WINE_RUN PROGRAM.exe"""
import fcntl
import os
import random
import select
import socket
import subprocess
import sys
import termios
import time
import tty

WAIT_S = 10  # only a broken program takes this long
LOCK_FILE = os.path.join(os.environ.get("TMPDIR", "/tmp"), "vask-test-ports.lock")
FIRST_BLOCK, LAST_BLOCK = 250, 5000  # as tests/support/loopback_client.cpp hands them out


def reserve_block(usable=lambda block: True):
    """A block of four ports, held until this process ends: a lock on its byte of the file
    every test process shares, the same lock the C++ tests take."""
    lock = open(LOCK_FILE, "a")
    for _ in range(100):
        block = random.randint(FIRST_BLOCK, LAST_BLOCK)
        try:
            fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, block)
        except OSError:
            continue
        if usable(block):
            return lock, block
    sys.exit("wine_peer: no free port block")


def port_free(port):
    with socket.socket() as probe:
        try:
            probe.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def read_until(fd, end):
    """The bytes read from fd until they end with end; None when nothing more comes in time."""
    received = b""
    deadline = time.monotonic() + WAIT_S
    while not received.endswith(end):
        if not select.select([fd], [], [], max(0, deadline - time.monotonic()))[0]:
            return None
        chunk = os.read(fd, 256)
        if not chunk:
            return None
        received += chunk
    return received


def dosdevices(wine_run):
    """The folder of the Wine prefix whose links name the COM ports."""
    prefix = subprocess.run([wine_run, "--prefix"], check=True, capture_output=True, text=True)
    return os.path.join(prefix.stdout.strip(), "dosdevices")


class ComLine:
    """One pseudo-terminal, its slave reached by Wine as the COM port name."""

    def __init__(self, dosdevices_folder, name):
        self.name = name
        self.link = os.path.join(dosdevices_folder, name.lower())
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)  # the backend sets its own line; the master sees raw bytes
        fresh = self.link + ".new"
        if os.path.lexists(fresh):
            os.unlink(fresh)
        os.symlink(os.ttyname(self.slave), fresh)
        os.replace(fresh, self.link)

    def close(self):
        if os.path.lexists(self.link):
            os.unlink(self.link)
        os.close(self.master)
        os.close(self.slave)


def finish(program, problem):
    """The program's exit code when all went well; else stops it by its PID and fails."""
    if problem is None:
        code = program.wait(timeout=WAIT_S)
        print(program.stdout.read().decode(), end="")
        if code == 0:
            return 0
        problem = f"the program ended with {code}"
    program.kill()
    program.wait()
    print(f"wine_peer: {problem}", file=sys.stderr)
    return 1


def winsock(wine_run, exe):
    _lock, block = reserve_block(lambda block: port_free(10001 + 4 * block))
    port = 10001 + 4 * block
    program = subprocess.Popen([wine_run, exe, str(port)], stdout=subprocess.PIPE)
    # A Windows program's standard output ends its lines with CR LF.
    listening = read_until(program.stdout.fileno(), b"\n")
    if listening != f"listening on 127.0.0.1:{port}\r\n".encode():
        return finish(program, "no listening line")
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT_S) as client:
        start = time.monotonic()
        client.sendall(b"hello\r")
        reply = read_until(client.fileno(), b"\r")
        print(f"round trip through Winsock: {(time.monotonic() - start) * 1000:.2f} ms")
    return finish(program, None if reply == b"echo hello\r" else f"the reply was {reply!r}")


def line_is_9600_8n1(fd):
    _iflag, _oflag, cflag, _lflag, ispeed, ospeed, _cc = termios.tcgetattr(fd)
    framing = cflag & (termios.CSIZE | termios.PARENB | termios.CSTOPB)
    return ispeed == ospeed == termios.B9600 and framing == termios.CS8


def com(wine_run, exe):
    _lock, block = reserve_block()
    # Numbers of the blocks, far from com1 and com2, which Wine's mount manager remakes.
    line = ComLine(dosdevices(wine_run), f"COM{block}")
    try:
        program = subprocess.Popen([wine_run, exe, line.name], stdout=subprocess.PIPE)
        if read_until(line.master, b"\r") != b"ping\r":
            return finish(program, "no ping on the line")
        if not line_is_9600_8n1(line.slave):
            return finish(program, "the line is not at 9600 8N1")
        os.write(line.master, b"pong\r")
        return finish(program, None)
    finally:
        line.close()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("winsock", "com"):
        sys.exit(__doc__)
    sys.exit({"winsock": winsock, "com": com}[sys.argv[1]](sys.argv[2], sys.argv[3]))
