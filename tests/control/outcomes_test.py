"""One error model, through a real client: a request whose job cannot start
answers ok:false with a code and a message naming the path or key; a job that
ran answers ok:true with an "outcome" member. A table of requests and the
codes and outcomes they must give, stopped jobs, and a decode's save_to that
holds for that decode only. Usage: outcomes_test.py GLYPHSAFE"""
import json
import os
import shutil
import struct
import sys
import tempfile
import threading
import time
import unittest

from gsclient import ServerCase, random_file

EXE = None


def blank_bitmap(path, width=256, height=256):
    palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
    pixels = b"\xff" * (width * height)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(pixels), 0, 0, 14 + 40 + 1024)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 0, 0, 256, 0)
    with open(path, "wb") as f:
        f.write(header + info + palette + pixels)


class Outcomes(ServerCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.work = tempfile.mkdtemp(prefix="gsoutcome-")
        w = cls.work
        with open(os.path.join(w, "bad.bmp"), "wb") as f:
            f.write(b"BM not a bitmap")
        with open(os.path.join(w, "notes.txt"), "w") as f:
            f.write("plain text, no picture\n")
        os.mkdir(os.path.join(w, "folder"))
        blank_bitmap(os.path.join(w, "blank.bmp"))
        random_file(os.path.join(w, "one.bin"), 3000, 1)
        random_file(os.path.join(w, "two.bin"), 250000, 2)
        with cls.server.connect() as client:
            for name in ("one", "two"):
                reply = client.request({"cmd": "encode", "file": os.path.join(w, name + ".bin"),
                                        "out": os.path.join(w, name + ".bmp")})
                assert reply["ok"] and reply["result"]["outcome"] == "written", reply
                cls.pages = getattr(cls, "pages", {})
                cls.pages[name] = [os.path.join(w, p) for p in reply["result"]["output"]["pages"]]

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        shutil.rmtree(cls.work)

    def path(self, name):
        return os.path.join(self.work, name)

    def test_requests_that_cannot_start_name_what_is_wrong(self):
        w = self.work
        # (request, code, member of the error object and its value)
        table = [
            ({"cmd": "decode", "file": self.path("bad.bmp")}, "UNSUPPORTED", "path", self.path("bad.bmp")),
            ({"cmd": "decode", "file": self.path("notes.txt")}, "UNSUPPORTED", "path", self.path("notes.txt")),
            ({"cmd": "decode", "file": self.path("absent.png")}, "NOT_FOUND", "path", self.path("absent.png")),
            ({"cmd": "decode", "file": self.path("blank.bmp"), "timeout_ms": "soon"}, "BAD_REQUEST", "key",
             "timeout_ms"),
            ({"cmd": "decode", "file": self.path("blank.bmp"), "save_to": 5}, "BAD_REQUEST", "key", "save_to"),
            ({"cmd": "encode", "file": self.path("one.bin"), "out": w + "/absent/one.bmp"}, "NOT_FOUND", "path",
             w + "/absent/one.bmp"),
            ({"cmd": "encode", "file": self.path("one.bin"), "out": self.path("notes.txt") + "/one.bmp"}, "NOT_FOUND",
             "path", self.path("notes.txt") + "/one.bmp"),
            ({"cmd": "encode", "file": self.path("folder"), "out": w + "/"}, "UNSUPPORTED", "path",
             self.path("folder")),
            ({"cmd": "encode", "file": self.path("absent.bin"), "out": w + "/"}, "NOT_FOUND", "path",
             self.path("absent.bin")),
            ({"cmd": "encode", "file": self.path("one.bin"), "out": w + "/", "timeout_ms": [1]}, "BAD_REQUEST", "key",
             "timeout_ms"),
            ({"cmd": "encode", "file": self.path("one.bin"), "out": w + "/", "verify": "yes"}, "BAD_REQUEST", "key",
             "verify"),
            ({"cmd": "print", "file": self.path("absent.bin"), "confirm": True}, "NOT_FOUND", "path",
             self.path("absent.bin")),
            ({"cmd": "print", "file": self.path("folder"), "confirm": True}, "UNSUPPORTED", "path",
             self.path("folder")),
        ]
        if os.geteuid() != 0:  # root may write anywhere
            locked = self.path("locked")
            os.makedirs(locked, exist_ok=True)
            os.chmod(locked, 0o500)
            table.append(({"cmd": "encode", "file": self.path("one.bin"), "out": locked + "/"}, "BAD_REQUEST", "path",
                          locked + "/one.bmp"))
        for request, code, member, value in table:
            with self.subTest(request=str(request)[:90]):
                reply = self.client.request(request)
                self.assertFalse(reply["ok"], reply)
                self.assertEqual(reply["error"]["code"], code, reply)
                self.assertEqual(reply["error"][member], value, reply)
                if reply["error"]["message"] != "input file not found":  # the older text stays as it was
                    named = (value,) if member == "key" else (value, os.path.dirname(value))
                    self.assertTrue(any(n in reply["error"]["message"] for n in named), reply)
        # Nothing of these started a job or changed a slot.
        status = self.client.request({"cmd": "status"})["result"]
        self.assertEqual((status["state"], status["files"]), ("idle", []))

    def test_jobs_that_ran_say_what_became_of_them(self):
        restored = self.path("restored")
        os.makedirs(restored, exist_ok=True)
        table = [
            ({"cmd": "decode", "file": self.path("blank.bmp")}, "page_failed"),
            ({"cmd": "decode", "file": self.pages["two"][0]}, "page_read"),
            ({"cmd": "decode", "file": self.pages["two"][1], "save_to": restored + "/"}, "restored"),
            ({"cmd": "decode", "file": self.pages["one"][0]}, "restored"),
            ({"cmd": "encode", "file": self.path("one.bin"), "out": self.path("again.bmp")}, "written"),
        ]
        for request, outcome in table:
            with self.subTest(request=str(request)[:90]):
                reply = self.client.request(request)
                self.assertTrue(reply["ok"], reply)
                self.assertEqual(reply["result"]["outcome"], outcome, reply)
                self.assertFalse(reply["result"]["stopped"], reply)
        with open(os.path.join(restored, "two.bin"), "rb") as f, open(self.path("two.bin"), "rb") as g:
            self.assertEqual(f.read(), g.read())
        for slot in self.client.request({"cmd": "status"})["result"]["files"]:
            self.client.request({"cmd": "discard", "slot": slot["slot"], "confirm": True})

    def test_save_to_holds_for_that_decode_only(self):
        out = self.path("once")
        os.makedirs(out, exist_ok=True)
        for before in ("", self.path("mine") + "/"):
            with self.subTest(before=before):
                self.client.request({"cmd": "config.set", "auto_save_path": before or None})
                reply = self.client.request({"cmd": "decode", "file": self.pages["one"][0], "save_to": out + "/"})
                self.assertEqual(reply["result"]["saved"], os.path.join(out, "one.bin"), reply)
                os.remove(os.path.join(out, "one.bin"))
                after = self.client.request({"cmd": "config.get"})["result"]["settings"]["auto_save_path"]
                self.assertEqual(after, before)
        self.client.request({"cmd": "config.set", "auto_save_path": None})

    def test_watch_streams_progress_pages_and_files_until_the_job_ends(self):
        self.assertEqual(self.client.request({"cmd": "watch", "id": 3})["result"], {"watching": False, "state": "idle"})
        big = self.path("watched.bin")
        random_file(big, 600000, 4)
        out = self.path("watched")
        os.makedirs(out, exist_ok=True)
        jobs = [({"cmd": "encode", "file": big, "out": out + "/"}, "encoding"),
                ({"cmd": "decode", "file": self.pages["two"][0]}, "decoding")]
        for job, state in jobs:
            with self.subTest(job=job["cmd"]), self.server.connect() as other:
                self.client.send({"cmd": "watch", "wait": True, "id": 7})
                self.assertEqual(self.client.reply()["result"], {"event": "waiting", "state": "idle"})
                done = other.request(job)["result"]
                lines = []
                while not lines or lines[-1]["result"]["event"] != "end":
                    lines.append(self.client.reply())
                self.assertTrue(all(line["cmd"] == "watch" and line["id"] == 7 and line["ok"] for line in lines))
                events = [line["result"] for line in lines]
                self.assertNotIn("TWAIN", json.dumps(events))
                # A job that ended before the watch looked is told from the idle state before it.
                self.assertEqual(events[0]["event"], "start")
                self.assertIn(events[0]["state"], (state, "started"))
                end = events[-1]
                self.assertEqual((end["watching"], end["state"], end["timeout"]), (True, "idle", False))
                self.assertEqual(end["message"]["text"], done["message"]["text"])
                progress = [e for e in events if e["event"] == "progress"]
                # Within one stage the percentage only grows; a stage may start again from 0 (an input that
                # does not compress is read once more as it is).
                for text in {e["message"]["text"] for e in progress}:
                    stage = [e["percent"] for e in progress if e["message"]["text"] == text]
                    self.assertEqual(stage, sorted(stage), progress)
                self.assertTrue(all(e["state"] == state for e in progress), progress)
                if state == "encoding":
                    written = [e["pages_written"] for e in events if e["event"] == "page"]
                    self.assertEqual(written, list(range(1, done["output"]["count"] + 1)), events)
                else:
                    files = [(e["what"], e["name"]) for e in events if e["event"] == "file"]
                    self.assertEqual(files, [("started", "two.bin")], events)
                    page = [e for e in events if e["event"] == "page"][-1]
                    self.assertEqual((page["ndata"], page["rempages"]), (done["files"][0]["ndata"], [2]))
                    self.assertEqual(end["files"][0]["ndata"], page["ndata"])
                    other.request({"cmd": "discard", "slot": page["slot"], "confirm": True})
        shutil.rmtree(out)

    def test_a_stopped_job_says_so_with_a_true_message(self):
        big = self.path("big.bin")
        random_file(big, 2000000, 3)
        out = self.path("stopped")
        os.makedirs(out, exist_ok=True)
        replies = []
        waiter = threading.Thread(target=lambda: replies.append(
            self.client.request({"cmd": "encode", "file": big, "out": out + "/"})))
        waiter.start()
        with self.server.connect() as other:
            while other.request({"cmd": "status"})["result"]["state"] != "encoding":
                time.sleep(0.005)
            stop = other.request({"cmd": "stop"})["result"]
        waiter.join()
        r = replies[0]["result"]
        print("stop: was %s, outcome %s" % (stop["was"], r["outcome"]), file=sys.stderr)
        if stop["was"] == "encoding":  # else the job ended before the stop came
            self.assertTrue(r["stopped"], r)
            self.assertIn(r["outcome"], ("stopped", "partly_written"))
            self.assertEqual(r["outcome"] == "partly_written", r["output"]["count"] > 0, r)
            self.assertEqual(r["message"]["text"], "Processing interrupted")
        shutil.rmtree(out)


if __name__ == "__main__":
    EXE = ServerCase.exe = sys.argv.pop(1)
    unittest.main(verbosity=1)
