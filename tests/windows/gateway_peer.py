#!/usr/bin/env python3
"""vask-gateway.exe under Wine serving the built-in simulated controller to Linux clients: both
listening lines, the admission notice and a request on port 10000, a request through port 10003,
and a clean end on Ctrl+C (Wine turns SIGINT into the console's Ctrl+C event).
With --window the gateway runs with its status window (on a display of tests/windows/
on_desktop.sh), which must not change any of that.
Usage: gateway_peer.py [--window] WINE_RUN vask-gateway.exe"""
import signal
import socket
import subprocess
import sys
import tempfile
import threading

from wine_peer import WAIT_S, port_free, read_until, reserve_block

LISTENING = ("Server port 10000 listening for COM1 ...", "Server port 10003 listening for COM3 ...")


class Output:
    """The program's standard output, line by line, read by a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        self.changed = threading.Condition()
        self.thread = threading.Thread(target=self.read, args=(stream,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for raw in stream:
            with self.changed:
                self.lines.append(raw.decode(errors="replace").rstrip("\r\n"))
                self.changed.notify_all()

    def wait_for(self, text):
        with self.changed:
            return self.changed.wait_for(lambda: any(text in l for l in self.lines), WAIT_S)


def ask(client, request):
    """The reply to request, read until its CR; None when none comes in time."""
    client.sendall(request)
    return read_until(client.fileno(), b"\r")


def serve(offset, output):
    """None when the gateway served as it should; else what went wrong."""
    for line in LISTENING:
        if not output.wait_for(line):
            return f"no line '{line}'"
    with socket.create_connection(("127.0.0.1", 10000 + offset), timeout=WAIT_S) as backplane, \
            socket.create_connection(("127.0.0.1", 10003 + offset), timeout=WAIT_S) as serial:
        checks = [
            ("admission on 10000", ask(backplane, b""), b"!011\r"),
            ("admission on 10003", ask(serial, b""), b"!011\r"),
            ("an unknown command on 10000", ask(backplane, b"Q\r"), b"?01100\r"),
            ("a frame of no known kind on 10003", ask(serial, b"Q\r"), b"?015008\r"),
        ]
        name = ask(backplane, b"$01M\r")
        if not (name and name.startswith(b"!01") and len(name) > 4):
            return f"the controller's name: {name!r}"
    for what, got, want in checks:
        if got != want:
            return f"{what}: {got!r}, not {want!r}"
    return None


def main(wine_run, exe, window=False):
    _lock, block = reserve_block(lambda b: all(port_free(10000 + 4 * b + p) for p in (0, 2, 3)))
    offset = 4 * block
    with tempfile.TemporaryDirectory() as data:
        program = subprocess.Popen(
            [wine_run, exe, "--simulate", *([] if window else ["--headless"]),
             "--no-address-wait", "--port-offset", str(offset),
             "--data-dir", "Z:" + data.replace("/", "\\")],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        output = Output(program.stdout)
        try:
            problem = serve(offset, output)
        except OSError as error:
            problem = f"the connection failed: {error}"
        if problem is None:
            program.send_signal(signal.SIGINT)
            try:
                code = program.wait(timeout=WAIT_S)
                problem = None if code == 0 else f"Ctrl+C ended the gateway with {code}"
            except subprocess.TimeoutExpired:
                problem = "Ctrl+C did not end the gateway"
        if problem is not None:
            program.kill()
            program.wait()
        output.thread.join(WAIT_S)
        print("\n".join(output.lines))
    if problem is not None:
        print(f"gateway_peer: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    arguments = sys.argv[1:]
    window = arguments[:1] == ["--window"]
    sys.exit(main(*arguments[window:][:2], window=window))
