"""The informational, settings, geometry and quality-map commands driven by a
real client over the socket of a headless server: tables of request lines
and expected replies, the manifest, margins reaching the settings file, a
password that no reply shows, and a custom placement that an encode uses and
a decode reads back. Usage: commands_test.py GLYPHSAFE"""
import json
import os
import shutil
import sys
import tempfile
import unittest

from gsclient import ABSENT, Server, error, matches, ok, random_file

EXE = None
SPECIFY = "specify mode:'default', or cells:[...], or swaps:[[a,b],...], or pagesize:'layout'|'default'"
PERMUTATION = "cells must be a permutation of 0..len-1 (unique, in range)"

# (request, expected reply); each row starts from the server's own defaults.
TABLE = [
    ({"cmd": "config.set", "dpi": 5000, "dotpercent": 5, "id": 1},
     ok("config.set", {"adjusted": "dpi clamped;dotpercent clamped;",
                       "settings": {"dpi": 1200, "dotpercent": 10}}, id=1)),
    ({"cmd": "config.set", "compression": 12, "redundancy": 1},
     ok("config.set", {"adjusted": "", "settings": {"compression": 9, "redundancy": 2}})),
    ({"cmd": "config.set", "dpi": "300"}, ok("config.set", {"adjusted": "", "settings": {"dpi": 200}})),
    ({"cmd": "config.set", "header": 0}, ok("config.set", {"settings": {"header": 0}})),
    ({"cmd": "config.set", "header": "yes"}, ok("config.set", {"settings": {"header": 1}})),
    ({"cmd": "config.set", "margin_top": -5},
     ok("config.set", {"adjusted": "margin clamped;", "settings": {"margin_top": 0, "margin_units": 1}})),
    ({"cmd": "config.set", "margin_units": 7},
     ok("config.set", {"adjusted": "margin_units clamped;", "settings": {"margin_units": 2}})),
    ({"cmd": "config.set", "colour": "blue", "header": "yes", "dpi": "200", "compression": 12, "persist": True},
     ok("config.set", {"adjusted": "", "adjustments": [{"key": "compression", "asked": 12, "set": 9}],
                       "rejected": [{"key": "colour", "reason": "unknown key"},
                                    {"key": "header", "reason": "expects true or false"},
                                    {"key": "dpi", "reason": "expects an integer"}],
                       "persisted": True, "settings": {"dpi": 200, "header": 1, "compression": 9}})),
    ({"cmd": "config.set", "dpi": 5000, "margin_units": 2},
     ok("config.set", {"adjusted": "dpi clamped;", "adjustments": [{"key": "dpi", "asked": 5000, "set": 1200}],
                       "rejected": [], "persisted": False})),
    ({"cmd": "config.set", "recovery_pages": 20, "redundancy": "3"},
     ok("config.set", {"adjusted": "recovery_pages clamped;",
                       "adjustments": [{"key": "recovery_pages", "asked": 20, "set": 10}],
                       "rejected": [{"key": "redundancy", "reason": "expects an integer"}]})),
    ({"cmd": "config.set", "password": "p" * 40},
     ok("config.set", {"adjusted": "password cut to 32 bytes;", "settings": {"password_set": True}})),
    ({"cmd": "config.set", "auto_save_path": "/tmp/" + "p" * 300},
     error("BAD_REQUEST", "auto_save_path path too long", "config.set")),
    ({"cmd": "config.get"}, ok("config.get", {"settings": {"dpi": 200, "password_set": False, "auto_save_path": ""}})),
    ({"cmd": "geom.plan"}, error("BAD_REQUEST", "datasize (int >= 1) is required", "geom.plan")),
    ({"cmd": "geom.plan", "page": 2}, error("BAD_REQUEST", "datasize (int >= 1) is required", "geom.plan")),
    ({"cmd": "geom.plan", "datasize": 16},
     ok("geom.plan", {"layout_cells": 12, "rows": 3, "fill_cells": 102, "nx": 38, "pages": 1,
                      "default_cells": [0, 2, 4, 6, 8, 10, 1, 3, 5, 7, 9, 11], "pagesize_mode": "default"})),
    ({"cmd": "geom.plan", "datasize": 16, "page": 2},
     error("BAD_REQUEST",
           "cannot compute layout: page out of range or print area too small for current settings", "geom.plan")),
    ({"cmd": "geom.set", "cells": [1, 0]},
     ok("geom.set", {"mode": "custom", "len": 2, "validated_against_datasize": False})),
    ({"cmd": "geom.set", "cells": [0, 0]}, error("BAD_REQUEST", PERMUTATION, "geom.set")),
    ({"cmd": "geom.set", "cells": list(range(16385))}, error("BAD_REQUEST", "cells: length out of range", "geom.set")),
    ({"cmd": "geom.set", "cells": ["1"]}, error("BAD_REQUEST", "cells must be integers", "geom.set")),
    ({"cmd": "geom.set", "swaps": [[0, 1]], "datasize": 16},
     ok("geom.set", {"mode": "custom", "len": 12, "swaps_applied": 1, "validated": True})),
    ({"cmd": "geom.set", "swaps": [[0, 12]], "datasize": 16},
     error("BAD_REQUEST", "swap slot index out of range", "geom.set")),
    ({"cmd": "geom.set", "swaps": [[0]], "datasize": 16},
     error("BAD_REQUEST", "each swap must be [slotA, slotB]", "geom.set")),
    ({"cmd": "geom.set", "pagesize": "layout"}, ok("geom.set", {"pagesize_mode": "layout"})),
    ({"cmd": "geom.set", "pagesize": "big"}, error("BAD_REQUEST", "pagesize must be 'layout' or 'default'", "geom.set")),
    ({"cmd": "geom.set"}, error("BAD_REQUEST", SPECIFY, "geom.set")),
    ({"cmd": "geom.set", "mode": "default"}, ok("geom.set", {"mode": "default", "cleared": True})),
    ({"cmd": "qualitymap", "id": 0}, ok("qualitymap", {"quality_map": None}, id=0)),
    ({"cmd": "status"},
     ok("status", {"state": "idle", "decode": {"active": False}, "encode": {"active": False}, "files": [],
                   "block_geometry": {"mode": "default", "pagesize_mode": "default"},
                   "last_message": {"kind": 0, "text": ""}})),
]

