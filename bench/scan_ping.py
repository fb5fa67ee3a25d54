#!/usr/bin/env python3
"""How quickly the program answers while it scans: a 600-dpi A4 page
(4960 x 7016 grey pixels) is read through SANE's pnm backend while a second
client pings as fast as it can. Prints the ping round trips (50th and 99th
percentile, maximum) during the scan and how long the scan took.
Usage: scan_ping.py GLYPHSAFE  (GS_DESKTOP=1 in the environment: the window
on the offscreen platform; else glyphsafe --headless)"""
import os
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "control"))
from gsclient import Server  # noqa: E402

WIDTH, HEIGHT = 4960, 7016


def main():
    exe = sys.argv[1]
    work = tempfile.mkdtemp(prefix="gsscanping-")
    try:
        conf = os.path.join(work, "sane")
        os.mkdir(conf)
        with open(os.path.join(conf, "dll.conf"), "w") as f:
            f.write("pnm\n")
        page = os.path.join(work, "a4.pgm")
        with open(page, "wb") as f:
            f.write(b"P5\n%d %d\n255\n" % (WIDTH, HEIGHT))
            row = bytes(range(256)) * (WIDTH // 256) + bytes(WIDTH % 256)
            for _ in range(HEIGHT):
                f.write(row)
        server = Server(exe, env={"SANE_CONFIG_DIR": conf, "GLYPHSAFE_SANE_OPTIONS": "filename=" + page})
        try:
            scanner, pinger = server.connect(), server.connect()
            scanner.request({"cmd": "scan.source", "source": "pnm:0"})
            done = threading.Event()
            reply = {}

            def scan():
                start = time.monotonic()
                reply["scan"] = scanner.request({"cmd": "scan", "ui": False, "pixeltype": "gray"})
                reply["seconds"] = time.monotonic() - start
                done.set()

            thread = threading.Thread(target=scan)
            thread.start()
            rtts = []
            while not done.is_set():
                start = time.monotonic()
                pinger.request('{"cmd":"ping"}')
                rtts.append((time.monotonic() - start) * 1000)
            thread.join()
            result = reply["scan"]["result"]
            rtts.sort()
            print("scan of %dx%d px: %.2f s, acquired=%s, message=%r" %
                  (WIDTH, HEIGHT, reply["seconds"], result["acquired"], result["message"]["text"]))
            print("ping during the scan: %d pings, p50 %.2f ms, p99 %.2f ms, max %.2f ms" %
                  (len(rtts), rtts[len(rtts) // 2], rtts[int(len(rtts) * 0.99)], rtts[-1]))
            scanner.close()
            pinger.close()
        finally:
            server.close()
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
