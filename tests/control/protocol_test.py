"""Framing, envelopes, bad input and the checks of the job commands, as
tables of request lines and expected replies, against a real headless
server. Usage: protocol_test.py GLYPHSAFE"""
import json
import os
import resource
import socket
import sys
import threading
import time
import unittest

from gsclient import ABSENT, Server, ServerCase, error, matches, ok

EXE = None
UNKNOWN = "unknown command; try 'describe'"
NOT_OBJECT = "line is not a valid JSON object"
NOSCANNER = "TWAIN not available (libsane.so.1 not loaded)"
LONG = "/tmp/" + "p" * 300

# (request line, expected reply)
TABLE = [
    (b'{"cmd":"ping","id":1}\r\n', ok("ping", {"pong": True}, id=1)),
    (b'{"cmd":"ping","id":-3}\n', ok("ping", {"pong": True}, id=ABSENT)),
    (b'{"cmd":"ping","id":2.5}\n', ok("ping", {"pong": True}, id=2)),
    (b'{"cmd":"ping","id":"7"}\n', ok("ping", {"pong": True}, id=ABSENT)),
    (b'{"cmd":"ping",}\n', ok("ping", {"pong": True})),
    (b'{"cmd":"ping"} trailing words\n', ok("ping", {"pong": True})),
    (b'  {"cmd":"ping"}\r\n', ok("ping", {"pong": True})),
    (b'not json\n', error("BAD_REQUEST", NOT_OBJECT, "", id=ABSENT)),
    # Replies are UTF-8 whatever the request held: broken bytes come back as U+FFFD.
    (b'{"cmd":"\xff"}\n', error("UNKNOWN_COMMAND", "unknown command; try 'describe'", "\ufffd")),
    (b'{"cmd":"sc\xc3\xa4n\xc0\xaf"}\n', error("UNKNOWN_COMMAND", "unknown command; try 'describe'",
                                                 "sc\u00e4n\ufffd\ufffd")),
    (b'{"cmd":"decode","file":"/nonexistent/\xfe.png"}\n',
     error("NOT_FOUND", "input file not found", "decode", error={"code": "NOT_FOUND",
                                                                "message": "input file not found",
                                                                "path": "/nonexistent/\ufffd.png"})),
    (b'{"cmd":"config.set","auto_save_path":"/tmp/\xff/"}\n',
     ok("config.set", {"settings": {"auto_save_path": "/tmp/\ufffd/"}})),
    (b'{"cmd":"config.set","auto_save_path":null}\n', ok("config.set", {"settings": {"auto_save_path": ""}})),
    (b'[1,2]\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'"ping"\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'{"cmd" "ping"}\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'{"cmd":"ping"\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'\0' * 1000 + b'\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'[' * 100000 + b'\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'{"a":' * 50000 + b'\n', error("BAD_REQUEST", NOT_OBJECT, "")),
    (b'{"cmd":"ping","pad":"' + b'x' * (2 << 20) + b'"}\n',
     error("BAD_REQUEST", "request line longer than 1048575 bytes", "")),
    # One request holds at most 65536 values (the object and "cmd" are two).
    (b'{"cmd":"ping","a":[' + b'{},' * 65532 + b'{}]}\n', ok("ping", {"pong": True})),
    (b'{"cmd":"ping","a":[' + b'{},' * 65533 + b'{}]}\n',
     error("BAD_REQUEST", "request holds more than 65536 values", "")),
    (b'{"id":5}\n', error("UNKNOWN_COMMAND", UNKNOWN, "", id=5)),
    (b'{"cmd":"PING"}\n', error("UNKNOWN_COMMAND", UNKNOWN, "PING")),
    (b'{"cmd":7}\n', error("UNKNOWN_COMMAND", UNKNOWN, "")),
    (b'{"cmd":"a\\tb\\"c\\u0001"}\n', error("UNKNOWN_COMMAND", UNKNOWN, 'a\tb"c\x01')),
    # job commands: checks in their order
    (b'{"cmd":"decode"}\n', error("BAD_REQUEST", "missing 'file'", "decode")),
    (b'{"cmd":"decode","file":""}\n', error("BAD_REQUEST", "missing 'file'", "decode")),
    (b'{"cmd":"decode","file":7}\n', error("BAD_REQUEST", "missing 'file'", "decode")),
    (b'{"cmd":"decode","file":"/nonexistent/p.bmp","id":3}\n',
     error("NOT_FOUND", "input file not found", "decode", id=3)),
    (('{"cmd":"decode","file":"%s"}\n' % LONG).encode(), error("BAD_REQUEST", "file path too long", "decode")),
    (('{"cmd":"decode","file":"/etc/hostname","save_to":"%s"}\n' % LONG).encode(),
     error("BAD_REQUEST", "save_to path too long", "decode")),
    (b'{"cmd":"encode"}\n', error("BAD_REQUEST", "missing 'file'", "encode")),
    (b'{"cmd":"encode","file":"/nonexistent"}\n', error("BAD_REQUEST", "missing 'out'", "encode")),
    (b'{"cmd":"encode","file":"/nonexistent","out":"/tmp/x.bmp"}\n',
     error("NOT_FOUND", "input file not found", "encode")),
    (('{"cmd":"encode","file":"/etc/hostname","out":"%s"}\n' % LONG).encode(),
     error("BAD_REQUEST", "out path too long", "encode")),
    (b'{"cmd":"print","file":"/etc/hostname"}\n', error("NEEDS_CONFIRM", 'printing is physical; set "confirm":true', "print")),
    (b'{"cmd":"print","confirm":false}\n', error("NEEDS_CONFIRM", 'printing is physical; set "confirm":true', "print")),
    (b'{"cmd":"print","confirm":0}\n', error("NEEDS_CONFIRM", 'printing is physical; set "confirm":true', "print")),
    (b'{"cmd":"print","confirm":"yes"}\n', error("NEEDS_CONFIRM", 'printing is physical; set "confirm":true', "print")),
    (b'{"cmd":"print","confirm":true}\n', error("BAD_REQUEST", "missing 'file'", "print")),
    (b'{"cmd":"print","confirm":1,"file":"/nonexistent"}\n', error("NOT_FOUND", "input file not found", "print")),
    (b'{"cmd":"save","slot":5}\n', error("BAD_REQUEST", "invalid 'slot'", "save")),
    (b'{"cmd":"save","slot":-1,"file":"/tmp/x"}\n', error("BAD_REQUEST", "invalid 'slot'", "save")),
    (b'{"cmd":"save","file":"/tmp/x"}\n', error("BAD_REQUEST", "invalid 'slot'", "save")),
    (b'{"cmd":"save","slot":2}\n', error("BAD_REQUEST", "missing 'file'", "save")),
    (b'{"cmd":"save","slot":2,"file":"/tmp/x"}\n', error("NOT_FOUND", "no file in this slot", "save")),
    (b'{"cmd":"save","slot":true,"file":"/tmp/x"}\n', error("NOT_FOUND", "no file in this slot", "save")),
    (b'{"cmd":"discard","slot":0}\n',
     error("NEEDS_CONFIRM", 'set "confirm":true to discard the decoded data', "discard")),
    (b'{"cmd":"discard","slot":9,"confirm":true}\n', error("BAD_REQUEST", "invalid 'slot'", "discard")),
    (b'{"cmd":"discard","slot":0,"confirm":true}\n', error("NOT_FOUND", "no file in this slot", "discard")),
    (b'{"cmd":"quit"}\n', error("NEEDS_CONFIRM", 'set "confirm":true to close the application', "quit")),
    (b'{"cmd":"quit","confirm":false}\n', error("NEEDS_CONFIRM", 'set "confirm":true to close the application', "quit")),
    (b'{"cmd":"stop","id":0}\n', ok("stop", {"stopped": True, "was": "idle", "state": "idle"}, id=0)),
    (b'{"cmd":"scan.list"}\n', error("UNSUPPORTED", NOSCANNER, "scan.list")),
    (b'{"cmd":"scan.source","source":"x"}\n', error("UNSUPPORTED", NOSCANNER, "scan.source")),
    (b'{"cmd":"scan.preview","out":"/tmp/p.bmp"}\n', error("UNSUPPORTED", NOSCANNER, "scan.preview")),
    (b'{"cmd":"scan","ui":false}\n', error("UNSUPPORTED", NOSCANNER, "scan")),
    (b'{"cmd":"scan.close"}\n', error("UNSUPPORTED", NOSCANNER, "scan.close")),
]


class Protocol(ServerCase):
    @classmethod
    def setUpClass(cls):
        # No scanner library here: the scanner commands refuse.
        cls.server = Server(cls.exe, env={"GLYPHSAFE_SANE_LIBRARY": "libsane-absent.so.1"})

    def test_table_of_requests_and_replies(self):
        for line, expected in TABLE:
            with self.subTest(line=line[:60]):
                reply = self.client.request(line)
                self.assertEqual(matches(expected, reply), [])
                self.assertIsInstance(reply["elapsed_ms"], int)

    def test_discovery_file_names_the_socket(self):
        with open(self.server.discovery) as f:
            text = f.read()
        info = json.loads(text)
        self.assertEqual(list(info), ["protocol", "pipe", "pid", "build", "started"])
        self.assertEqual(info["protocol"], 1)
        self.assertEqual(info["pipe"], self.server.socket)
        self.assertEqual(info["pid"], self.server.proc.pid)
        self.assertRegex(info["build"], r"-ctl-\d{8}a$")
        self.assertRegex(info["started"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        self.assertTrue(text.startswith('{\n "protocol": 1,\n "pipe": '), text)
        self.assertEqual(os.stat(self.server.discovery).st_mode & 0o777, 0o600)
        self.assertEqual(os.stat(self.server.socket).st_mode & 0o777, 0o600)
        version = self.client.request('{"cmd":"version"}\n')
        self.assertEqual(version["result"]["build"], info["build"])

    def test_several_lines_in_one_write_and_one_line_in_three(self):
        self.client.send(b'{"cmd":"ping","id":1}\n{"cmd":"nope","id":2}\n')
        self.assertEqual(self.client.reply()["id"], 1)
        self.assertEqual(self.client.reply()["id"], 2)
        for piece in (b'{"cmd":', b'"ping","id"', b':3}'):
            self.client.send(piece)
        self.client.send(b"\n")
        self.assertEqual(matches(ok("ping", {"pong": True}, id=3), self.client.reply()), [])

    def test_empty_and_carriage_return_lines_get_no_reply(self):
        self.client.send(b'\n\r\n\n{"cmd":"ping","id":9}\n')
        self.assertEqual(self.client.reply()["id"], 9)

    def test_clients_that_leave_midline_or_midreply_disturb_no_one(self):
        other = self.server.connect()
        # Leaves in the middle of a line.
        leaver = self.server.connect()
        leaver.send(b'{"cmd":"pi')
        leaver.close()
        # Sends many requests and leaves without reading the replies.
        leaver = self.server.connect()
        leaver.send(b'{"cmd":"status"}\n' * 5000)
        leaver.sock.shutdown(socket.SHUT_RDWR)
        leaver.close()
        # A client that goes away after a 2 MiB line.
        leaver = self.server.connect()
        leaver.send(b'{' * (2 << 20))
        leaver.close()
        self.assertTrue(other.request('{"cmd":"ping"}\n')["ok"])
        self.assertTrue(self.client.request('{"cmd":"ping"}\n')["ok"])
        other.close()
        self.assertTrue(self.client.request('{"cmd":"ping"}\n')["ok"])

    def test_at_most_255_connections_are_served_at_once_the_next_one_is_told_busy(self):
        clients = [self.server.connect() for _ in range(254)]  # and self.client
        for c in clients[::50]:
            self.assertTrue(c.request('{"cmd":"ping"}')["ok"])
        with self.server.connect() as refused:
            self.assertEqual(matches(error("BUSY", "too many connections; try again later", ""), refused.reply()),
                             [])
            self.assertEqual(refused.file.readline(), b"")  # and closed
        clients.pop().close()
        # A place is free again, once the server has seen the close.
        reply = {}
        for _ in range(1000):
            with self.server.connect() as again:
                try:
                    reply = again.request('{"cmd":"ping","id":256}')
                except OSError:
                    reply = {}
            if reply.get("ok"):
                break
            time.sleep(0.01)
        self.assertEqual(reply.get("id"), 256, reply)
        for c in clients:
            c.close()
        # The next test's clients must find places: wait until the server has
        # seen these go (a slow build takes a while to end 254 threads).
        for _ in range(1000):
            batch = [self.server.connect() for _ in range(10)]
            try:
                served = all(c.request('{"cmd":"ping"}').get("ok") for c in batch)
            except (OSError, EOFError):
                served = False
            for c in batch:
                c.close()
            if served:
                break
            time.sleep(0.01)

    def test_two_clients_at_once_are_both_served(self):
        clients = [self.server.connect() for _ in range(8)]
        barrier = threading.Barrier(len(clients))
        results = [None] * len(clients)

        def talk(i):
            barrier.wait()
            results[i] = [clients[i].request({"cmd": "ping", "id": n})["id"] for n in range(50)]

        threads = [threading.Thread(target=talk, args=(i,)) for i in range(len(clients))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, [list(range(50))] * len(clients))
        for c in clients:
            c.close()


class Idle(unittest.TestCase):
    def test_a_connection_that_says_nothing_is_told_and_closed_after_the_idle_time(self):
        server = Server(EXE, extra=["--control-idle=1"])
        try:
            with server.connect() as silent:
                describe = silent.request('{"cmd":"describe"}')["result"]
                self.assertEqual(describe["conventions"]["limits"]["idle_close_s"], 1)
                self.assertEqual(matches(error("TIMEOUT", "connection idle for 1 s; closed", ""), silent.reply()), [])
                self.assertEqual(silent.file.readline(), b"")
        finally:
            server.close()


class Nothread(unittest.TestCase):
    def test_a_client_no_thread_can_be_started_for_is_told_busy_and_the_next_one_is_served(self):
        server = Server(EXE)
        try:
            with open("/proc/%d/status" % server.proc.pid) as f:
                size = next(int(line.split()[1]) for line in f if line.startswith("VmSize:")) * 1024
            if size > 1 << 40:
                self.skipTest("a sanitizer's shadow memory")
            # Room for no further thread stack.
            resource.prlimit(server.proc.pid, resource.RLIMIT_AS, (size + (1 << 20), resource.RLIM_INFINITY))
            with server.connect() as refused:
                self.assertEqual(matches(error("BUSY", "no thread could be started for this connection; "
                                               "try again later", ""), refused.reply()), [])
                self.assertEqual(refused.file.readline(), b"")
            resource.prlimit(server.proc.pid, resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
            with server.connect() as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            server.close()


class Placement(unittest.TestCase):
    def test_discovery_file_beside_the_socket_names_an_escaped_socket_path(self):
        name = 'odd "name" \\ here'
        server = Server(EXE, name=name, discovery_option=False)
        try:
            with open(server.discovery) as f:
                self.assertEqual(json.load(f)["pipe"], server.socket)
            with server.connect() as client:
                self.assertTrue(client.request('{"cmd":"ping"}')["ok"])
        finally:
            server.close()


if __name__ == "__main__":
    EXE = ServerCase.exe = sys.argv.pop(1)
    unittest.main(verbosity=1)
