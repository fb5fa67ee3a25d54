"""The desktop program (offscreen) while it asks its user a question: a
request that needs the main thread answers at once with BUSY, status says
why, and a quit still ends the program. Usage: window_test.py GLYPHSAFE"""
import os
import random
import shutil
import sys
import tempfile
import threading
import time
import unittest

from gsclient import Server, error, matches

EXE = None
WAITING = "waiting for the user at the window"


class Window(unittest.TestCase):
    def test_a_question_at_the_window_makes_requests_busy_at_once(self):
        os.environ["GS_DESKTOP"] = "1"
        server = Server(EXE)
        work = tempfile.mkdtemp(prefix="gswindow-")
        try:
            source = os.path.join(work, "secret.bin")
            with open(source, "wb") as f:
                f.write(random.Random(9).randbytes(4000))
            with server.connect() as client, server.connect() as other:
                self.assertTrue(client.request({"cmd": "config.set", "encryption": True, "password": "pw"})["ok"])
                page = client.request({"cmd": "encode", "file": source, "out": work + "/"})["result"]["output"]
                # No preset password now: decoding the page asks the user for one.
                client.request({"cmd": "config.set", "password": None})
                replies = []
                decode = threading.Thread(target=lambda: replies.append(self.ask(client, {
                    "cmd": "decode", "file": os.path.join(work, page["pages"][0]), "save_to": work + "/out.bin"})))
                decode.start()
                deadline = time.monotonic() + 60
                while not other.request({"cmd": "status"})["result"]["waiting_for_user"]:
                    self.assertLess(time.monotonic(), deadline, "no question came up")
                    time.sleep(0.01)
                status = other.request({"cmd": "status"})["result"]
                self.assertEqual(status["waiting"], WAITING)
                for request in ({"cmd": "config.set", "dpi": 300}, {"cmd": "stop"},
                                {"cmd": "geom.set", "mode": "default"}):
                    with self.subTest(request=request):
                        reply = other.request(request)
                        self.assertEqual(matches(error("BUSY", WAITING, request["cmd"]), reply), [])
                self.assertEqual(other.request({"cmd": "config.get"})["result"]["settings"]["dpi"], 200)
                self.assertTrue(other.request({"cmd": "quit", "confirm": True})["ok"])
                self.assertEqual(server.finish()[0], 0)
                decode.join()
        finally:
            server.close()
            shutil.rmtree(work)

    @staticmethod
    def ask(client, request):
        try:
            return client.request(request)
        except (EOFError, OSError):
            return None  # the program ended before it answered


if __name__ == "__main__":
    EXE = sys.argv.pop(1)
    unittest.main(verbosity=1)
