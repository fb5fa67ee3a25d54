#!/usr/bin/env python3
"""Memory a control server holds for large request lines: CLIENTS clients at
once each send one line of about 1 MB of `[{},{},...]` (far more than the
65536 values a request may hold) and one of 1 MB of small numbers, and the
server's peak resident set (VmHWM) is printed before and after, with the
answers. Usage: control_request_memory.py [GLYPHSAFE] [CLIENTS]
(default build/desktop/glyphsafe, 16 clients)."""
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "control"))
from gsclient import Server  # noqa: E402

LINES = {
    "objects": b'{"cmd":"ping","a":[' + b"{}," * 349000 + b"{}]}\n",
    "numbers": b'{"cmd":"ping","a":[' + b"1," * 524000 + b"1]}\n",
}


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    exe = sys.argv[1] if len(sys.argv) > 1 else "build/desktop/glyphsafe"
    clients = int(sys.argv[2]) if len(sys.argv) > 2 else 16
    server = Server(exe)
    try:
        with server.connect() as client:
            client.request('{"cmd":"ping"}')
        before = peak_kib(server.proc.pid)
        answers = {}
        for name, line in LINES.items():
            replies = []

            def send():
                with server.connect(timeout=120) as c:
                    replies.append(c.request(line))

            threads = [threading.Thread(target=send) for _ in range(clients)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            answers[name] = {r.get("error", {}).get("message", "ok") for r in replies}
            print("%d clients x %.2f MB of %s: peak resident %.1f MB (was %.1f MB before any), answers %s"
                  % (clients, len(line) / 1e6, name, peak_kib(server.proc.pid) / 1024, before / 1024,
                     sorted(answers[name])))
    finally:
        server.close()


if __name__ == "__main__":
    main()
