"""Stops a process the moment a file appears in a folder.

    stop_at.py FOLDER PATTERN PID [SECONDS]

Watches FOLDER with inotify and prints "ready" once it does. When an entry
whose name matches the regular expression PATTERN is created or moved into
FOLDER, sends SIGSTOP to PID and prints the name. Exits 1 when nothing
matching appears within SECONDS (default 120).
"""
import ctypes
import os
import re
import select
import signal
import struct
import sys
import time

IN_CREATE = 0x100
IN_MOVED_TO = 0x80


def main():
    folder, pattern, pid = sys.argv[1], re.compile(sys.argv[2]), int(sys.argv[3])
    deadline = time.monotonic() + (float(sys.argv[4]) if len(sys.argv) > 4 else 120)
    libc = ctypes.CDLL("libc.so.6", use_errno=True)
    fd = libc.inotify_init1(0)
    if fd < 0 or libc.inotify_add_watch(fd, os.fsencode(folder), IN_CREATE | IN_MOVED_TO) < 0:
        return 1
    print("ready", flush=True)
    while True:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return 1
        data = os.read(fd, 65536)
        offset = 0
        while offset < len(data):
            _, _, _, size = struct.unpack_from("iIII", data, offset)
            name = data[offset + 16 : offset + 16 + size].rstrip(b"\0").decode()
            offset += 16 + size
            if pattern.search(name):
                os.kill(pid, signal.SIGSTOP)
                print(name, flush=True)
                return 0


if __name__ == "__main__":
    sys.exit(main())
