#!/usr/bin/env python3
"""Runs a command with VASK_PORT_OFFSET naming a port offset whose ports (10000 to 10003 moved by
it) are free and held for this run alone, as the C++ tests' FreePortOffset hands them out: for
a Windows test that starts the gateway under Wine, which cannot take the shared lock itself.
Usage: port_block.py COMMAND [ARGUMENTS...]"""
import os
import subprocess
import sys

from wine_peer import port_free, reserve_block


def main():
    _lock, block = reserve_block(
        lambda block: all(port_free(10000 + 4 * block + i) for i in range(4)))
    environment = dict(os.environ, VASK_PORT_OFFSET=str(4 * block))
    return subprocess.run(sys.argv[1:], env=environment, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
