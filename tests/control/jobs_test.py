"""Jobs driven by a real client: the digital round trip, two clients racing
for one job, a print without a printer, and the lifecycle of the server:
quit, SIGTERM, refused starts, a peer of another user.
Usage: jobs_test.py GLYPHSAFE"""
import json
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from gsclient import Client, Server, ServerCase, error, matches, ok, random_file

EXE = None


def slow_pdf(path):
    """An A4 page of 3000 strokes a page wide, which takes seconds to draw."""
    content = "300 w\n" + "".join("0 0 m 595 %d l S\n" % (i % 842) for i in range(3000))
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >>",
               "<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)]
    out, offsets = "%PDF-1.4\n", []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (number, body)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1) + "".join("%010d 00000 n \n" % o for o in offsets)
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "w") as f:
        f.write(out)
    return path


def busy_state(client, seconds=30):
    """The server's state once it is no longer idle, or "idle" when it stays so for `seconds`."""
    deadline = time.monotonic() + seconds
    state = "idle"
    while state == "idle" and time.monotonic() < deadline:
        state = client.request('{"cmd":"status"}')["result"]["state"]
        if state == "idle":
            time.sleep(0.005)
    return state


class Jobs(ServerCase):
    def setUp(self):
        super().setUp()
        self.work = tempfile.mkdtemp(prefix="gsjobs-")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.work)

    def test_digital_round_trip_encodes_and_decodes_every_page_byte_for_byte(self):
        source = os.path.join(self.work, "notes.bin")
        data = random_file(source, 250000, 1)
        pages = os.path.join(self.work, "pages")
        restored = os.path.join(self.work, "restored")
        os.mkdir(pages)
        os.mkdir(restored)
        # An older page of the same name is not the job's.
        open(os.path.join(pages, "notes_0009.bmp"), "wb").close()
        reply = self.client.request({"cmd": "encode", "file": source, "out": pages, "id": 1})
        self.assertTrue(reply["ok"], reply)
        out = reply["result"]["output"]
        self.assertEqual(out["pattern"], os.path.join(pages, "notes.bmp"))
        self.assertEqual(out["pages"], ["notes_0001.bmp", "notes_0002.bmp"])
        self.assertEqual(out["count"], 2)
        self.assertEqual(out["bytes"], sum(os.path.getsize(os.path.join(pages, p)) for p in out["pages"]))
        self.assertEqual(reply["result"]["data"]["origsize"], len(data))
        saved = []
        for n, page in enumerate(out["pages"]):
            reply = self.client.request({"cmd": "decode", "file": os.path.join(pages, page),
                                         "save_to": restored + "/"})
            self.assertTrue(reply["ok"], reply)
            r = reply["result"]
            self.assertTrue(r["started"])
            self.assertFalse(r["timeout"])
            self.assertGreater(r["page"]["ngood"], 0)
            self.assertEqual(r["save_error"], None)
            qmap = r["quality_map"]
            self.assertEqual(len(qmap["rows"]), qmap["nposy"])
            saved.append(r["saved"])
        self.assertEqual(saved, [None, os.path.join(restored, "notes.bin")])
        with open(saved[-1], "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(self.client.request('{"cmd":"status"}')["result"]["state"], "idle")

    def test_encode_with_verify_reads_the_pages_back_and_says_whether_they_restore_the_file(self):
        source = os.path.join(self.work, "notes.bin")
        random_file(source, 60000, 3)
        reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/", "verify": True})
        self.assertTrue(reply["ok"], reply)
        self.assertEqual(reply["result"]["verify"], {"restored": True, "reason": None})
        self.assertEqual(self.client.request({"cmd": "status"})["result"]["files"], [])
        # Without the flag nothing is read back; a flag that is no bool is refused.
        reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/"})
        self.assertIsNone(reply["result"]["verify"], reply)
        reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/", "verify": "yes"})
        self.assertFalse(reply["ok"], reply)
        self.assertEqual(reply["error"]["code"], "BAD_REQUEST")

    def test_a_multi_page_tiff_is_answered_once_all_its_pages_are_read(self):
        convert = shutil.which("convert")
        if convert is None:
            self.skipTest("ImageMagick convert not installed")
        source = os.path.join(self.work, "two.bin")
        data = random_file(source, 250000, 2)
        reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/"})
        pages = [os.path.join(self.work, p) for p in reply["result"]["output"]["pages"]]
        self.assertEqual(len(pages), 2, reply)
        tiff = os.path.join(self.work, "scan.tif")
        subprocess.run([convert, *pages, "-compress", "lzw", tiff], check=True,
                       env={**os.environ, "MAGICK_THREAD_LIMIT": "1"})
        restored = os.path.join(self.work, "restored")
        os.mkdir(restored)
        r = self.client.request({"cmd": "decode", "file": tiff, "save_to": restored + "/"})["result"]
        self.assertTrue(r["started"], r)
        self.assertEqual(r["saved"], os.path.join(restored, "two.bin"), r)
        with open(r["saved"], "rb") as f:
            self.assertEqual(f.read(), data)
        self.assertEqual(self.client.request('{"cmd":"status"}')["result"]["state"], "idle")

    def test_recovery_pages_are_held_and_a_decode_says_restored_only_for_a_file_it_restored(self):
        source, other = os.path.join(self.work, "three.bin"), os.path.join(self.work, "other.bin")
        data = random_file(source, 400000, 4)
        random_file(other, 250000, 5)
        reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/"})
        pages = [os.path.join(self.work, p) for p in reply["result"]["output"]["pages"]]
        self.assertEqual(len(pages), 4, reply)  # three data pages and their recovery page
        reply = self.client.request({"cmd": "encode", "file": other, "out": self.work + "/"})
        other_first = os.path.join(self.work, reply["result"]["output"]["pages"][0])
        restored = os.path.join(self.work, "restored")
        os.mkdir(restored)

        def decode(page):
            r = self.client.request({"cmd": "decode", "file": page, "save_to": restored + "/"})["result"]
            return r["saved"], r["outcome"], [(f["name"], f.get("recovery_pages", False)) for f in r["files"]]

        # The recovery page first: held for its file, complete as it is, and not saved.
        self.assertEqual(decode(pages[3]), (None, "page_read", [("three.bin.recovery", True)]))
        held = self.client.request({"cmd": "status"})["result"]["files"][0]["slot"]
        self.assertEqual(matches(error("UNSUPPORTED", "Recovery pages are held for their file, not saved as a file "
                                       "of their own", "save"),
                                 self.client.request({"cmd": "save", "slot": held, "file": restored + "/x"})), [])
        self.assertEqual(decode(pages[0])[:2], (None, "page_read"))
        # The second page completes the file, the third rebuilt from the recovery page.
        self.assertEqual(decode(pages[1]), (os.path.join(restored, "three.bin"), "restored", []))
        with open(os.path.join(restored, "three.bin"), "rb") as f:
            self.assertEqual(f.read(), data)
        # Later pages restore nothing, of that file or of another.
        self.assertEqual(decode(pages[2])[:2], (None, "page_read"))
        self.assertEqual(decode(pages[3])[:2], (None, "page_read"))
        self.assertEqual(decode(other_first)[:2], (None, "page_read"))
        self.assertEqual(os.listdir(restored), ["three.bin"])
        for f in self.client.request({"cmd": "status"})["result"]["files"]:
            self.client.request({"cmd": "discard", "slot": f["slot"], "confirm": True})

    @unittest.skipIf(os.environ.get("GS_DESKTOP") == "1", "the window asks the person at the desktop instead")
    def test_a_password_no_preset_gives_counts_as_cancelled_then_save_with_the_preset(self):
        source = os.path.join(self.work, "secret.bin")
        data = random_file(source, 5000, 7)
        self.assertTrue(self.client.request({"cmd": "config.set", "encryption": True, "password": "pw"})["ok"])
        try:
            reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/"})
            page = os.path.join(self.work, reply["result"]["output"]["pages"][0])
            self.client.request({"cmd": "config.set", "password": None})
            reply = self.client.request({"cmd": "decode", "file": page, "save_to": self.work + "/out.bin"})
            r = reply["result"]
            self.assertIsNone(r["saved"])
            self.assertEqual(r["save_error"]["kind"], 2)
            slot = r["files"][0]["slot"]
            self.assertTrue(r["files"][0]["complete"])
            self.client.request({"cmd": "config.set", "password": "pw"})
            reply = self.client.request({"cmd": "save", "slot": slot, "file": self.work + "/again.bin"})
            self.assertEqual(matches(ok("save", {"saved": self.work + "/again.bin"}), reply), [])
            with open(self.work + "/again.bin", "rb") as f:
                self.assertEqual(f.read(), data)
        finally:
            self.client.request({"cmd": "config.set", "encryption": False, "password": None, "auto_save_path": None})

    def test_save_and_discard_of_a_slot_that_waits_for_pages(self):
        source = os.path.join(self.work, "two.bin")
        random_file(source, 250000, 2)
        reply = self.client.request({"cmd": "encode", "file": source, "out": os.path.join(self.work, "two.bmp")})
        first = os.path.join(self.work, reply["result"]["output"]["pages"][0])
        reply = self.client.request({"cmd": "decode", "file": first})
        self.assertTrue(reply["result"]["started"])
        slot = reply["result"]["files"][0]["slot"]
        self.assertEqual(matches(error("UNSUPPORTED", "file is not complete yet (see status.files[].rempages)",
                                       "save"), self.client.request({"cmd": "save", "slot": slot, "file": "/tmp/x"})),
                         [])
        reply = self.client.request({"cmd": "discard", "slot": slot, "confirm": True})
        self.assertEqual(matches(ok("discard", {"discarded": True, "slot": slot}), reply), [])
        self.assertEqual(self.client.request('{"cmd":"status"}')["result"]["files"], [])

    def test_a_decode_the_decoder_refuses_answers_an_error_naming_the_file(self):
        bad = os.path.join(self.work, "bad.bmp")
        with open(bad, "wb") as f:
            f.write(b"BM not a bitmap")
        reply = self.client.request({"cmd": "decode", "file": bad})
        self.assertEqual((reply["ok"], reply["cmd"], reply["error"]["code"], reply["error"]["path"]),
                         (False, "decode", "UNSUPPORTED", bad), reply)
        self.assertIn("bad.bmp", reply["error"]["message"])

    def test_a_pdf_page_slow_to_draw_leaves_the_server_free_and_a_stop_ends_it(self):
        slow = slow_pdf(os.path.join(self.work, "slow.pdf"))
        answers = {}

        def decode():
            with self.server.connect() as client:
                answers["decode"] = client.request({"cmd": "decode", "file": slow})
        decoding = threading.Thread(target=decode)
        decoding.start()
        with self.server.connect() as other:
            self.assertEqual(busy_state(other), "decoding")
            stop = other.request('{"cmd":"stop"}')
        decoding.join(30)
        self.assertEqual(matches(ok("stop", {"stopped": True, "was": "decoding", "state": "idle"}), stop), [])
        reply = answers["decode"]
        self.assertEqual((reply["ok"], reply["result"]["stopped"], reply["result"]["outcome"]),
                         (True, True, "stopped"), reply)
        # A page read apart that cannot be read still answers that the job never started.
        cut = os.path.join(self.work, "cut.png")
        with open(cut, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 100)
        reply = self.client.request({"cmd": "decode", "file": cut})
        self.assertEqual((reply["ok"], reply["error"]["code"], reply["error"]["path"]), (False, "UNSUPPORTED", cut),
                         reply)
        self.assertIn("PNG image", reply["error"]["message"])

    def test_encode_with_no_time_to_wait_times_out_and_the_job_goes_on_busy_until_stopped(self):
        source = os.path.join(self.work, "slow.bin")
        random_file(source, 2000000, 3)
        reply = self.client.request({"cmd": "encode", "file": source, "out": self.work + "/", "timeout_ms": 0})
        self.assertEqual(matches(error("TIMEOUT", "encoding did not finish in time", "encode"), reply), [])
        with self.server.connect() as other:
            self.assertEqual(other.request('{"cmd":"status"}')["result"]["state"], "encoding")
            self.assertEqual(matches(error("BUSY", "application is busy (decoding/encoding); poll status", "decode"),
                                     other.request({"cmd": "decode", "file": source})), [])
            self.assertEqual(matches(error("BUSY", "application is busy; poll status", "encode"),
                                     other.request({"cmd": "encode", "file": source, "out": self.work + "/"})), [])
        stop = self.client.request('{"cmd":"stop"}')
        self.assertEqual(matches(ok("stop", {"stopped": True, "was": "encoding", "state": "idle"}), stop), [])

    def test_a_page_without_a_grid_starts_decoding_and_the_failure_is_in_the_message(self):
        blank = os.path.join(self.work, "blank.bmp")
        width = height = 256
        palette = b"".join(bytes((i, i, i, 0)) for i in range(256))
        pixels = b"\xff" * (width * height)
        header = struct.pack("<2sIHHI", b"BM", 14 + 40 + 1024 + len(pixels), 0, 0, 14 + 40 + 1024)
        info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 0, 0, 256, 0)
        with open(blank, "wb") as f:
            f.write(header + info + palette + pixels)
        reply = self.client.request({"cmd": "decode", "file": blank})
        self.assertTrue(reply["result"]["started"], reply)
        self.assertEqual(reply["result"]["message"]["kind"], 2, reply)
        self.assertEqual(reply["result"]["saved"], None)

    def test_print_without_a_printer_reports_why_and_sends_nothing(self):
        source = os.path.join(self.work, "p.bin")
        random_file(source, 1000, 4)
        reply = self.client.request({"cmd": "print", "file": source, "confirm": True})
        self.assertEqual(matches(ok("print", {"sent": False, "message": {"kind": 2, "text": "Unable to access printer"}}),
                                 reply), [])

    def test_two_clients_starting_an_encode_at_once_one_runs_the_other_is_busy(self):
        source = os.path.join(self.work, "race.bin")
        random_file(source, 1000000, 5)
        clients = [self.server.connect(), self.server.connect()]
        barrier = threading.Barrier(2)
        replies = [None, None]

        def start(i):
            request = json.dumps({"cmd": "encode", "file": source, "out": os.path.join(self.work, "r%d.bmp" % i)})
            barrier.wait()
            replies[i] = clients[i].request(request + "\n")

        threads = [threading.Thread(target=start, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        busy = [r for r in replies if not r["ok"]]
        ran = [r for r in replies if r["ok"]]
        self.assertEqual(len(busy), 1, replies)
        self.assertEqual(busy[0]["error"], {"code": "BUSY", "message": "application is busy; poll status"})
        self.assertGreater(ran[0]["result"]["output"]["count"], 1)
        for c in clients:
            c.close()


class Lifecycle(unittest.TestCase):
    def test_quit_with_confirm_replies_saves_the_settings_and_removes_the_socket(self):
        server = Server(EXE, env={"GSCTL_DEBUG": "1"})
        try:
            self.assertFalse(os.path.exists(server.settings_file()))
            client = server.connect()
            reply = client.request('{"cmd":"quit","confirm":true,"id":4}\n')
            self.assertEqual(matches(ok("quit", {"closing": True}, id=4), reply), [])
            code, seconds = server.finish()
            print("quit: exit %d after %.3f s" % (code, seconds), file=sys.stderr)
            self.assertEqual(code, 0)
            self.assertTrue(os.path.exists(server.settings_file()))
            self.assertFalse(os.path.exists(server.socket))
            with open(os.path.join(server.dir, "Glyphsafe-control-debug.log")) as f:
                marks = [line.split()[1] for line in f]
            self.assertEqual(marks[-9:], ["loop-exited", "cleanup:password", "cleanup:1-freeproc",
                                          "cleanup:2-stopprint", "cleanup:3-twainmgr", "cleanup:4-twainlib",
                                          "cleanup:5-printsettings", "cleanup:6-done", "server-stopped"])
            client.close()
        finally:
            server.close()

    def test_the_debug_log_is_a_regular_file_of_ours_in_a_folder_of_ours_or_none(self):
        # A FIFO or someone else's file under the log's name, or a folder others
        # may write to: the server starts, answers and ends all the same, and
        # writes no log there.
        def planted_fifo(folder):
            os.mkfifo(os.path.join(folder, "Glyphsafe-control-debug.log"), 0o666)

        def planted_foreign(folder):
            path = os.path.join(folder, "Glyphsafe-control-debug.log")
            with open(path, "w") as f:
                f.write("theirs\n")
            os.chown(path, 65534, 65534)

        cases = [("fifo", planted_fifo, 0o700), ("shared folder", None, 0o777)]
        if os.geteuid() == 0:
            cases.append(("foreign file", planted_foreign, 0o700))
        for name, plant, mode in cases:
            with self.subTest(case=name):
                folder = tempfile.mkdtemp(prefix="gsdebug-")
                os.chmod(folder, mode)
                if plant:
                    plant(folder)
                log = os.path.join(folder, "Glyphsafe-control-debug.log")
                before = os.lstat(log) if os.path.lexists(log) else None
                server = Server(EXE, env={"GSCTL_DEBUG": "1"}, wait=False, discovery_option=False,
                                extra=["--control-file=" + os.path.join(folder, "c.json")])
                server.discovery = os.path.join(folder, "c.json")
                try:
                    server.wait_ready()
                    with server.connect() as client:
                        self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
                    server.proc.terminate()
                    self.assertEqual(server.finish()[0], 0)
                    if before is None:
                        self.assertFalse(os.path.lexists(log))
                    else:
                        after = os.lstat(log)
                        self.assertEqual((after.st_mode, after.st_size, after.st_uid),
                                         (before.st_mode, before.st_size, before.st_uid))
                finally:
                    server.close()
                    shutil.rmtree(folder)

    def test_sigterm_and_sigint_shut_down_cleanly_even_with_a_job_and_clients_waiting(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig):
                server = Server(EXE)
                work = tempfile.mkdtemp(prefix="gssig-")
                try:
                    source = os.path.join(work, "big.bin")
                    random_file(source, 2000000, 6)
                    # The job: a page being drawn from a PDF, on a thread of its own.
                    drawing = server.connect()
                    drawing.send({"cmd": "decode", "file": slow_pdf(os.path.join(work, "slow.pdf"))})
                    idle = server.connect()
                    self.assertEqual(busy_state(idle), "decoding")
                    waiting = server.connect()
                    waiting.send({"cmd": "encode", "file": source, "out": work + "/"})
                    self.assertTrue(idle.request('{"cmd":"ping"}')["ok"])
                    server.proc.send_signal(sig)
                    code, seconds = server.finish()
                    print("signal %d: exit %d after %.3f s" % (sig, code, seconds), file=sys.stderr)
                    self.assertEqual(code, 0)
                    self.assertTrue(os.path.exists(server.settings_file()))
                    self.assertFalse(os.path.exists(server.socket))
                    waiting.close()
                    drawing.close()
                    idle.close()
                finally:
                    server.close()
                    shutil.rmtree(work)

    def test_a_name_that_is_not_plain_or_too_long_refuses_to_start(self):
        for name in ("a/b", "..", ".", "x" * 200):
            with self.subTest(name=name[:20]):
                server = Server(EXE, name=name, wait=False)
                try:
                    code, _ = server.finish()
                    self.assertEqual(code, 1)
                    self.assertIn(b"control interface not started", server.proc.stderr.read())
                    self.assertFalse(os.path.exists(server.discovery))
                finally:
                    server.close()

    def test_a_control_file_path_too_long_refuses_to_start(self):
        server = Server(EXE, extra=["--control-file=/tmp/" + "c" * 300], wait=False, discovery_option=False)
        try:
            self.assertEqual(server.finish()[0], 1)
            self.assertIn(b"control file path too long", server.proc.stderr.read())
            self.assertFalse(os.path.exists(server.socket))
        finally:
            server.close()

    def test_without_headless_and_without_a_display_the_program_says_so(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        run = subprocess.run([EXE, "--control"], capture_output=True, timeout=20, env=env)
        self.assertEqual(run.returncode, 1)
        self.assertIn(b"no display", run.stderr)

    def test_without_a_runtime_folder_the_socket_lives_in_a_private_tmp_folder(self):
        env = {k: v for k, v in os.environ.items() if k != "XDG_RUNTIME_DIR"}
        folder = "/tmp/glyphsafe-%d" % os.getuid()
        name = "fallback%d" % os.getpid()
        work = tempfile.mkdtemp(prefix="gsfallback-")
        env["XDG_CONFIG_HOME"] = work  # the settings it saves at the end are the test's, not the user's
        discovery = os.path.join(work, "c.json")
        proc = subprocess.Popen([EXE, "--headless", "--control=" + name, "--control-file=" + discovery], env=env,
                                stderr=subprocess.PIPE)
        try:
            for _ in range(2000):
                if os.path.exists(discovery) or proc.poll() is not None:
                    break
                threading.Event().wait(0.01)
            with open(discovery) as f:
                self.assertEqual(json.load(f)["pipe"], os.path.join(folder, name))
            st = os.lstat(folder)
            self.assertEqual((st.st_mode & 0o777, st.st_uid), (0o700, os.getuid()))
            with Client(os.path.join(folder, name)) as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            proc.terminate()
            self.assertEqual(proc.wait(timeout=20), 0)
            proc.stderr.close()
            shutil.rmtree(work)
        self.assertFalse(os.path.exists(os.path.join(folder, name)))

    def test_a_live_server_is_never_taken_over_and_a_stale_socket_is_replaced(self):
        first = Server(EXE, name="shared")
        try:
            second = subprocess.run(first.args[:4] + ["--control-file=" + first.discovery + ".2"], env=first.env,
                                    capture_output=True, timeout=20)
            self.assertEqual(second.returncode, 1)
            self.assertIn(b"already listening", second.stderr)
            self.assertFalse(os.path.exists(first.discovery + ".2"))
            with first.connect() as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            first.close()
        # A socket left behind by a process that died.
        runtime = tempfile.mkdtemp(prefix="gsstale-")
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(os.path.join(runtime, "stale"))
        stale.close()
        server = Server(EXE, name="stale", env={"XDG_RUNTIME_DIR": runtime})
        try:
            with Client(os.path.join(runtime, "stale")) as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            server.close()
            shutil.rmtree(runtime)

    @unittest.skipUnless(os.getuid() == 0 and shutil.which("setpriv"), "needs root and setpriv")
    def test_a_peer_of_another_user_is_refused(self):
        server = Server(EXE)
        try:
            # Open the way on purpose so that only the peer check stands between.
            # The server may close before the request is even written (EPIPE).
            os.chmod(server.dir, 0o755)
            os.chmod(server.runtime, 0o755)
            os.chmod(server.socket, 0o666)
            probe = ("import socket,sys\n"
                     "s=socket.socket(socket.AF_UNIX); s.settimeout(10); s.connect(sys.argv[1])\n"
                     "try:\n    s.sendall(b'{\"cmd\":\"ping\"}\\n'); data=s.recv(100)\n"
                     "except OSError:\n    data=b''\n"
                     "print('REPLY' if data else 'CLOSED')\n")
            run = subprocess.run(["setpriv", "--reuid", "nobody", "--regid", "nogroup", "--clear-groups",
                                  sys.executable, "-c", probe, server.socket], capture_output=True, timeout=20)
            self.assertEqual(run.stdout.strip(), b"CLOSED", run.stderr)
            with server.connect() as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            server.close()


if __name__ == "__main__":
    EXE = ServerCase.exe = sys.argv.pop(1)
    unittest.main(verbosity=1)
