#!/usr/bin/env python3
"""A print job goes to the default printer of a real print server (a private
cupsd whose cups-pdf queue keeps every dot), and the PDF that comes out of it
decodes back into the original file. The job is a confirmed control "print"
to the window program (offscreen), to glyphsafe --headless (no display) with
--headless, or with --dialog TEST the desktop print dialog, pressed by the
QtTest program TEST.
Usage: cups_print_test.py GLYPHSAFE GLYPHSAFE-CLI [--headless | --dialog TEST]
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


def print_by_control(program, env, tmp, original, headless):
    exe = tmp / "glyphsafe"  # a copy of its own: its settings file stays here
    shutil.copy(program, exe)
    if not headless:
        env["QT_QPA_PLATFORM"] = "offscreen"
    discovery = tmp / "disc.json"
    args = [str(exe), *(["--headless"] if headless else []), "--control", "--pipe=gsprint",
            f"--control-file={discovery}"]
    proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        assert wait_for(discovery.exists, 20), "no discovery file"
        c = Client(json.loads(discovery.read_text())["pipe"])
        r = c.ask({"cmd": "print", "file": str(original), "confirm": True})
        assert r["sent"] is True, r
        assert c.ask({"cmd": "quit", "confirm": True})["closing"] is True
        assert proc.wait(timeout=20) == 0, "exit code"
    except BaseException:
        proc.kill()
        sys.stderr.write(proc.communicate()[0].decode(errors="replace"))
        raise


def print_by_dialog(test, env, original):
    env.update(QT_QPA_PLATFORM="offscreen", GS_PRINT_FILE=str(original), GS_PRINT_QUEUE=privatecups.QUEUE)
    r = subprocess.run([test], env=env, capture_output=True, text=True, timeout=60)
    assert r.returncode == 0 and "SKIP" not in r.stdout, r.stdout + r.stderr


def check_printed(cups, cli, tmp, original):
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
    d = subprocess.run([cli, "decode", pdfs[0], "-o", str(restored)], capture_output=True, text=True, timeout=120)
    assert d.returncode == 0, d.stdout + d.stderr
    assert restored.read_bytes() == original.read_bytes(), "restored bytes differ"


def main():
    program, cli, mode = pathlib.Path(sys.argv[1]), sys.argv[2], sys.argv[3:]
    reason = privatecups.unavailable()
    if reason:
        # ./test asks for the print server: there a skip would hide a missing install step.
        if os.environ.get("GLYPHSAFE_REQUIRE_PRINT_SERVER"):
            print(f"failed: {reason}")
            return 1
        print(f"skipped: {reason}")
        return SKIPPED
    with privatecups.Privatecups() as cups, tempfile.TemporaryDirectory() as tmp:
        tmp = pathlib.Path(tmp)
        runtime = tmp / "run"
        runtime.mkdir(mode=0o700)
        env = cups.env()
        env["XDG_RUNTIME_DIR"] = str(runtime)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
            env.pop(name, None)
        original = tmp / "payload.bin"
        original.write_bytes(os.urandom(6000))
        if mode[:1] == ["--dialog"]:
            print_by_dialog(mode[1], env, original)
        else:
            print_by_control(program, env, tmp, original, mode == ["--headless"])
        check_printed(cups, cli, tmp, original)
    how = {"--dialog": "the print dialog", "--headless": "the headless program"}.get(mode[0] if mode else "")
    print(f"printed through {how or 'the desktop program'} to cups-pdf: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
