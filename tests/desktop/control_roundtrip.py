#!/usr/bin/env python3
"""The desktop program serves the control interface as the headless one does:
a python3 client encodes a file into pages, decodes every page with save_to,
compares the bytes, and quits; the window stays up throughout. With
--headless the same runs with no display (the program picks Qt's offscreen
platform itself).
Usage: control_roundtrip.py GLYPHSAFE [--headless]"""
import json
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import tempfile
import time


def wait_for(predicate, seconds):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return False


class Client:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(60)
        self.sock.connect(path)
        self.file = self.sock.makefile("rwb")

    def ask(self, request):
        """The reply's "result", after checking the envelope."""
        self.file.write((json.dumps(request) + "\n").encode())
        self.file.flush()
        line = self.file.readline()
        assert line.endswith(b"\n"), f"cut reply to {request}: {line!r}"
        reply = json.loads(line)
        assert reply["ok"] is True and reply["cmd"] == request["cmd"], reply
        return reply["result"]


def main():
    program = pathlib.Path(sys.argv[1])
    headless = "--headless" in sys.argv[2:]
    with tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        # A copy in a folder it may write, which must stay clean: settings go to
        # the configuration folder, never beside the executable.
        exe = tmp / "glyphsafe"
        shutil.copy(program, exe)
        runtime = tmp / "run"
        runtime.mkdir(mode=0o700)
        config = tmp / "config"
        # A print server that is not there: nothing goes to a printer of the machine.
        env = dict(os.environ, XDG_RUNTIME_DIR=str(runtime), XDG_CONFIG_HOME=str(config),
                   CUPS_SERVER=str(tmp / "no-print-server.sock"))
        if headless:
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
        elif not env.get("DISPLAY"):
            env["QT_QPA_PLATFORM"] = "offscreen"
        discovery = tmp / "disc.json"
        args = [str(exe)] + (["--headless"] if headless else [])
        proc = subprocess.Popen(args + ["--control", "--pipe=gsdesktop", f"--control-file={discovery}"],
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            assert wait_for(discovery.exists, 20), "no discovery file"
            info = json.loads(discovery.read_text())
            assert info["pipe"] == str(runtime / "gsdesktop"), info
            c = Client(info["pipe"])
            assert c.ask({"cmd": "ping"})["pong"] is True

            original = tmp / "payload.bin"
            original.write_bytes(os.urandom(200000))
            pages = tmp / "pages"
            pages.mkdir()
            r = c.ask({"cmd": "encode", "file": str(original), "out": str(pages / "payload.bmp")})
            names = r["output"]["pages"]
            assert len(names) >= 2, r

            restored = tmp / "restored"
            restored.mkdir()
            for name in names:
                r = c.ask({"cmd": "decode", "file": str(pages / name), "save_to": str(restored) + "/"})
                assert r["started"] is True and r["timeout"] is False, r
                assert r["geometry"]["nposx"] > 0, r
                shots = os.environ.get("GS_SHOTS")
                if shots and env.get("DISPLAY") and not headless:
                    # What the window shows of the page just decoded.
                    time.sleep(0.3)
                    subprocess.run(["import", "-window", "root", os.path.join(shots, f"control-{name}.png")],
                                   check=True)
            assert (restored / "payload.bin").read_bytes() == original.read_bytes(), "restored bytes differ"
            assert c.ask({"cmd": "status"})["state"] == "idle"

            assert c.ask({"cmd": "quit", "confirm": True})["closing"] is True
            code = proc.wait(timeout=10)
            assert code == 0, f"exit code {code}"
            assert not (runtime / "gsdesktop").exists(), "socket file left behind"
            assert (config / "glyphsafe" / "glyphsafe.ini").exists(), "settings not saved"
            assert not (tmp / "glyphsafe.ini").exists(), "settings written beside the executable"
            assert not discovery.exists(), "discovery file left behind"
        except BaseException:
            proc.kill()
            out = proc.communicate()[0]
            sys.stderr.write(out.decode(errors="replace"))
            raise
    print(f"control round trip through the {'headless' if headless else 'desktop'} program: ok")


if __name__ == "__main__":
    main()
