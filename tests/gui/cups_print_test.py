#!/usr/bin/env python3
"""A confirmed control "print" goes to the default printer of a real print
server (a private cupsd whose cups-pdf queue keeps every dot), and the PDF
that comes out of it decodes back into the original file. With --headless
the same runs through glyphsafe --headless, with no display.
Usage: cups_print_test.py GLYPHSAFE GLYPHSAFE-CLI [--headless]
Exits 77 (skipped) with the reason when this machine cannot run a cupsd."""
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import privatecups  # noqa: E402
from control_roundtrip import Client, wait_for  # noqa: E402

SKIPPED = 77


def main():
    program, cli = pathlib.Path(sys.argv[1]), sys.argv[2]
    headless = "--headless" in sys.argv[3:]
    reason = privatecups.unavailable()
    if reason:
        print(f"skipped: {reason}")
        return SKIPPED
    with privatecups.Privatecups() as cups, tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        exe = tmp / "glyphsafe"  # a copy of its own: its settings file stays here
        shutil.copy(program, exe)
        runtime = tmp / "run"
        runtime.mkdir(mode=0o700)
        env = cups.env()
        env["XDG_RUNTIME_DIR"] = str(runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        if not headless:
            env["QT_QPA_PLATFORM"] = "offscreen"
        discovery = tmp / "disc.json"
        args = [str(exe), *(["--headless"] if headless else []), "--control", "--pipe=gsprint",
                f"--control-file={discovery}"]
        proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            assert wait_for(discovery.exists, 20), "no discovery file"
            c = Client(json.loads(discovery.read_text())["pipe"])
            assert c.ask({"cmd": "ping"})["pong"] is True

            original = tmp / "payload.bin"
            original.write_bytes(os.urandom(6000))
            r = c.ask({"cmd": "print", "file": str(original), "confirm": True})
            assert r["sent"] is True, r
            pdfs = cups.wait_for_pdfs(1)
            assert len(pdfs) == 1, f"print server wrote {pdfs}, jobs: {cups.pending_jobs()}\n{cups.errors()}"

            # Every dot arrived: one grey image at the printer's 600 ppi, lossless.
            images = subprocess.run(["pdfimages", "-list", pdfs[0]], capture_output=True, text=True,
                                    check=True).stdout.splitlines()[2:]
            assert len(images) == 1, images
            columns = images[0].split()
            assert columns[5] == "gray" and columns[8] != "jpeg", images
            assert columns[12] == "600" and columns[13] == "600", images

            restored = tmp / "restored.bin"
            d = subprocess.run([cli, "decode", pdfs[0], "-o", str(restored)], capture_output=True, text=True,
                               timeout=120)
            assert d.returncode == 0, d.stdout + d.stderr
            assert restored.read_bytes() == original.read_bytes(), "restored bytes differ"

            assert c.ask({"cmd": "quit", "confirm": True})["closing"] is True
            assert proc.wait(timeout=20) == 0, "exit code"
        except BaseException:
            proc.kill()
            sys.stderr.write(proc.communicate()[0].decode(errors="replace"))
            raise
    print(f"printed through the {'headless' if headless else 'desktop'} program to cups-pdf: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
