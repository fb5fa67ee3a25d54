"""A print server of the test's own: a cupsd in a temporary folder, listening
only on a socket there, with one default queue "exact" that turns every job
into a PDF through cups-pdf with downsampling off, so the dots arrive as they
were printed. The system's CUPS is never touched: cups-pdf reads its
instance settings from /etc/cups, so the daemon runs in a mount namespace of
its own where a folder of this server stands in for /etc/cups.

Clients find it through CUPS_SERVER (libcups, and so Qt, honour it); `env()`
gives an environment with that and a HOME of its own, so no lpoptions file of
the user picks another default printer."""
import ctypes
import os
import shutil
import signal
import subprocess
import tempfile
import time

QUEUE = "exact"
PPD = "/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd"
BACKEND = "/usr/lib/cups/backend/cups-pdf"

CUPSD_CONF = """Listen {root}/cups.sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""

CUPS_FILES_CONF = """ServerRoot {root}/etc
RequestRoot {root}/spool
TempDir {root}/spool/tmp
StateDir {root}/run
CacheDir {root}/cache
ErrorLog {root}/log/error_log
AccessLog {root}/log/access_log
PageLog {root}/log/page_log
FileDevice Yes
SystemGroup root
User lp
Group lp
"""

# Images are passed through as they are: no downsampling, lossless filters.
CUPS_PDF_CONF = """Out {root}/out
AnonDirName {root}/out
Spool {root}/cups-pdf-spool
Log {root}/log
GSTmp {root}/spool/tmp
GSCall %s -q -dCompatibilityLevel=%s -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="%s" \
-dAutoRotatePages=/None -dDownsampleGrayImages=false -dDownsampleColorImages=false -dDownsampleMonoImages=false \
-dAutoFilterGrayImages=false -dGrayImageFilter=/FlateEncode -dAutoFilterColorImages=false \
-dColorImageFilter=/FlateEncode -c -f %s
"""


def unavailable():
    """Why this machine cannot run the server, or None when it can."""
    if os.geteuid() != 0:
        return "a private cupsd runs its filters as user lp and needs root"
    for path in ("/usr/sbin/cupsd", "/usr/sbin/lpadmin", BACKEND, PPD, "/usr/bin/unshare"):
        if not os.path.exists(path):
            return f"{path} is missing (packages cups, printer-driver-cups-pdf, util-linux)"
    probe = subprocess.run(["unshare", "--mount", "true"], capture_output=True, text=True, timeout=10)
    if probe.returncode != 0:
        return "no mount namespace can be made here: " + probe.stderr.strip()
    return None


def printer_ppd(target):
    """The cups-pdf PPD as a 600-dpi printer: pages at 1200 or 2400 ppi
    would make a test of seconds one of minutes."""
    with open(PPD, encoding="latin-1") as f:
        lines = [line for line in f if not line.startswith(("*Resolution 1200dpi", "*Resolution 2400dpi"))]
    with open(target, "w", encoding="latin-1") as f:
        f.writelines(lines)


def end_with_parent():
    """In the child before exec: the daemon gets SIGTERM when the test that
    started it dies, even when it is killed at a time-out."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


class Privatecups:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="gscups-")
        # The filters run as lp and read the spooled job under this folder.
        os.chmod(self.root, 0o755)
        for sub in ("etc/ppd", "spool/tmp", "run/certs", "cache", "log", "out", "home", "cups-pdf-etc",
                    "cups-pdf-spool"):
            os.makedirs(os.path.join(self.root, sub))
        os.chmod(os.path.join(self.root, "spool/tmp"), 0o1777)
        self.socket = os.path.join(self.root, "cups.sock")
        self.out = os.path.join(self.root, "out")
        self._write("etc/cupsd.conf", CUPSD_CONF)
        self._write("etc/cups-files.conf", CUPS_FILES_CONF)
        self._write(f"cups-pdf-etc/cups-pdf-{QUEUE}.conf", CUPS_PDF_CONF)
        printer_ppd(os.path.join(self.root, "printer.ppd"))
        etc = os.path.join(self.root, "etc")
        self.log = open(os.path.join(self.root, "log", "cupsd.out"), "wb")
        self.daemon = subprocess.Popen(
            ["unshare", "--mount", "--propagation", "private", "sh", "-c",
             'mount --bind "$1" /etc/cups && exec cupsd -f -c "$2/cupsd.conf" -s "$2/cups-files.conf"',
             "sh", os.path.join(self.root, "cups-pdf-etc"), etc],
            stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True,
            preexec_fn=end_with_parent)
        try:
            self._wait_ready()
            self._run("lpadmin", "-p", QUEUE, "-v", f"cups-pdf:/{QUEUE}", "-P",
                      os.path.join(self.root, "printer.ppd"), "-E", "-o", "printer-is-shared=false")
            self._run("lpadmin", "-d", QUEUE)
        except BaseException:
            self.stop()
            raise

    def _write(self, name, text):
        with open(os.path.join(self.root, name), "w") as f:
            f.write(text.format(root=self.root) if "{root}" in text else text)

    def env(self, base=None):
        env = dict(os.environ if base is None else base)
        env["CUPS_SERVER"] = self.socket
        env["HOME"] = os.path.join(self.root, "home")
        return env

    def _run(self, *args):
        subprocess.run(args, env=self.env(), check=True, timeout=30, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)

    def _wait_ready(self, seconds=20):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.daemon.poll() is not None:
                raise RuntimeError("cupsd ended at start:\n" + self.errors())
            if os.path.exists(self.socket):
                r = subprocess.run(["lpstat", "-r"], env=self.env(), capture_output=True, text=True, timeout=10)
                if r.returncode == 0 and "not running" not in r.stdout:
                    return
            time.sleep(0.05)
        raise RuntimeError("cupsd did not start:\n" + self.errors())

    def wait_for_pdfs(self, count, seconds=60):
        """The PDFs cups-pdf has written once `count` of them are there and
        every job is done; the list so far when that does not happen."""
        end = time.monotonic() + seconds
        while True:
            pdfs = sorted(os.path.join(self.out, n) for n in os.listdir(self.out) if n.endswith(".pdf"))
            if len(pdfs) >= count and not self.pending_jobs():
                return pdfs
            if time.monotonic() >= end:
                return pdfs
            time.sleep(0.1)

    def pending_jobs(self):
        r = subprocess.run(["lpstat", "-o"], env=self.env(), capture_output=True, text=True, timeout=10)
        return r.stdout.strip()

    def errors(self):
        texts = []
        for name in ("cupsd.out", "error_log", "cups-pdf-exact_log"):
            path = os.path.join(self.root, "log", name)
            if os.path.exists(path):
                with open(path, errors="replace") as f:
                    texts.append(f"--- {name}\n" + f.read()[-4000:])
        return "\n".join(texts)

    def stop(self):
        if self.daemon.poll() is None:
            os.killpg(self.daemon.pid, 15)
            try:
                self.daemon.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.daemon.pid, 9)
                self.daemon.wait()
        self.log.close()
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
