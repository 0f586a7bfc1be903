"""The desktop program on SIGTERM, SIGHUP and SIGINT (shutdown, logout, `kill`, Ctrl+C), under
Xvfb and openbox: in the middle of a write the run stops at the next word with the part switched
off, the words programmed so far are in the part's file, the lock is gone and the program ends
with 128 + N; outside a run the signal ends the program the same way. A second signal while the
program stops does not end it before the part is off.

usage: x11_signals_test.py CORVANE
"""
import glob
import os
import signal
import stat
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import hex_words, parity  # noqa: E402
from x11_session import MAIN_TITLE, OFF, WORDS, WRITE_TITLE, X11Session, program_word  # noqa: E402

PULSE = "# programming pulse"


class X11SignalsTest(X11Session):
    def fresh_part(self):
        for path in (self.part, self.trace):
            if os.path.exists(path):
                os.remove(path)

    def ended(self, program, timeout=15):
        try:
            return program.wait(timeout)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end")

    def assert_off_and_unlocked(self):
        self.assertTrue(self.trace_text().endswith(OFF), "the part was not switched off: "
                        + repr(self.trace_text()[-40:]))
        self.assertEqual([n for n in os.listdir(self.dir) if n.endswith(".lock")], [],
                         "a lock file was left")

    def programmed_prefix(self):
        """How many words from 0 on the part's file holds as the program gives them; fails when a
        word beyond them was programmed too."""
        words = hex_words(self.part)
        n = 0
        while n < WORDS and words.get(n) == parity(program_word(n)):
            n += 1
        beyond = [a for a in range(n, WORDS) if words.get(a) == parity(program_word(a))]
        self.assertEqual(beyond, [], "words programmed out of order")
        return n

    def wait_until_taken(self, program, sig):
        """Waits until the program has taken SIG, pending neither for the process nor for any of
        its threads. Two signals pending at once are taken lowest number first, whichever was
        sent first: on a busy machine a second signal sent soon after would come first."""
        bit = 1 << (sig - 1)
        end = time.monotonic() + 10
        while True:
            pending = 0
            for path in glob.glob("/proc/%d/task/*/status" % program.pid):
                try:
                    with open(path) as f:
                        for line in f:
                            if line.startswith(("SigPnd:", "ShdPnd:")):
                                pending |= int(line.split()[1], 16)
                except OSError:  # the thread has ended
                    pass
            if not pending & bit:
                return
            self.assertLess(time.monotonic(), end, "the program did not take " + sig.name)
            time.sleep(0.001)

    def wait_for_programming(self):
        """Waits until the trace shows programming pulses: past the pre-write check, which reads
        the whole part first. The trace reaches its file a buffer at a time, a few hundred words
        into the programming of the long file."""
        end = time.monotonic() + 30
        while PULSE not in self.trace_text():
            self.assertLess(time.monotonic(), end, "no programming pulse in the trace")
            time.sleep(0.05)

    def test_a_signal_during_a_write_stops_it_with_the_part_off_and_its_words_saved(self):
        # (signal, a second signal sent while the first one stops the run, or None)
        cases = [
            (signal.SIGTERM, None),
            (signal.SIGHUP, None),
            (signal.SIGINT, None),
            (signal.SIGTERM, signal.SIGINT),
            (signal.SIGHUP, signal.SIGHUP),
        ]
        for sig, second in cases:
            with self.subTest(signal=sig.name, second=second and second.name):
                self.fresh_part()
                program, write = self.start_write()
                self.wait_for_programming()
                program.send_signal(sig)
                if second is not None:
                    self.wait_until_taken(program, sig)
                    program.send_signal(second)
                self.assertEqual(self.ended(program), 128 + sig)
                self.assert_off_and_unlocked()
                self.assertTrue(os.path.exists(self.part), "the part's words were not saved")
                n = self.programmed_prefix()
                self.assertGreater(n, 0)
                self.assertLess(n, WORDS, "the run was not stopped")
                # Every word the run gave a programming pulse is in the file.
                self.assertEqual(self.trace_text().count(PULSE), n)

    def test_a_signal_outside_a_run_ends_the_program_with_the_part_off(self):
        # (signal, what is open when it comes)
        cases = [
            (signal.SIGTERM, "main window"),
            (signal.SIGINT, "main window"),
            (signal.SIGHUP, "write dialog"),
            (signal.SIGTERM, "write dialog after its run"),
        ]
        for sig, where in cases:
            with self.subTest(signal=sig.name, where=where):
                self.fresh_part()
                if where == "main window":
                    program, _ = self.start_program()
                    time.sleep(0.5)
                elif where == "write dialog":
                    program, main = self.start_program()
                    self.click(main, 100, 22)  # the path box
                    self.type_path()
                    self.click(main, 192, 102)  # 書き込み
                    self.assertIsNotNone(self.window(WRITE_TITLE))
                else:
                    program, _ = self.start_write()
                    end = time.monotonic() + 30
                    while time.monotonic() < end and not (
                            os.path.exists(self.part) and self.trace_text().endswith(OFF)):
                        time.sleep(0.2)
                    time.sleep(1)
                    self.assertEqual(self.programmed_prefix(), WORDS)
                    self.assertIsNotNone(self.window(WRITE_TITLE, timeout=1))
                program.send_signal(sig)
                self.assertEqual(self.ended(program), 128 + sig)
                self.assert_off_and_unlocked()

    def test_a_signal_ends_the_program_at_the_box_that_refuses_its_settings_file(self):
        # A settings file that is a named pipe: opened, it would wait for a writer for good.
        conf = os.path.join(self.dir, "config", "Quendrel", "Corvane.conf")
        os.remove(conf)
        os.mkfifo(conf, 0o600)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.fresh_part()
                program = subprocess.Popen([self.program_path], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                self.addCleanup(self.stop, program)
                self.assertIsNotNone(self.window("Corvane"), "no box about the settings file")
                self.assertIsNone(self.window(MAIN_TITLE, timeout=0.5))
                program.send_signal(sig)
                self.assertEqual(self.ended(program), 128 + sig)
                self.assertIn(b"Corvane: the settings file " + os.fsencode(conf) +
                              b" is a named pipe, not a regular file", program.stderr.read())
                program.stderr.close()
                # The port was never opened, and the pipe is left as it was.
                self.assertFalse(os.path.exists(self.trace))
                self.assertFalse(os.path.exists(self.part))
                self.assertTrue(stat.S_ISFIFO(os.lstat(conf).st_mode))


if __name__ == "__main__":
    X11Session.program_path = sys.argv.pop(1)
    unittest.main()
