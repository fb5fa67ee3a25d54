#!/usr/bin/env python3
"""Without a printer the command line, the headless program and the window
(offscreen) make pages of one raster: 600 pixels per inch, which
`encode --help` names.
Usage: defaultraster_test.py GLYPHSAFE GLYPHSAFE-CLI"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "control"))
from gsclient import Server  # noqa: E402

PPI = 600
PELS_PER_METRE = round(PPI / 0.0254)


def raster(path):
    """Width, height and pixels per metre on both axes of a BMP page."""
    with open(path, "rb") as f:
        head = f.read(54)
    width, height = struct.unpack_from("<ii", head, 18)
    ppmx, ppmy = struct.unpack_from("<ii", head, 38)
    return width, abs(height), ppmx, ppmy


class Defaultraster(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="gsraster-")
        self.source = os.path.join(self.work, "notes.txt")
        with open(self.source, "w") as f:
            f.write("kept on paper\n")
        # No print server to ask: the default resolution is the one used.
        self.env = dict(os.environ, CUPS_SERVER=os.path.join(self.work, "no-print-server.sock"))

    def tearDown(self):
        shutil.rmtree(self.work)

    def cli(self, *args):
        return subprocess.run([CLI, *args], env=self.env, capture_output=True, text=True, timeout=60)

    def served_page(self, desktop, name):
        """The page the control `encode` of the headless program or of the
        window writes for the source."""
        saved = os.environ.get("GS_DESKTOP")
        os.environ["GS_DESKTOP"] = "1" if desktop else "0"
        try:
            server = Server(EXE, name="gsraster%d%s" % (os.getpid(), name))
        finally:
            if saved is None:
                os.environ.pop("GS_DESKTOP")
            else:
                os.environ["GS_DESKTOP"] = saved
        try:
            with server.connect() as client:
                out = os.path.join(self.work, name + ".bmp")
                reply = client.request({"cmd": "encode", "file": self.source, "out": out})
                self.assertTrue(reply["ok"], reply)
                self.assertEqual(reply["result"]["output"]["pages"], [name + ".bmp"], reply)
        finally:
            server.close()
        return out

    def test_every_front_end_makes_pages_of_one_raster_without_a_printer(self):
        help_text = self.cli("encode", "--help").stdout
        self.assertIn("600 without a printer", " ".join(help_text.split()))
        run = self.cli("encode", self.source, "-o", os.path.join(self.work, "cli.bmp"), "--json")
        self.assertEqual(run.returncode, 0, run.stderr)
        summary = json.loads(run.stdout)
        self.assertEqual(summary["raster"]["ppi"], PPI, run.stdout)
        cli = raster(os.path.join(self.work, "cli.bmp"))
        self.assertEqual(cli[2:], (PELS_PER_METRE, PELS_PER_METRE))
        # An A4 sheet at that resolution, less the margins.
        self.assertGreater(cli[0], 8 * PPI - 2 * PPI)
        self.assertEqual(raster(self.served_page(False, "headless")), cli)
        self.assertEqual(raster(self.served_page(True, "window")), cli)


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    CLI = sys.argv.pop(1)
    unittest.main(verbosity=1)
