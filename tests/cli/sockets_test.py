#!/usr/bin/env python3
"""corvane-cli batch with several sockets (--sim given once for each): every set of parts asked for
once and written at once, each part on its own line and journal line with its socket; each part's
file judged with Python's intelhex against its journal line; a failing socket beside good ones, a
kill in the middle of a set and the batch that goes on after it, Ctrl-C with every part switched
off, and socket options refused before the first part.

usage: sockets_test.py CORVANE_CLI EXAMPLES_DIR
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

from intelhex import IntelHex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import SimPartCase, parity  # noqa: E402

EXAMPLES = None
NOTE = "user.corvane.part_in_progress"


def words_of(path):
    """An Intel HEX file's 16-bit words by word address, read with intelhex."""
    ih = IntelHex(path)
    return {a // 2: ih[a] | (ih[a + 1] << 8) for a in ih.addresses() if a % 2 == 0}


def id_words(serial):
    """The four ID words of a 16-bit serial, 4 bits each, most significant first, each in the
    form 11 1111 1000 bbbb."""
    return {0x2000 + i: 0x3F80 | (serial >> (12 - 4 * i)) & 0xF for i in range(4)}


class SocketsTest(SimPartCase):
    prefix = "corvane_sockets_"

    def setUp(self):
        super().setUp()
        with open(os.path.join(EXAMPLES, "blink.hex"), "rb") as f:
            self.program = self.put("blink.hex", f.read())
        self.journal = os.path.join(self.dir, "blink.journal.jsonl")

    def sockets(self, count, options=()):
        """`count` sockets, each a folder of its own with a simulated part for each part; socket
        s gets options[s - 1] when given."""
        sims = []
        for s in range(1, count + 1):
            os.makedirs(os.path.join(self.dir, "s%d" % s), exist_ok=True)
            sim = os.path.join(self.dir, "s%d" % s, "p-{n}.hex")
            if s <= len(options) and options[s - 1]:
                sim += "," + options[s - 1]
            sims.append(sim)
        return sims

    def part_file(self, line):
        return os.path.join(self.dir, "s%d" % line["socket"], "p-%d.hex" % line["part"])

    def command(self, sims, *args, timing="0"):
        command = [self.cli]
        for sim in sims:
            command += ["--sim", sim]
        command += ([] if timing is None else ["--timing", timing]) + ["batch"] + list(args)
        return command + [self.program]

    def batch(self, sims, *args, answers=""):
        return subprocess.run(self.command(sims, "--serial-into", "ids", *args), env=self.env,
                              input=answers, capture_output=True, text=True, timeout=120)

    def journal_lines(self):
        with open(self.journal) as f:
            return [json.loads(line) for line in f]

    def assert_holds(self, line):
        """The part of a journal line that wrote Ok holds the program, its serial in the ID
        words and the configuration word, and nothing else."""
        expected = {a: parity(w) for a, w in words_of(self.program).items() if a < 2048}
        expected.update({a: parity(w) for a, w in id_words(line["serial"]).items()})
        got = words_of(self.part_file(line))
        self.assertEqual(got.pop(0x2007) | 3, parity(int(line["config"], 16)) | 3, line)
        self.assertEqual(got, expected, line)
        self.assertEqual(line["ids"], ["0x%04X" % w for w in id_words(line["serial"]).values()])

    def assert_no_serial_twice(self, lines):
        used = [line["serial"] for line in lines if line["serial_used"]]
        self.assertEqual(len(used), len(set(used)), used)

    def test_two_and_three_sockets_write_every_part_with_serials_in_socket_order(self):
        for count in (2, 3):
            with self.subTest(sockets=count):
                if os.path.exists(self.journal):
                    os.remove(self.journal)
                sims = self.sockets(count)
                r = self.batch(sims, "--serial", "0x100", "--journal", self.journal,
                               answers="\n\nq\n")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stderr.count("insert them in sockets 1 to %d" % count), 3)
                out = r.stdout.splitlines()
                for i in range(2 * count):
                    self.assertRegex(out[i], r"^part %d, socket %d: serial 0x%04X, ok, " %
                                     (i + 1, i % count + 1, 0x100 + i))
                self.assertEqual(out[2 * count], "%d parts: %d ok, serials 0x0100-0x%04X" %
                                 (2 * count, 2 * count, 0x100 + 2 * count - 1))
                lines = self.journal_lines()
                self.assertEqual([(line["part"], line["socket"], line["serial"]) for line in lines],
                                 [(i + 1, i % count + 1, 0x100 + i) for i in range(2 * count)])
                for line in lines:
                    self.assertEqual(line["outcome"], "ok")
                    self.assert_holds(line)
                self.assertEqual(os.listxattr(self.journal), [])
        # --count cuts the last set to the parts still wanted (on parts not written yet).
        os.remove(self.journal)
        for s in range(1, 4):
            shutil.rmtree(os.path.join(self.dir, "s%d" % s))
        r = self.batch(self.sockets(3), "--count", "4", answers="\n\n\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([(line["part"], line["socket"]) for line in self.journal_lines()],
                         [(1, 1), (2, 2), (3, 3), (4, 1)])
        self.assertEqual(r.stderr.count("insert them"), 2, r.stderr)

    def test_a_failing_socket_leaves_the_others_going_and_a_refused_one_gives_its_serial_back(self):
        # Socket 2's cells never take their word (a failure after pulses: its serial is used);
        # socket 3 answers 0 everywhere (refused by the pre-write check before its first pulse:
        # its serial goes to the next set's first part).
        sims = self.sockets(3, ["", "pulses=30", "input=1"])
        r = self.batch(sims, "--serial", "0x40", answers="\n7\n1 3\nq\n")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn('"7" names no socket', r.stderr)
        out = [line for line in r.stdout.splitlines() if line.startswith("part ")]
        self.assertRegex(out[0], r"^part 1, socket 1: serial 0x0040, ok, ")
        self.assertRegex(out[1], r"^part 2, socket 2: serial 0x0041, failed, ")
        self.assertRegex(out[2], r"^part 3, socket 3: serial 0x0042 \(given back\), refused, ")
        self.assertRegex(out[3], r"^part 4, socket 1: serial 0x0042, ok, ")
        self.assertRegex(out[4], r"^part 5, socket 3: serial 0x0043 \(given back\), refused, ")
        lines = self.journal_lines()
        self.assertEqual(
            [(line["part"], line["socket"], line["serial"], line["serial_used"], line["outcome"])
             for line in lines],
            [(1, 1, 0x40, True, "ok"), (2, 2, 0x41, True, "failed"),
             (3, 3, 0x42, False, "refused"), (4, 1, 0x42, True, "ok"),
             (5, 3, 0x43, False, "refused")])
        self.assertGreater(lines[1]["pulses"]["count"], 0)
        self.assertEqual(lines[2]["pulses"]["count"], 0)
        for line in (lines[0], lines[3]):
            self.assert_holds(line)
        # The refused parts were never written: their files hold nothing of the program.
        for line in (lines[2], lines[4]):
            path = self.part_file(line)
            self.assertTrue(not os.path.exists(path) or words_of(path) == {}, path)
        self.assert_no_serial_twice(lines)

        # Going on: the serial given back last comes first.
        r = self.batch(self.sockets(2), answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        lines = self.journal_lines()[5:]
        self.assertEqual([(line["part"], line["serial"]) for line in lines], [(6, 0x43), (7, 0x44)])
        for line in lines:
            self.assert_holds(line)
        self.assert_no_serial_twice(self.journal_lines())

    def test_sqtp_records_go_out_in_socket_order_and_a_given_back_one_comes_first_again(self):
        with open(os.path.join(EXAMPLES, "serial_table.hex"), "rb") as f:
            self.program = self.put("serial_table.hex", f.read())
        self.journal = os.path.join(self.dir, "serial_table.journal.jsonl")
        # Records for serials 1 to 7 at word 0x400, two RETLW words each, the least significant
        # byte first, one line each from line 2 on.
        lines = [":020000040000FA"]
        for serial in range(1, 8):
            data = []
            for i in range(2):
                word = 0x3400 | (serial >> (8 * i)) & 0xFF
                data += [word & 0xFF, word >> 8]
            rec = [len(data), 0x08, 0x00, 0] + data
            lines.append(":" + "".join("%02X" % b for b in rec) + "%02X" % (-sum(rec) & 0xFF))
        num = self.put("serials.num", "\r\n".join(lines + [":00000001FF"]) + "\r\n")

        def run(sims, answers, *args):
            return subprocess.run(self.command(sims, "--serial-from", num, *args),
                                  env=self.env, input=answers, capture_output=True, text=True,
                                  timeout=120)

        r = run(self.sockets(3, ["", "input=1", ""]), "\n\n")
        self.assertEqual(r.returncode, 1, r.stderr)
        # Going on with two sockets, ending after two parts that wrote Ok: one set, no question
        # after it.
        r = run(self.sockets(2), "\n\n", "--count", "2")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr.count("insert them"), 1, r.stderr)
        got = [(line["part"], line["socket"], line["serial_line"], line["serial_used"])
               for line in self.journal_lines()]
        self.assertEqual(got, [(1, 1, 2, True), (2, 2, 3, False), (3, 3, 4, True),
                               (4, 1, 3, True), (5, 2, 5, False), (6, 3, 6, True),
                               (7, 1, 5, True), (8, 2, 7, True)])
        for line in self.journal_lines():
            if line["outcome"] != "ok":
                continue
            serial = line["serial_line"] - 1
            got = words_of(self.part_file(line))
            self.assertEqual((got[0x400], got[0x401]),
                             (parity(0x3400 | serial & 0xFF), parity(0x3400 | serial >> 8)), line)

    def test_the_pulse_watch_is_each_sockets_own(self):
        # Socket 1's part stretches its pulses (in its own account of time: --timing 0 and 4000
        # us more), socket 2's does not.
        r = self.batch(self.sockets(2, ["stretch=4000"]), answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.splitlines()
        self.assertRegex(out[0], r"^part 1, socket 1: serial 0x0001, ok, pulses stretched: "
                                 r"longest 4\.0 ms, ")
        self.assertRegex(out[1], r"^part 2, socket 2: serial 0x0002, ok, \d+\.\d\d s$")
        first, second = self.journal_lines()
        self.assertEqual(first["pulse_warning"], {"longest_us": 4000, "bound_us": 1000})
        self.assertNotIn("pulse_warning", second)
        self.assertNotIn("longest_us", second["pulses"])  # counted waits: no widths at all

    def running_set(self, sims):
        """A batch of realtime sockets, its first set begun and past every socket's first
        pulses: each part file appears when its part is switched off with words programmed
        (at the power cycle). The parts stay switched off 4 s there, so that every socket is
        still in its part when the last file appears, however busy the machine."""
        p = subprocess.Popen(self.command(sims, "--serial-into", "ids", "--serial", "0x70",
                                          "--power-off-ms", "4000", timing=None),
                             env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        p.stdin.write("\n")
        p.stdin.flush()
        deadline = time.monotonic() + 60
        for s in range(1, len(sims) + 1):
            path = os.path.join(self.dir, "s%d" % s, "p-%d.hex" % s)
            while not os.path.exists(path):
                self.assertLess(time.monotonic(), deadline, path + " never appeared")
                time.sleep(0.005)
        return p

    def test_a_kill_in_the_middle_of_a_set_leaves_every_serial_used_and_the_batch_goes_on(self):
        p = self.running_set(self.sockets(3, ["realtime"] * 3))
        try:
            p.kill()  # a power loss: no handler runs, no line is written
            p.communicate(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertFalse(os.path.exists(self.journal) and os.path.getsize(self.journal) > 0)
        notes = [json.loads(line) for line in os.getxattr(self.journal, NOTE).decode().splitlines()]
        self.assertEqual([(n["part"], n["socket"], n["serial"]) for n in notes],
                         [(1, 1, 0x70), (2, 2, 0x71), (3, 3, 0x72)])

        r = self.batch(self.sockets(3), answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        for part, serial in ((1, 0x70), (2, 0x71), (3, 0x72)):
            self.assertIn("part %d (serial 0x%04X) was begun and never ended" % (part, serial),
                          r.stderr)
        lines = self.journal_lines()
        self.assertEqual(
            [(line["part"], line["socket"], line["serial"], line["serial_used"], line["outcome"],
              line.get("phase")) for line in lines],
            [(1, 1, 0x70, True, "stopped", "unknown"), (2, 2, 0x71, True, "stopped", "unknown"),
             (3, 3, 0x72, True, "stopped", "unknown"), (4, 1, 0x73, True, "ok", None),
             (5, 2, 0x74, True, "ok", None), (6, 3, 0x75, True, "ok", None)])
        for line in lines[3:]:
            self.assert_holds(line)
        # The killed parts hold nothing they were not given.
        for line in lines[:3]:
            expected = {a: parity(w) for a, w in words_of(self.program).items() if a < 2048}
            expected.update({a: parity(w) for a, w in id_words(line["serial"]).items()})
            expected[0x2007] = parity(0x3F32)
            got = words_of(self.part_file(line))
            got.update({0x2007: got[0x2007] & ~3 | expected[0x2007] & 3} if 0x2007 in got else {})
            self.assertLessEqual(got.items(), expected.items(), line)
        self.assert_no_serial_twice(lines)
        self.assertEqual(os.listxattr(self.journal), [])

    def test_ctrl_c_stops_every_socket_with_every_part_switched_off(self):
        p = self.running_set(self.sockets(3, ["realtime"] * 3))
        try:
            p.send_signal(signal.SIGINT)
            out, err = p.communicate(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        self.assertEqual(p.returncode, 128 + signal.SIGINT, err)
        out = out.splitlines()
        for s in range(1, 4):
            self.assertRegex(out[s - 1], r"^part %d, socket %d: serial 0x%04X, stopped by SIGINT, "
                             % (s, s, 0x6F + s))
        self.assertRegex(out[3], r"^3 parts: 0 ok, 3 stopped ")
        lines = self.journal_lines()
        self.assertEqual([(line["part"], line["socket"], line["outcome"], line["signal"],
                           line["serial_used"]) for line in lines],
                         [(s, s, "stopped", "SIGINT", True) for s in range(1, 4)])
        # Each socket's own trace: its part was switched off last (the idle byte 34).
        for s in range(1, 4):
            with open("%s-%d" % (self.trace, s)) as f:
                accesses = [line for line in f if re.match(r"^[WR] ", line)]
            self.assertEqual(accesses[-1], "W 0378 34\n", "socket %d" % s)
        self.assertEqual(os.listxattr(self.journal), [])

    def test_bad_socket_options_are_refused_before_the_first_part(self):
        a = os.path.join(self.dir, "a-{n}.hex")
        b = os.path.join(self.dir, "b-{n}.hex")
        for options, said in (
                (["--sim", a, "--sim", b + ",bogus=1"], r"socket 2 \(--sim .*b-\{n\}\.hex,bogus=1\)"),
                (["--sim", a, "--sim", a], r"socket 2 .* is the part of socket 1"),
                (["--sim", os.path.join(self.dir, "p.hex"), "--sim",
                  os.path.join(self.dir, "p-{n}.hex"), "--sim", os.path.join(self.dir, "p.hex")],
                 r"socket 3 .* is the part of socket 1"),
                (["--port", "0x378", "--sim", a, "--sim", b], r"either as --port or as --sim"),
                (["--port", "0x378", "--port", "0x999"], r"socket 2: --port 0x999"),
                ([x for s in range(9) for x in ("--sim", os.path.join(self.dir, "%d-{n}.hex" % s))],
                 r"at most 8 sockets")):
            with self.subTest(options=options):
                r = subprocess.run([self.cli, "--timing", "0"] + options +
                                   ["batch", "--serial-into", "ids", self.program],
                                   env=self.env, input="\n\n", capture_output=True, text=True,
                                   timeout=60)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertRegex(r.stderr, said)
                self.assertNotIn("insert", r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(sorted(os.listdir(self.dir)), ["blink.hex"])
        # Several sockets are a batch's alone.
        r = subprocess.run([self.cli, "--timing", "0", "--sim", a, "--sim", b, "write",
                            self.program], env=self.env, capture_output=True, text=True,
                           timeout=60)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("write drives one part", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["blink.hex"])


if __name__ == "__main__":
    SimPartCase.cli, EXAMPLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
