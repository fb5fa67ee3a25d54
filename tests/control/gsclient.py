"""A control-interface client made of python's own socket and json modules,
and a headless glyphsafe server in a private folder to talk to."""
import json
import os
import random
import shutil
import socket
import subprocess
import tempfile
import time
import unittest

ABSENT = object()  # in an expected reply: this member must not be there


def random_file(path, size, seed):
    """Writes `size` bytes of a seeded random stream to `path` and returns them."""
    data = random.Random(seed).randbytes(size)
    with open(path, "wb") as f:
        f.write(data)
    return data


class Client:
    def __init__(self, path, timeout=60):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)  # blocking: a full backlog makes it wait, not fail
        self.sock.settimeout(timeout)
        self.file = self.sock.makefile("rb")

    def send(self, data):
        if isinstance(data, dict):
            data = json.dumps(data) + "\n"
        if isinstance(data, str):
            data = (data if data.endswith("\n") else data + "\n").encode()
        self.sock.sendall(data)

    def reply(self):
        line = self.file.readline()
        if not line:
            raise EOFError("the server closed the connection")
        assert line.endswith(b"\n"), line
        return json.loads(line)  # every reply must be JSON

    def request(self, data):
        self.send(data)
        return self.reply()

    def close(self):
        self.file.close()
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Server:
    """glyphsafe --headless --control, with a runtime and a configuration
    folder of its own, so that its settings file and discovery file are its own. With GS_DESKTOP=1 in the
    environment the same runs with the window (glyphsafe --control), on the
    offscreen platform when there is no display."""

    def __init__(self, exe, name=None, extra=(), env=None, wait=True, discovery_option=True):
        self.dir = tempfile.mkdtemp(prefix="gsctl-")
        self.runtime = os.path.join(self.dir, "run")
        os.mkdir(self.runtime, 0o700)
        self.exe = os.path.join(self.dir, "glyphsafe")
        shutil.copy(exe, self.exe)
        self.name = name or "gs%d" % os.getpid()
        self.socket = os.path.join(self.runtime, self.name)
        # Without --control-file the discovery file goes beside the socket.
        self.discovery = (os.path.join(self.dir, "control.json") if discovery_option
                          else os.path.join(self.runtime, "Glyphsafe-control.json"))
        self.config = os.path.join(self.dir, "config")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config)
        self.env.pop("GSCTL_DEBUG", None)
        # A print server that is not there: no test prints on a printer of the machine.
        self.env["CUPS_SERVER"] = os.path.join(self.dir, "no-print-server.sock")
        self.env.update(env or {})
        desktop = os.environ.get("GS_DESKTOP") == "1"
        if desktop and not self.env.get("DISPLAY"):
            self.env["QT_QPA_PLATFORM"] = "offscreen"
        self.args = [self.exe, *([] if desktop else ["--headless"]), "--control", "--pipe=" + self.name, *extra]
        if discovery_option:
            self.args.append("--control-file=" + self.discovery)
        self.proc = subprocess.Popen(self.args, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if wait:
            self.wait_ready()

    def wait_ready(self, seconds=20):
        deadline = time.monotonic() + seconds
        while not os.path.exists(self.discovery):
            if self.proc.poll() is not None:
                raise RuntimeError("server ended: %s" % self.proc.stderr.read().decode())
            if time.monotonic() > deadline:
                raise RuntimeError("server did not start")
            time.sleep(0.01)

    def connect(self, timeout=60):
        return Client(self.socket, timeout)

    def settings_file(self):
        return os.path.join(self.config, "glyphsafe", "glyphsafe.ini")

    def finish(self, seconds=20):
        """Waits for the process to end; returns (exit code, seconds taken)."""
        start = time.monotonic()
        code = self.proc.wait(timeout=seconds)
        return code, time.monotonic() - start

    def close(self):
        """Ends the server with SIGTERM, which must shut it down cleanly."""
        fault = None
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                if self.proc.wait(timeout=20) != 0:
                    fault = "server ended with %d: %s" % (self.proc.returncode, self.proc.stderr.read().decode())
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                fault = "server did not end on SIGTERM"
        self.proc.stdout.close()
        self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        if fault:
            raise AssertionError(fault)


class ServerCase(unittest.TestCase):
    """One server for the whole test class, a fresh client for every test.
    Set ServerCase.exe to the program before the tests run."""
    exe = None

    @classmethod
    def setUpClass(cls):
        cls.server = Server(cls.exe)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.client = self.server.connect()

    def tearDown(self):
        self.client.close()


def matches(expected, actual, where="reply"):
    """Every member of `expected` is in `actual` with that value (recursively
    for objects); ABSENT members must be missing. Returns a list of faults."""
    faults = []
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return ["%s: expected an object, got %r" % (where, actual)]
        for key, value in expected.items():
            if value is ABSENT:
                if key in actual:
                    faults.append("%s.%s: should be absent, is %r" % (where, key, actual[key]))
            elif key not in actual:
                faults.append("%s.%s: missing" % (where, key))
            else:
                faults += matches(value, actual[key], where + "." + key)
    elif expected != actual:
        faults.append("%s: expected %r, got %r" % (where, expected, actual))
    return faults


def error(code, message, cmd, **extra):
    """An expected error reply."""
    return dict({"protocol": 1, "ok": False, "cmd": cmd, "error": {"code": code, "message": message}}, **extra)


def ok(cmd, result, **extra):
    return dict({"protocol": 1, "ok": True, "cmd": cmd, "result": result}, **extra)
