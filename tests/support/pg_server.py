"""A PostgreSQL server of a test's own: Debian's postgresql (its newest /usr/lib/postgresql/N/bin,
or PG_BINDIR), a cluster made with initdb in a temporary folder, listening on a Unix socket in that
folder only (listen_addresses empty: no network), password authentication for its one user. It is
stopped and its folder removed when the test ends, however it ends.

initdb and postgres refuse to run as root: run as root (as CI does), the server runs as the
`postgres` user that Debian's package makes (or PG_TEST_USER), through runuser, and the folder is
given to that user; the tests themselves stay root. Run as anybody else, it runs as that user.
"""
import atexit
import glob
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.parse

USER = "corvane"
PASSWORD = "Pw-s3cret-7:/@"  # with the characters a URI must escape; never printed


def bindir():
    if os.environ.get("PG_BINDIR"):
        return os.environ["PG_BINDIR"]
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/postgres"),
                   key=lambda p: int(p.split("/")[4]) if p.split("/")[4].isdigit() else 0)
    if not found:
        raise RuntimeError("PostgreSQL's server is not installed: apt-get install postgresql "
                           "(or give its bin folder as PG_BINDIR)")
    return os.path.dirname(found[-1])


# Waits for the test process to end (its end of the pipe closes, however it ends: a failure, a
# kill by ctest's timeout), then stops the server and removes its folder.
WATCHDOG = """
import json, shutil, subprocess, sys
sys.stdin.read()
prefix, pg_ctl, data, folder = json.loads(sys.argv[1]), *sys.argv[2:]
subprocess.run(prefix + [pg_ctl, "-D", data, "-m", "immediate", "-w", "stop"],
               capture_output=True, timeout=120)
shutil.rmtree(folder, True)
"""


def folder_for_server():
    """Where the server's folder goes: the temporary folder, unless its path is too long for the
    socket's name (some 100 bytes) or, run as root, a folder above it is closed to the server's
    user; then /tmp."""
    base = tempfile.gettempdir()
    if len(base) > 60:
        return "/tmp"
    if os.geteuid() == 0:
        path = os.path.abspath(base)
        while True:
            if not os.stat(path).st_mode & 0o001:
                return "/tmp"
            if path == "/":
                break
            path = os.path.dirname(path)
    return base


class Server:
    def __init__(self):
        self.bin = bindir()
        self.dir = tempfile.mkdtemp(prefix="corvane_pg_", dir=folder_for_server())
        self.data = os.path.join(self.dir, "data")
        self.started = False
        self.prefix = []
        self.watchdog = None
        atexit.register(self.stop)
        previous = signal.getsignal(signal.SIGTERM)

        def on_term(number, frame):
            self.stop()
            if callable(previous):
                previous(number, frame)
            raise SystemExit(128 + number)

        signal.signal(signal.SIGTERM, on_term)
        try:
            self._start()
        except BaseException:
            self.stop()
            raise

    def _start(self):
        if os.geteuid() == 0:
            user = pwd.getpwnam(os.environ.get("PG_TEST_USER", "postgres"))
            os.chown(self.dir, user.pw_uid, user.pw_gid)
            self.prefix = ["runuser", "-u", user.pw_name, "--"]
            self.owner = (user.pw_uid, user.pw_gid)
        else:
            self.owner = None
        os.chmod(self.dir, 0o700)
        pwfile = os.path.join(self.dir, "pw")
        with open(pwfile, "w") as f:
            f.write(PASSWORD + "\n")
        if self.owner:
            os.chown(pwfile, *self.owner)
        self._run("initdb", "-D", self.data, "-U", USER, "--pwfile", pwfile, "-E", "UTF8",
                  "--locale", "C", "--auth-local", "scram-sha-256", "--auth-host", "reject",
                  "--no-sync")
        os.remove(pwfile)
        self.start_server()
        self.watchdog = subprocess.Popen(
            [sys.executable, "-c", WATCHDOG, json.dumps(self.prefix),
             os.path.join(self.bin, "pg_ctl"), self.data, self.dir],
            stdin=subprocess.PIPE, start_new_session=True)

    def start_server(self):
        """The server started on the cluster (again, after halt)."""
        self._run("pg_ctl", "-D", self.data, "-l", os.path.join(self.dir, "log"), "-w", "-o",
                  "-c listen_addresses='' -k %s -c fsync=off -c max_connections=40" % self.dir,
                  "start")
        self.started = True

    def halt(self):
        """The server stopped at once, as a crash or a pulled cable would leave its clients; the
        cluster stays for start_server."""
        self._run("pg_ctl", "-D", self.data, "-m", "immediate", "-w", "stop")
        self.started = False

    def _run(self, program, *args):
        r = subprocess.run(self.prefix + [os.path.join(self.bin, program), *args],
                           capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            log = os.path.join(self.dir, "log")
            tail = open(log).read()[-2000:] if os.path.exists(log) else ""
            raise RuntimeError("%s failed: %s%s\n%s" % (program, r.stdout, r.stderr, tail))
        return r

    def uri(self, database, password=PASSWORD, user=USER):
        """A connection URI over the folder's socket; password None leaves it out."""
        who = urllib.parse.quote(user, safe="")
        if password is not None:
            who += ":" + urllib.parse.quote(password, safe="")
        return "postgresql://%s@/%s?host=%s" % (who, database,
                                                urllib.parse.quote(self.dir, safe=""))

    def psql(self, database, sql):
        """sql run with psql as the server's user; its output."""
        env = dict(os.environ, PGPASSWORD=PASSWORD)
        r = subprocess.run([os.path.join(self.bin, "psql"), "-X", "-q", "-A", "-t", "-v",
                            "ON_ERROR_STOP=1", "-h", self.dir, "-U", USER, "-d", database,
                            "-c", sql], capture_output=True, text=True, env=env, timeout=60)
        if r.returncode != 0:
            raise RuntimeError("psql: " + r.stderr)
        return r.stdout

    def session(self, database):
        """psql reading its statements from a pipe: a session the test holds open."""
        env = dict(os.environ, PGPASSWORD=PASSWORD)
        return subprocess.Popen([os.path.join(self.bin, "psql"), "-X", "-q", "-v",
                                 "ON_ERROR_STOP=1", "-h", self.dir, "-U", USER, "-d", database],
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, env=env,
                                text=True)

    def create_database(self, name):
        self.psql("postgres", "CREATE DATABASE %s" % name)
        return self.uri(name)

    def stop(self):
        if self.started:
            self.started = False
            subprocess.run(self.prefix + [os.path.join(self.bin, "pg_ctl"), "-D", self.data,
                                          "-m", "immediate", "-w", "stop"],
                           capture_output=True, timeout=120)
        if self.dir and os.path.isdir(self.dir):
            shutil.rmtree(self.dir, True)
        if self.watchdog:
            self.watchdog.stdin.close()
            self.watchdog.wait(timeout=120)
            self.watchdog = None
