"""The same pages give the same outcome through the command line and through
the decode command of the headless program and of the desktop program
(offscreen): per page its sheet, page, blocks and verdict, per file its blocks
and missing pages. Pages clean, damaged by black bars (ImageMagick), some
missing, and a multi-page TIFF.
Usage: outcome_test.py GLYPHSAFE GLYPHSAFE_CLI CONVERT"""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import unittest

from gsclient import Server

EXE = CLI = CONVERT = None

CASES = [
    ("clean", ["p_0001.bmp", "p_0002.bmp"]),
    ("bar across", ["p_0001.bmp", "bar.bmp"]),
    ("two bars across", ["bars.bmp", "p_0002.bmp"]),
    ("foot blacked out", ["p_0001.bmp", "foot.bmp"]),
    ("first page missing", ["p_0002.bmp"]),
    ("multi-page TIFF", ["both.tif"]),
]


def page_summary(page):
    return (page["sheet"], page.get("page"), page["blocks"], page["status"][:1])


def file_summary(f):
    return (f["blocks"], f["missing_pages"])


class Outcome(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="gsoutcome-")
        source = os.path.join(cls.work, "file.bin")
        with open(source, "wb") as f:
            f.write(random.Random(5).randbytes(70000))
        subprocess.run([CLI, "encode", source, "--compression", "0", "--dpi", "100", "--ppi", "300", "-o",
                        os.path.join(cls.work, "p.bmp")], check=True, capture_output=True)
        page1, page2 = (os.path.join(cls.work, "p_000%d.bmp" % n) for n in (1, 2))
        for page, name, bars in ((page2, "bar.bmp", [(1200, 1400)]), (page2, "foot.bmp", [(2000, 2600)]),
                                 (page1, "bars.bmp", [(800, 1400), (2000, 2600)])):
            draws = [a for top, bottom in bars for a in ("-draw", "rectangle 0,%d 3000,%d" % (top, bottom))]
            subprocess.run([CONVERT, page, "-fill", "black", *draws, "-type", "Grayscale",
                            "BMP3:" + os.path.join(cls.work, name)], check=True)
        subprocess.run([CONVERT, os.path.join(cls.work, "p_0001.bmp"), page2, "-compress", "lzw",
                        os.path.join(cls.work, "both.tif")], check=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def cli_outcome(self, pages):
        out = tempfile.mkdtemp(dir=self.work)
        run = subprocess.run([CLI, "decode", *pages, "--json", "-o", out + "/"], capture_output=True, text=True)
        j = json.loads(run.stdout)
        return [page_summary(p) for p in j["pages"]], [file_summary(f) for f in j["files"]]

    def control_outcome(self, client, pages):
        out = tempfile.mkdtemp(dir=self.work)
        summary, files = [], []
        for page in pages:
            reply = client.request({"cmd": "decode", "file": page, "save_to": out + "/"})
            self.assertTrue(reply["ok"], reply)
            r = reply["result"]
            summary += [page_summary(p) for p in r["pages"]]
            self.assertEqual(r["page"]["blocks"], r["pages"][-1]["blocks"])
            files = r["files"]
            saved = r["saved"]
        # A complete file was saved and left its slot.
        if saved is not None:
            self.assertEqual(files, [])
            files = [{"blocks": None, "missing_pages": []}]
        for f in files:
            client.request({"cmd": "discard", "slot": f.get("slot", 0), "confirm": True})
        return summary, [file_summary(f) for f in files]

    def check_front_end(self, desktop):
        env = {"GS_DESKTOP": "1"} if desktop else {}
        saved_env = {k: os.environ.get(k) for k in env}
        os.environ.update(env)
        try:
            server = Server(EXE)
        finally:
            for k, v in saved_env.items():
                if v is None:
                    os.environ.pop(k, None)
                else:
                    os.environ[k] = v
        try:
            with server.connect() as client:
                for name, names in CASES:
                    with self.subTest(case=name, desktop=desktop):
                        pages = [os.path.join(self.work, n) for n in names]
                        cli_pages, cli_files = self.cli_outcome(pages)
                        pages_, files = self.control_outcome(client, pages)
                        self.assertEqual(pages_, cli_pages)
                        for blocks_missing, cli in zip(files, cli_files):
                            if blocks_missing[0] is not None:
                                self.assertEqual(blocks_missing, cli)
                            else:
                                self.assertEqual(cli[0]["missing"], 0)
                        self.assertEqual(len(files), len(cli_files))
                        if name == "foot blacked out":
                            self.assertGreater(cli_pages[1][2]["notfound"], 0)
                            self.assertEqual(cli_files[0][1], [2])
                        if name == "two bars across":
                            # The cells under the bars were looked at and rejected.
                            self.assertGreater(cli_pages[0][2]["unreadable"], 0)
                            self.assertEqual(cli_pages[0][2]["notfound"], 0)
                            self.assertEqual(cli_files[0][1], [1])
        finally:
            server.close()

    def test_headless_control_gives_the_outcome_of_the_command_line(self):
        self.check_front_end(desktop=False)

    def test_desktop_control_offscreen_gives_the_outcome_of_the_command_line(self):
        self.check_front_end(desktop=True)


if __name__ == "__main__":
    EXE, CLI, CONVERT = sys.argv[1:4]
    del sys.argv[1:4]
    unittest.main()