RESET = {"cmd": "config.set", "dpi": 200, "dotpercent": 70, "compression": 9, "redundancy": 5, "header": 1,
         "password": None, "auto_save_path": None}


class Commands(unittest.TestCase):
    def setUp(self):
        self.server = Server(EXE)
        self.client = self.server.connect()
        self.work = tempfile.mkdtemp(prefix="gscmds-")

    def tearDown(self):
        self.client.close()
        self.server.close()
        shutil.rmtree(self.work)

    def request(self, data):
        reply = self.client.request(data)
        self.assertEqual(reply["protocol"], 1)
        self.assertIn("elapsed_ms", reply)
        return reply

    def test_table_of_requests_and_replies(self):
        for request, expected in TABLE:
            self.assertTrue(self.request(RESET)["ok"])
            self.request({"cmd": "geom.set", "mode": "default"})
            self.request({"cmd": "geom.set", "pagesize": "default"})
            self.request({"cmd": "config.set", "margin_units": 1, "margin_top": 400})
            reply = self.request(request)
            self.assertEqual(matches(expected, reply), [], str(request)[:200])

    def test_describe_and_help_list_every_command_and_each_one_answers(self):
        result = self.request({"cmd": "describe"})["result"]
        names = [c["name"] for c in result["commands"]]
        self.assertEqual(names[-1], "quit")
        for name in ("help", "scan.close", "decode", "scan.list", "config.set"):
            self.assertIn(name, names)
        self.assertEqual(result["transport"], {
            "type": "unix-socket", "name": self.server.socket,
            "framing": "newline-delimited JSON, one request per line, one response line per request",
            "discovery_file": self.server.discovery})
        for command in result["commands"]:
            self.assertEqual(list(command)[:3], ["name", "summary", "params"])
            if "example" in command:
                self.assertEqual(command["example"]["cmd"], command["name"])
        help_reply = self.request({"cmd": "help"})["result"]
        self.assertEqual(help_reply["commands"], names)
        # Every command listed is one the server knows (the scanner's would
        # search the machine for devices).
        for name in names:
            if name != "quit" and not name.startswith("scan"):
                self.assertNotEqual(self.request({"cmd": name}).get("error", {}).get("code"), "UNKNOWN_COMMAND", name)
        text = json.dumps([result, help_reply])
        for word in ("TWAIN", "ProductName", "classic 1.10", "LLM control surface"):
            self.assertNotIn(word, text)
        status = self.request({"cmd": "status"})["result"]
        self.assertEqual(status["server"], {"pid": self.server.proc.pid, "pipe": self.server.socket})

    def test_margins_reach_the_settings_file_with_persist_and_the_password_no_reply(self):
        secret = "correct horse battery"
        raw = []
        for request in ({"cmd": "config.set", "password": secret, "margin_units": 2, "margin_left": 2500,
                         "margin_right": 1000, "margin_top": 1000, "margin_bottom": 1250, "persist": True},
                        {"cmd": "config.get"}, {"cmd": "status"}, {"cmd": "describe"}):
            self.client.send(request)
            raw.append(self.client.file.readline())
        self.assertFalse(any(secret.encode() in line for line in raw))
        with open(self.server.settings_file()) as f:
            ini = f.read()
        for line in ("Margin units=2", "Margin left=2500", "Margin right=1000", "Margin top=1000",
                     "Margin bottom=1250", "Raster=200"):
            self.assertIn(line, ini.splitlines())
        self.assertNotIn(secret, ini)
        # A change without persist holds for the running program only, also
        # when the program saves its settings at the end.
        self.request({"cmd": "config.set", "dpi": 150, "margin_left": 700})
        with open(self.server.settings_file()) as f:
            self.assertEqual(f.read(), ini)
        self.assertEqual(self.request({"cmd": "config.get"})["result"]["settings"]["dpi"], 150)
        self.assertEqual(self.request({"cmd": "quit", "confirm": True})["result"], {"closing": True})
        self.assertEqual(self.server.finish()[0], 0)
        with open(self.server.settings_file()) as f:
            ini = f.read().splitlines()
        self.assertIn("Raster=200", ini)
        self.assertIn("Margin left=2500", ini)
        self.assertIn("Margin units=2", ini)
        self.assertFalse(any(secret in line for line in ini))

    def test_a_custom_placement_is_used_by_an_encode_and_read_back_by_a_decode(self):
        source = os.path.join(self.work, "small.bin")
        data = random_file(source, 3000, 8)
        self.assertTrue(self.request({"cmd": "config.set", "compression": 0, "encryption": 0})["ok"])
        # The stream of an uncompressed file is its size rounded up to 16 bytes.
        datasize = (len(data) + 15) // 16 * 16
        plan = self.request({"cmd": "geom.plan", "datasize": datasize})["result"]
        reversed_cells = list(reversed(range(plan["layout_cells"])))
        reply = self.request({"cmd": "geom.set", "datasize": datasize, "cells": reversed_cells})
        self.assertEqual(reply["result"], {"mode": "custom", "len": plan["layout_cells"],
                                           "validated_against_datasize": True})
        pages = os.path.join(self.work, "pages")
        os.mkdir(pages)
        encoded = self.request({"cmd": "encode", "file": source, "out": pages})
        self.assertEqual(encoded["result"]["output"]["count"], 1, encoded)
        geometry = self.request({"cmd": "status"})["result"]["block_geometry"]
        self.assertEqual(geometry, {"mode": "custom", "len": plan["layout_cells"], "pagesize_mode": "default",
                                    "applied_during_last_encode": True, "skipped_last_encode": False})

        restored = os.path.join(self.work, "restored")
        os.mkdir(restored)
        page = os.path.join(pages, encoded["result"]["output"]["pages"][0])
        decoded = self.request({"cmd": "decode", "file": page, "save_to": restored + "/"})
        self.assertEqual(decoded["result"]["saved"], os.path.join(restored, "small.bin"), decoded)
        with open(os.path.join(restored, "small.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        qmap = self.request({"cmd": "qualitymap"})["result"]["quality_map"]
        self.assertEqual(qmap["nposy"], len(qmap["rows"]))
        self.assertEqual(qmap["counts"]["good"] + qmap["counts"]["corrected"], qmap["nposx"] * qmap["nposy"])
        self.assertEqual(qmap["unreadable"], [])
        # Saving the complete file closed its slot.
        self.assertEqual(self.request({"cmd": "status"})["result"]["files"], [])

    def test_status_shows_a_file_that_waits_for_its_second_page(self):
        source = os.path.join(self.work, "two\"pages.bin")
        random_file(source, 250000, 2)
        pages = os.path.join(self.work, "pages")
        os.mkdir(pages)
        encoded = self.request({"cmd": "encode", "file": source, "out": pages + "/p.bmp"})
        self.assertEqual(encoded["result"]["output"]["count"], 2, encoded)
        decoded = self.request({"cmd": "decode", "file": os.path.join(pages, "p_0001.bmp")})["result"]
        slot = decoded["files"][0]
        self.assertEqual(slot["ndata_delta"], slot["ndata"])
        self.assertEqual(matches({"slot": 0, "name": "two.pages.bin", "npages": 2, "complete": False,
                                  "rempages": [2]}, slot), [])
        self.assertGreater(decoded["geometry"]["nposx"], 0)
        status = self.request({"cmd": "status"})["result"]
        self.assertEqual(status["files"], [{k: v for k, v in slot.items() if k != "ndata_delta"}])
        self.assertEqual(self.request({"cmd": "qualitymap"})["result"]["quality_map"], decoded["quality_map"])


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main(verbosity=1)
