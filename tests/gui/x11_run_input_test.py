"""The desktop program on a real X server with a window manager (Xvfb and openbox): the window
manager's close (Alt+F4) in the middle of a write stops it early with the part switched off, and
clicks and keys in the middle of a write are dropped, so the dialog stays open with its result.
On X11 a close from the window manager reaches Qt as input, which a run that held input back
would only act on after the whole part was written.

usage: x11_run_input_test.py CORVANE
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import hex_text, hex_words, parity  # noqa: E402

PROGRAM = None
WORDS = 1500
WRITE_TITLE = "ＰＩＣ16C715 書き込み"


def free_display():
    n = 120
    while os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
        n += 1
    return f":{n}"


class X11RunInputTest(unittest.TestCase):
    def setUp(self):
        for tool in ("Xvfb", "openbox", "xdotool"):
            if shutil.which(tool) is None:
                self.fail(f"{tool} is needed (scripts/packages.sh installs it)")
        self.dir = tempfile.mkdtemp(prefix="corvane_x11_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.display = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1024x768x24",
                                      "-nolisten", "tcp"], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, self.xvfb)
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
            f.write(hex_text({a: (a * 0x123 + 0x42) & 0x3FFF for a in range(WORDS)}))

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

    def click(self, window, x, y):
        """x, y in dialog units of the template, at 1.5 px each."""
        self.xdotool("mousemove", "--window", window, str((3 * x + 1) // 2), str((3 * y + 1) // 2),
                     "click", "1")
        time.sleep(0.3)

    def start_write(self):
        program = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        main = self.window("PIC16C715 Writer")
        self.assertIsNotNone(main)
        self.click(main, 100, 22)  # the path box
        self.xdotool("type", "--delay", "2", self.hex)
        self.click(main, 192, 102)  # 書き込み
        write = self.window(WRITE_TITLE)
        self.assertIsNotNone(write)
        self.xdotool("mousemove", "--window", write, str((3 * 125 + 1) // 2),
                     str((3 * 62 + 1) // 2), "click", "1")  # 書き込み開始
        return program, write

    def written_words(self):
        # A stop during the pre-write check, which reads the whole part first, leaves no cell
        # changed: the part's file is never saved.
        if not os.path.exists(self.part):
            return 0
        words = hex_words(self.part)
        return sum(1 for a in range(WORDS) if words.get(a) == parity((a * 0x123 + 0x42) & 0x3FFF))

    def gone(self, title, timeout=10):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self.window(title, timeout=0.1) is None:
                return True
            time.sleep(0.1)
        return False

    def test_the_keyboard_alone_types_a_path_opens_the_dialogs_and_ends_the_program(self):
        program = subprocess.Popen([PROGRAM], env=self.env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop, program)
        main = self.window("PIC16C715 Writer")
        self.assertIsNotNone(main)
        self.xdotool("windowactivate", "--sync", main, check=False)
        time.sleep(0.3)
        # The focus starts on 終了; Tab goes on to the path box, where Enter keeps the window.
        self.xdotool("key", "Tab")
        self.xdotool("type", "--delay", "2", self.hex)
        self.xdotool("key", "Return")
        time.sleep(0.5)
        self.assertIsNone(program.poll(), "Enter in the path box ended the program")
        for key, title in (("alt+w", WRITE_TITLE), ("alt+b", "PIC16C715 ブランクチェック")):
            self.xdotool("key", key)
            dialog = self.window(title, timeout=10)
            self.assertIsNotNone(dialog, key)
            self.xdotool("key", "alt+c")  # 終了(&C)
            self.assertTrue(self.gone(title), key)
        self.xdotool("key", "alt+e")  # 終了(&E)
        self.assertEqual(program.wait(10), 0)

    def test_alt_f4_during_a_write_stops_it_early_with_the_part_off(self):
        program, write = self.start_write()
        time.sleep(0.7)
        self.xdotool("windowactivate", "--sync", write, check=False)
        self.xdotool("key", "alt+F4")
        closed_at = time.monotonic()
        while self.window(WRITE_TITLE, timeout=0.1) is not None:
            self.assertLess(time.monotonic() - closed_at, 3, "the dialog did not close")
        time.sleep(0.5)
        self.assertEqual(program.poll(), None, "the program itself goes on")
        with open(self.trace) as f:
            self.assertTrue(f.read().endswith("W 0378 34\n"), "the part was not switched off")
        self.assertLess(self.written_words(), WORDS)

    def test_clicks_and_keys_during_a_write_are_dropped_and_its_result_stays(self):
        program, write = self.start_write()
        time.sleep(0.7)
        self.click(write, 125, 82)  # 終了
        self.xdotool("key", "Escape")
        # The run ends (the whole part written and verified), and the dialog stays open.
        end = time.monotonic() + 30
        while time.monotonic() < end:
            with open(self.trace) as f:
                if f.read().endswith("W 0378 34\n") and os.path.exists(self.part):
                    break
            time.sleep(0.2)
        time.sleep(2)
        self.assertEqual(self.written_words(), WORDS)
        self.assertIsNotNone(self.window(WRITE_TITLE, timeout=1), "the dialog closed")
        self.assertEqual(program.poll(), None)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main()
