"""The scanner commands through a real client, against SANE's own `test` and
`pnm` backends in a private configuration folder: a page encoded by the
program, "scanned" by the pnm backend (which hands a picture file over pixel
for pixel), decodes into the original file; parameter checks; a transfer
that fails answers with "page":null. Usage: scan_test.py GLYPHSAFE CONVERT"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

from gsclient import Server, error

EXE = None
CONVERT = None
FRAME_ORDER = "frame must satisfy right>left and bottom>top (inches)"
FRAME_ALL = "frame requires all four: frame_left/top/right/bottom (inches)"


class Scan(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="gsscan-")
        conf = os.path.join(cls.work, "sane")
        os.mkdir(conf)
        with open(os.path.join(conf, "dll.conf"), "w") as f:
            f.write("test\npnm\n")
        cls.page = os.path.join(cls.work, "page.pgm")
        # The test backend's reads fail: its scans deliver no picture. libsane
        # and its backends keep what sane_init and their reader threads
        # allocate, unloaded (so unnamed) by the time a leak check runs at
        # exit: a sanitizer build checks everything but leaks here.
        cls.server = Server(EXE, env={
            "SANE_CONFIG_DIR": conf,
            "GLYPHSAFE_SANE_OPTIONS": "filename=%s;read-return-value=SANE_STATUS_IO_ERROR" % cls.page,
            "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0",
        })
        cls.client = cls.server.connect()

    @classmethod
    def tearDownClass(cls):
        cls.client.close()
        cls.server.close()
        shutil.rmtree(cls.work)

    def request(self, line):
        return self.client.request(line)

    def test_a_scanned_page_decodes_into_the_original_file(self):
        source = os.path.join(self.work, "letter.bin")
        data = random.Random(5).randbytes(4000)
        with open(source, "wb") as f:
            f.write(data)
        pages = os.path.join(self.work, "pages")
        os.mkdir(pages)
        reply = self.request({"cmd": "encode", "file": source, "out": pages})
        self.assertTrue(reply["ok"], reply)
        self.assertEqual(reply["result"]["output"]["count"], 1)
        bmp = os.path.join(pages, reply["result"]["output"]["pages"][0])
        subprocess.run([CONVERT, bmp, "-depth", "8", self.page], check=True)

        listing = self.request('{"cmd":"scan.list"}')["result"]
        self.assertTrue(listing["twain_available"])
        for name in ("pnm:0", "test:0"):
            self.assertIn(name, listing["sources"])
        self.assertIn(listing["default"], listing["sources"])
        chosen = self.request({"cmd": "scan.source", "source": "PNM:0"})["result"]
        self.assertEqual((chosen["selected"], chosen["source"], chosen["named"]), (True, "PNM:0", True))

        # A job stopped before is not the scan's: its outcome stays its own.
        slow = os.path.join(self.work, "slow.bin")
        with open(slow, "wb") as f:
            f.write(random.Random(6).randbytes(2000000))
        self.request({"cmd": "encode", "file": slow, "out": pages + "/slow.bmp", "timeout_ms": 0})
        self.assertTrue(self.request('{"cmd":"stop"}')["result"]["stopped"])

        raw = os.path.join(self.work, "raw.bmp")
        reply = self.request({"cmd": "scan", "pixeltype": "gray", "save_raw": raw})
        self.assertTrue(reply["ok"], reply)
        r = reply["result"]
        self.assertTrue(r["acquired"])
        self.assertFalse(r["timeout"])
        self.assertEqual(r["negotiated"], "xc=1|dpi|dpiy|pt~")  # 240 dpi listed; no mode option
        self.assertEqual(r["twain"], {"state": 3, "selected": "pnm:0", "named_override": "PNM:0"})
        self.assertEqual(r["raw"], {"file": raw, "bytes": os.path.getsize(raw)})
        self.assertGreater(r["page"]["ngood"], 0)
        self.assertEqual(len(r["quality_map"]["rows"]), r["quality_map"]["nposy"])
        self.assertTrue(r["files"][0]["complete"], r["files"])
        self.assertEqual(r["outcome"], "restored")
        restored = os.path.join(self.work, "restored.bin")
        reply = self.request({"cmd": "save", "slot": r["files"][0]["slot"], "file": restored})
        self.assertTrue(reply["ok"], reply)
        with open(restored, "rb") as f:
            self.assertEqual(f.read(), data)
        self.request({"cmd": "discard", "slot": r["files"][0]["slot"], "confirm": True})

        # The preview pins at most 200 dpi and writes the picture.
        preview = os.path.join(self.work, "bed.bmp")
        r = self.request({"cmd": "scan.preview", "out": preview, "dpi": 600})["result"]
        self.assertEqual((r["acquired"], r["dpi"], r["file"]), (True, 200, preview))
        self.assertEqual(r["bytes"], os.path.getsize(preview))
        self.request('{"cmd":"stop"}')

    def test_checks_of_the_scan_commands(self):
        table = [
            ({"cmd": "scan", "ui": False, "frame_left": 0.5, "frame_top": 0.5}, error("BAD_REQUEST", FRAME_ALL, "scan")),
            ({"cmd": "scan", "dpi": 300, "frame_left": 8, "frame_top": 0, "frame_right": 8, "frame_bottom": 9},
             error("BAD_REQUEST", FRAME_ORDER, "scan")),
            ({"cmd": "scan", "frame_left": -1, "frame_top": 0, "frame_right": 2, "frame_bottom": 2},
             error("BAD_REQUEST", FRAME_ORDER, "scan")),
            ({"cmd": "scan", "frame_left": 0, "frame_top": 0, "frame_right": 2000, "frame_bottom": 2},
             error("BAD_REQUEST", FRAME_ORDER, "scan")),
            ('{"cmd":"scan","frame_left":0,"frame_top":0,"frame_right":inf,"frame_bottom":2}',
             error("BAD_REQUEST", FRAME_ORDER, "scan")),
            ('{"cmd":"scan","frame_left":0,"frame_top":nan,"frame_right":1,"frame_bottom":2}',
             error("BAD_REQUEST", FRAME_ORDER, "scan")),
            ({"cmd": "scan", "pixeltype": "sepia"}, error("BAD_REQUEST", "pixeltype must be bw|gray|rgb", "scan")),
            ({"cmd": "scan", "save_raw": "/tmp/" + "r" * 300}, error("BAD_REQUEST", "save_raw path too long", "scan")),
            ({"cmd": "scan.preview"}, error("BAD_REQUEST", "missing 'out' (path for the preview BMP)", "scan.preview")),
            ({"cmd": "scan.source"}, error("BAD_REQUEST",
                                           "missing 'source' (or set \"interactive\":true for the TWAIN select dialog)",
                                           "scan.source")),
            ({"cmd": "scan.source", "source": "s" * 64},
             error("BAD_REQUEST", "source name too long (max 63 chars)", "scan.source")),
        ]
        for line, expected in table:
            with self.subTest(line=str(line)[:70]):
                reply = self.request(line)
                self.assertEqual(reply["ok"], expected["ok"], reply)
                self.assertEqual(reply["error"], expected["error"])
        r = self.request({"cmd": "scan.source", "source": "nosuch:0"})["result"]
        self.assertEqual((r["selected"], r["message"]), (False, "named source not found in scan.list (no device was opened)"))
        r = self.request({"cmd": "scan.source", "interactive": True})["result"]
        self.assertEqual((r["selected"], r["interactive"], r["message"]), (False, True, None))

    def test_listing_and_closing_again_and_again_keeps_no_descriptor(self):
        fds = "/proc/%d/fd" % self.server.proc.pid
        counts = []
        for cycle in range(40):
            self.assertTrue(self.request('{"cmd":"scan.list"}')["result"]["twain_available"])
            self.assertTrue(self.request('{"cmd":"scan.close"}')["result"]["closed"])
            if cycle in (0, 39):
                counts.append(len(os.listdir(fds)))
        self.assertEqual(counts[0], counts[1], counts)

    def test_a_scan_without_a_picture_tells_of_no_page(self):
        self.request({"cmd": "scan.source", "source": "test:0"})
        reply = self.request({"cmd": "scan", "ui": False, "dpi": 100, "frame_left": 0, "frame_top": 0,
                              "frame_right": 1, "frame_bottom": 1})
        r = reply["result"]
        self.assertTrue(r["acquired"], reply)
        self.assertEqual(r["page"], None)
        self.assertEqual(r["quality_map"], None)
        self.assertEqual(r["message"], {"kind": 2, "text": "transfer failed"})
        self.assertEqual(r["twain"]["state"], 3)
        # With the settings asked for and no one to ask: a cancelled dialog.
        r = self.request('{"cmd":"scan"}')["result"]
        self.assertEqual((r["acquired"], r["twain"]["state"]), (False, 3))
        r = self.request('{"cmd":"scan.close"}')["result"]
        self.assertEqual((r["closed"], r["already"], r["twain"]["state"]), (True, False, 2))
        r = self.request('{"cmd":"scan.close"}')["result"]
        self.assertEqual((r["closed"], r["already"]), (True, True))


if __name__ == "__main__":
    EXE, CONVERT = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
