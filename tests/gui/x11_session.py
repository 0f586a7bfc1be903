"""What the tests of the real desktop program under Xvfb and openbox share: a display of their
own, a window manager, a fresh settings folder (the port stored, so no port dialog at the
start), a simulated part in real time with its line trace, and xdotool to drive the windows."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import hex_text, hex_words, parity  # noqa: E402

WORDS = 1500
MAIN_TITLE = "PIC16C715 Writer"
WRITE_TITLE = "ＰＩＣ16C715 書き込み"
OFF = "W 0378 34\n"  # the idle byte: supply and programming voltage off


def start_xvfb():
    """An Xvfb on a display it chooses itself (-displayfd), so that tests running side by side
    never take the same one; the process and its display name (":N")."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    end = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < end:
        ready, _, _ = select.select([read_end], [], [], 1)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    return xvfb, ":" + number.decode().strip()


def program_word(a):
    """The long program's word at address a."""
    return (a * 0x123 + 0x42) & 0x3FFF


class X11Session(unittest.TestCase):
    program_path = None

    def setUp(self):
        for tool in ("Xvfb", "openbox", "xdotool"):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is needed (scripts/packages.sh installs it)")
        self.dir = tempfile.mkdtemp(prefix="corvane_x11_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.xvfb, self.display = start_xvfb()
        self.addCleanup(self.stop, self.xvfb)
        self.assertRegex(self.display, r"^:[0-9]+$", "Xvfb did not start")
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        config = os.path.join(self.dir, "config", "Quendrel")
        os.makedirs(config)
        with open(os.path.join(config, "Corvane.conf"), "w") as f:
            f.write("[ConFig%20Data]\nParallel%20Port=2\n")  # no port dialog at the start
        self.part = os.path.join(self.dir, "part.hex")
        self.trace = os.path.join(self.dir, "trace.txt")
        self.env.update(DISPLAY=self.display, QT_QPA_PLATFORM="xcb", CORVANE_LANG="ja",
                        XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        XDG_DATA_HOME=os.path.join(self.dir, "data"),
                        CORVLINK_PORT=f"sim:{self.part},realtime", CORVLINK_TRACE=self.trace)
        for _ in range(100):
            if self.xdotool("getmouselocation", check=False).returncode == 0:
                break
            time.sleep(0.1)
        self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, self.wm)
        time.sleep(1)
        self.hex = os.path.join(self.dir, "long.hex")
        with open(self.hex, "w", newline="") as f:
            f.write(hex_text({a: program_word(a) for a in range(WORDS)}))

    @staticmethod
    def stop(process):
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def xdotool(self, *args, check=True):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True,
                              check=check, timeout=30)

    def window(self, title, timeout=20):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            r = self.xdotool("search", "--onlyvisible", "--name", f"^{title}$", check=False)
            if r.stdout.split():
                return r.stdout.split()[0]
            time.sleep(0.1)
        return None

    def gone(self, title, timeout=10):
        """Waits for the window of that title to go; whether it went."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.window(title, timeout=0.1) is None:
                return True
            time.sleep(0.1)
        return False

    def click(self, window, x, y):
        """x, y in dialog units of the template, at 1.5 px each."""
        self.xdotool("mousemove", "--window", window, str((3 * x + 1) // 2), str((3 * y + 1) // 2),
                     "click", "1")
        time.sleep(0.3)

    def start_program(self):
        """The program with its main window up."""
        program = subprocess.Popen([self.program_path], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        main = self.window(MAIN_TITLE)
        self.assertIsNotNone(main)
        return program, main

    def type_path(self):
        """Types the program file into the focused path box, over the path it holds: the program
        brings back the file chosen last."""
        self.xdotool("key", "ctrl+a")
        self.xdotool("type", "--delay", "2", self.hex)

    def start_write(self):
        program, main = self.start_program()
        self.click(main, 100, 22)  # the path box
        self.type_path()
        self.click(main, 192, 102)  # 書き込み
        write = self.window(WRITE_TITLE)
        self.assertIsNotNone(write)
        self.xdotool("mousemove", "--window", write, str((3 * 125 + 1) // 2),
                     str((3 * 62 + 1) // 2), "click", "1")  # 書き込み開始
        return program, write

    def trace_text(self):
        with open(self.trace) as f:
            return f.read()

    def written_words(self):
        # A stop during the pre-write check, which reads the whole part first, leaves no cell
        # changed: the part's file is never saved.
        if not os.path.exists(self.part):
            return 0
        words = hex_words(self.part)
        return sum(1 for a in range(WORDS) if words.get(a) == parity(program_word(a)))
