#!/usr/bin/env python3
"""Latency of "status" on the control interface while an encode job runs:
requests per second and the 50th and 99th percentile latency, for one client
and for several at once (one process each, so that the clients do not share
an interpreter lock). Usage: control_status.py [GLYPHSAFE] [CLIENTS]
(default build/headless/glyphsafe, 8 clients)."""
import multiprocessing
import os
import random
import shutil
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "control"))
from gsclient import Server  # noqa: E402

SECONDS = 3.0


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p / 100))]


def client_run(path):
    from gsclient import Client
    latencies = []
    with Client(path) as client:
        end = time.perf_counter() + SECONDS
        while time.perf_counter() < end:
            t = time.perf_counter()
            reply = client.request(b'{"cmd":"status"}\n')
            latencies.append(time.perf_counter() - t)
            assert reply["ok"]
    return latencies


def measure(server, clients):
    start = time.perf_counter()
    with multiprocessing.Pool(clients) as pool:
        per = pool.map(client_run, [server.socket] * clients)
    elapsed = time.perf_counter() - start
    return [x for latencies in per for x in latencies], elapsed


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else "build/headless/glyphsafe"
    many = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    work = tempfile.mkdtemp(prefix="gsbench-")
    source = os.path.join(work, "input.bin")
    with open(source, "wb") as f:
        f.write(random.Random(1).randbytes(4 << 20))
    server = Server(exe)
    try:
        encoding = threading.Event()
        done = threading.Event()
        states = []

        def encode_forever():
            # Each run gets a folder of its own: pages never replace others.
            with server.connect(timeout=600) as client:
                run = 0
                while not done.is_set():
                    run += 1
                    out = os.path.join(work, "run%d" % run)
                    os.mkdir(out)
                    encoding.set()
                    reply = client.request({"cmd": "encode", "file": source, "out": out + "/"})
                    assert reply["ok"], reply
                    shutil.rmtree(out)

        encoder = threading.Thread(target=encode_forever)
        encoder.start()
        encoding.wait()
        for clients in (1, many):
            latencies, elapsed = measure(server, clients)
            with server.connect() as client:
                states.append(client.request(b'{"cmd":"status"}\n')["result"]["state"])
            print("status while encoding, %d client(s): %d requests in %.1f s = %.0f requests/s, "
                  "p50 %.3f ms, p99 %.3f ms" % (clients, len(latencies), elapsed, len(latencies) / elapsed,
                                                  percentile(latencies, 50) * 1e3, percentile(latencies, 99) * 1e3))
        done.set()
        encoder.join()
        print("state seen after each run: %s" % ", ".join(states))
    finally:
        server.close()
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        os.rmdir(work)


if __name__ == "__main__":
    main()
