"""The desktop program on a real X server with a window manager (Xvfb and openbox): the window
manager's close (Alt+F4) in the middle of a write stops it early with the part switched off, and
clicks and keys in the middle of a write are dropped, so the dialog stays open with its result;
and the keyboard alone reaches the dialogs, with Enter in the path box keeping the window.
On X11 a close from the window manager reaches Qt as input, which a run that held input back
would only act on after the whole part was written.

usage: x11_run_input_test.py CORVANE
"""
import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_session import OFF, WORDS, WRITE_TITLE, X11Session  # noqa: E402


class X11RunInputTest(X11Session):
    def test_the_keyboard_alone_types_a_path_opens_the_dialogs_and_ends_the_program(self):
        program, main = self.start_program()
        self.xdotool("windowactivate", "--sync", main, check=False)
        time.sleep(0.3)
        # The focus starts on 終了; Tab goes on to the path box, where Enter keeps the window.
        self.xdotool("key", "Tab")
        self.type_path()
        self.xdotool("key", "Return")
        time.sleep(0.5)
        self.assertIsNone(program.poll(), "Enter in the path box ended the program")
        self.xdotool("key", "Escape")
        time.sleep(0.5)
        self.assertIsNone(program.poll(), "Esc ended the program")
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
        self.assertTrue(self.trace_text().endswith(OFF), "the part was not switched off")
        self.assertLess(self.written_words(), WORDS)

    def test_clicks_and_keys_during_a_write_are_dropped_and_its_result_stays(self):
        program, write = self.start_write()
        time.sleep(0.7)
        self.click(write, 125, 82)  # 終了
        self.xdotool("key", "Escape")
        # The run ends (the whole part written and verified), and the dialog stays open.
        end = time.monotonic() + 30
        while time.monotonic() < end:
            if self.trace_text().endswith(OFF) and os.path.exists(self.part):
                break
            time.sleep(0.2)
        time.sleep(2)
        self.assertEqual(self.written_words(), WORDS)
        self.assertIsNotNone(self.window(WRITE_TITLE, timeout=1), "the dialog closed")
        self.assertEqual(program.poll(), None)


if __name__ == "__main__":
    X11Session.program_path = sys.argv.pop(1)
    unittest.main()
