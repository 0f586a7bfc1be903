#!/usr/bin/env python3
"""corvane-cli batch end to end: part after part on simulated parts of their own, driven through
stdin; each part's file judged with Python's intelhex, the journal read line by line, a stop in the
middle of a part and a batch that goes on after it.

usage: batch_test.py CORVANE_CLI EXAMPLES_DIR
"""
import hashlib
import io
import json
import os
import signal
import shlex
import subprocess
import sys
import time
import unittest
import unittest.mock

from intelhex import IntelHex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import SimPartCase, hex_text, parity  # noqa: E402

CLI = None
EXAMPLES = None
NOTE = "user.corvane.part_in_progress"  # the journal's note of the part in progress
# Every line a text trace may hold: an access, a wait or a comment.
TRACE_LINE = r"^([WR] [0-9A-F]{4} [0-9A-F]{2}|P -?\d+|# [^\n]*)\n$"


def cells(path):
    """The part's cells by word address (16-bit encoded words), read with intelhex."""
    ih = IntelHex(path)
    return {a // 2: ih[a] | (ih[a + 1] << 8) for a in ih.addresses() if a % 2 == 0}


def file_words(path):
    """A program file's 14-bit words by word address, read with intelhex."""
    ih = IntelHex(path)
    return {a // 2: ih[a] | (ih[a + 1] << 8) for a in ih.addresses() if a % 2 == 0}


def id_words(serial):
    """The four ID words of a 16-bit serial, 4 bits each, most significant first, each in the
    recommended form 11 1111 1000 bbbb."""
    return {0x2000 + i: 0x3F80 | (serial >> (12 - 4 * i)) & 0xF for i in range(4)}


def sqtp_lines(serials, address=0x400, words=2, lsb=True):
    """An SQTP file's lines as the vendor's format description lays them out: the extended linear
    address record 0, one data record per part at the serial's byte address (twice the word
    address), each word RETLW k (0x34kk) low byte first, the serial's least significant byte at
    the lowest word when sequential (`lsb`), the end-of-file record."""
    lines = [":020000040000FA"]
    for serial in serials:
        data = []
        for i in range(words):
            shift = 8 * i if lsb else 8 * (words - 1 - i)
            word = 0x3400 | (serial >> shift) & 0xFF
            data += [word & 0xFF, word >> 8]
        rec = [len(data), (2 * address) >> 8, (2 * address) & 0xFF, 0] + data
        lines.append(":" + "".join("%02X" % b for b in rec) + "%02X" % (-sum(rec) & 0xFF))
    lines.append(":00000001FF")
    return lines


def record_words(line):
    """The 14-bit words of one SQTP data record by word address, decoded by intelhex."""
    ih = IntelHex()
    ih.loadhex(io.StringIO(line + "\n:00000001FF\n"))
    return {a // 2: ih[a] | (ih[a + 1] << 8) for a in ih.addresses() if a % 2 == 0}


class BatchTest(SimPartCase):
    prefix = "corvane_batch_"

    def setUp(self):
        super().setUp()
        os.mkdir(os.path.join(self.dir, "parts"))
        self.parts = os.path.join(self.dir, "parts", "part-{n}.hex")
        self.program = self.copy(os.path.join(EXAMPLES, "blink.hex"), "blink.hex")
        self.journal = os.path.join(self.dir, "blink.journal.jsonl")

    def copy(self, source, name):
        with open(source, "rb") as f:
            return self.put(name, f.read())

    def part_file(self, n):
        return self.parts.replace("{n}", str(n))

    def batch(self, *args, answers="", sim=None, program=None):
        return self.run_cli("batch", *(list(args) + [program or self.program]),
                            sim=sim or self.parts, input=answers)

    def run_cli(self, *args, sim=None, timing="0", input=""):
        return subprocess.run(self.cli_command(*args, sim=sim, timing=timing), env=self.env,
                              input=input, capture_output=True, text=True, timeout=120)

    def journal_lines(self, path=None):
        with open(path or self.journal) as f:
            return [json.loads(line) for line in f]

    def assert_part_holds(self, n, extra):
        """Part n holds the program, the configuration word and `extra` (14-bit words), nothing
        else."""
        expected = {a: parity(w) for a, w in file_words(self.program).items() if a < self.words}
        expected.update({a: parity(w) for a, w in extra.items()})
        got = cells(self.part_file(n))
        self.assertEqual(got.pop(0x2007) | 3, parity(0x3F32) | 3, n)
        self.assertEqual(got, expected, "part %d" % n)

    def wait_for_file(self, path, seconds=60):
        deadline = time.monotonic() + seconds
        while not os.path.exists(path):
            self.assertLess(time.monotonic(), deadline, "%s never appeared" % path)
            time.sleep(0.005)

    def assert_no_serial_twice(self, lines):
        used = [line["serial"] for line in lines if line["serial_used"]]
        self.assertEqual(len(used), len(set(used)), used)

    def sqtp_batch(self, lines, *args, answers="", name="serials.num"):
        num = self.put(name, ("\r\n".join(lines) + "\r\n").encode())
        program = self.copy(os.path.join(EXAMPLES, "serial_table.hex"), "serial_table.hex")
        self.program = program
        self.journal = os.path.join(self.dir, "serial_table.journal.jsonl")
        return self.batch("--serial-from", num, "--bit-wait", "1", *args, answers=answers,
                          program=program), num

    def test_an_sqtp_file_gives_each_part_its_record_in_either_byte_order(self):
        for lsb in (True, False):
            with self.subTest(lsb=lsb):
                for name in os.listdir(os.path.join(self.dir, "parts")):
                    os.remove(os.path.join(self.dir, "parts", name))
                if os.path.exists(os.path.join(self.dir, "serial_table.journal.jsonl")):
                    os.remove(os.path.join(self.dir, "serial_table.journal.jsonl"))
                lines = sqtp_lines([0x1234, 0x1235, 0x1236, 0x1237], lsb=lsb)
                r, num = self.sqtp_batch(lines, answers="\n\nq\n")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("serials.num line 2", r.stderr)
                for n in (1, 2):
                    # The part holds the record's words as intelhex reads them off its line.
                    self.assert_part_holds(n, record_words(lines[n]))
                self.assertFalse(os.path.exists(self.part_file(3)))
                journal = self.journal_lines()
                self.assertEqual([line["serial_line"] for line in journal], [2, 3])
                self.assertEqual([line["serial_address"] for line in journal], ["0x0400"] * 2)
                self.assertEqual([line["serial_words"] for line in journal],
                                 [["0x%04X" % w for w in record_words(lines[n]).values()]
                                  for n in (1, 2)])
                # The journal's number reads the literals least significant first.
                expected = [0x1234, 0x1235] if lsb else [0x3412, 0x3512]
                self.assertEqual([line["serial"] for line in journal], expected)
                self.assertTrue(all(line["serial_used"] for line in journal))
                self.assertRegex(r.stdout.splitlines()[0],
                                 r"^part 1: serial 0x%04X \(SQTP line 2\), ok, " % expected[0])

                # Started again, the batch goes on after the journal's last record.
                r, _ = self.sqtp_batch(lines, answers="\n\n\n")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("part 3, %s line 4" % num, r.stderr)
                self.assertIn("every record is used", r.stderr)
                journal = self.journal_lines()
                self.assertEqual([line["serial_line"] for line in journal], [2, 3, 4, 5])
                for n in (3, 4):
                    self.assert_part_holds(n, record_words(lines[n]))
                self.assertFalse(os.path.exists(self.part_file(5)))
                self.assert_no_serial_twice(journal)

                # All used: refused before any part.
                r, _ = self.sqtp_batch(lines, answers="\n")
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("every record's serial is used already", r.stderr)
                self.assertFalse(os.path.exists(self.part_file(5)))

    def test_a_refused_part_gives_its_record_back_and_a_killed_one_uses_it(self):
        lines = sqtp_lines([0x0101, 0x0202, 0x0303])
        # The batch's part 1 holds another program's word where the file leaves a gap: refused,
        # no pulse.
        self.put(os.path.join("parts", "part-1.hex"), hex_text({0x10: parity(0x0123)}))
        r, num = self.sqtp_batch(lines, answers="\n\nq\n")
        self.assertEqual(r.returncode, 1, r.stderr)
        journal = self.journal_lines()
        self.assertEqual([(line["serial_line"], line["serial_used"], line["outcome"])
                          for line in journal], [(2, False, "refused"), (2, True, "ok")])
        self.assert_part_holds(2, record_words(lines[1]))
        # A kill during part 3 leaves the note; the next batch journals the record as used.
        self.batch_killed_during_part(num, 3)
        r, _ = self.sqtp_batch(lines, answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("part 3 (serial 0x0202) (SQTP line 3) was begun and never ended", r.stderr)
        journal = self.journal_lines()
        self.assertEqual([(line["part"], line["serial_line"], line["outcome"])
                          for line in journal],
                         [(1, 2, "refused"), (2, 2, "ok"), (3, 3, "stopped"), (4, 4, "ok")])
        self.assertEqual(journal[2]["serial_words"], ["0x3402", "0x3402"])
        self.assert_part_holds(4, record_words(lines[3]))
        self.assert_no_serial_twice(journal)

    def batch_killed_during_part(self, num, n):
        """Runs the SQTP batch on a realtime simulated part and kills it once part n's note is
        on the journal (the part being written)."""
        command = self.cli_command("batch", "--serial-from", num, "--bit-wait", "1", self.program,
                                   sim=self.parts + ",realtime", timing=None)
        p = subprocess.Popen(command, env=self.env, stdin=subprocess.PIPE,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        p.stdin.write("\n")
        p.stdin.flush()
        deadline = time.monotonic() + 60
        while True:
            self.assertLess(time.monotonic(), deadline, "part %d was never begun" % n)
            try:
                if json.loads(os.getxattr(self.journal, NOTE))["part"] == n:
                    break
            except OSError:
                pass
            time.sleep(0.002)
        p.kill()
        p.communicate()
        self.assertNotIn(n, [line["part"] for line in self.journal_lines()])

    def test_an_sqtp_record_on_a_word_the_program_holds_is_refused_naming_it(self):
        # Word 0x3FF is the table's ADDWF PCL: the record from 0x3FF lands on it.
        lines = sqtp_lines([0x0101, 0x0202], address=0x3FF)
        r, num = self.sqtp_batch(lines, answers="\n")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("the record on line 2 puts a serial into word 0x03FF", r.stderr)
        self.assertFalse(os.path.exists(self.part_file(1)))
        self.assertFalse(os.path.exists(self.journal))
        for bad, why in (([lines[0], lines[1]], "no end-of-file record"),
                         ([lines[0], lines[1][:-2] + "00", lines[-1]], "checksum is wrong")):
            r, _ = self.sqtp_batch(bad, answers="\n")
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn(why, r.stderr)
            self.assertFalse(os.path.exists(self.part_file(1)))
        r, _ = self.sqtp_batch(sqtp_lines([1]), "--serial-into", "ids", answers="\n")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("leave out --serial-into", r.stderr)

    def test_the_used_serials_of_a_journal_export_as_the_sqtp_records_they_came_from(self):
        lines = sqtp_lines([0x1001, 0x1002, 0x1003, 0x1004])
        self.put(os.path.join("parts", "part-2.hex"), hex_text({0x10: parity(0x0123)}))
        r, _ = self.sqtp_batch(lines, answers="\n\n\nq\n")
        self.assertEqual(r.returncode, 1, r.stderr)  # part 2 refused, its record given back
        out = os.path.join(self.dir, "used.num")
        r = self.run_cli("serials", "--export", self.journal, out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out, newline="") as f:
            exported = f.read()
        # The records of lines 2 and 3 (parts 1 and 3), as the SQTP file had them.
        self.assertEqual(exported, "\r\n".join([lines[0], lines[1], lines[2], lines[-1]]) + "\r\n")
        for line in exported.splitlines()[1:-1]:
            self.assertEqual(record_words(line), {0x400: 0x3400 | int(line[9:11], 16),
                                                   0x401: 0x3400 | int(line[13:15], 16)})
        # A RETLW table's batch (least significant byte first) exports its words too.
        table_journal = os.path.join(self.dir, "table.jsonl")
        for name in os.listdir(os.path.join(self.dir, "parts")):
            os.remove(os.path.join(self.dir, "parts", name))
        r = self.batch("--serial-into", "retlw:0x400:2", "--serial-order", "lsb", "--serial",
                       "0x1234", "--journal", table_journal, answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_part_holds(1, {0x400: 0x3434, 0x401: 0x3412})
        r = self.run_cli("serials", "--export", table_journal, out)
        self.assertEqual(r.returncode, 2)
        self.assertIn("exists", r.stderr)
        r = self.run_cli("serials", "--export", table_journal, out, "--force")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(out) as f:
            self.assertEqual(f.read().splitlines(), sqtp_lines([0x1234]))

    def test_the_id_words_carry_the_serial_in_the_recommended_form(self):
        r = self.batch("--serial-into", "ids", "--serial", "0x12AE", answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_part_holds(1, {0x2000: 0x3F81, 0x2001: 0x3F82, 0x2002: 0x3F8A,
                                   0x2003: 0x3F8E})
        r = self.run_cli("serials", "--export", self.journal, os.path.join(self.dir, "ids.num"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.dir, "ids.num")) as f:
            exported = f.read().splitlines()
        self.assertEqual(len(exported), 3)
        self.assertEqual(record_words(exported[1]),
                         {0x2000: 0x3F81, 0x2001: 0x3F82, 0x2002: 0x3F8A, 0x2003: 0x3F8E})

    def test_parts_get_the_program_and_their_serial_and_a_refused_part_gives_it_back(self):
        # The batch's part 3 already holds another program's word where blink leaves a gap.
        self.put(os.path.join("parts", "part-3.hex"), hex_text({0x10: parity(0x0123)}))
        r = self.batch("--serial-into", "ids", "--serial", "0x00FE", "--count", "4",
                       answers="\n" * 10)
        self.assertEqual(r.returncode, 1, r.stderr)
        out = r.stdout.splitlines()
        self.assertRegex(out[0], r"^part 1: serial 0x00FE, ok, \d+\.\d\d s$")
        self.assertRegex(out[1], r"^part 2: serial 0x00FF, ok, ")
        self.assertRegex(out[2], r"^part 3: serial 0x0100 \(given back\), refused, ")
        self.assertEqual(out[3], "  Write Err Report")
        self.assertRegex(out[5], r"^part 4: serial 0x0100, ok, ")
        self.assertRegex(out[6], r"^part 5: serial 0x0101, ok, ")
        self.assertEqual(out[7], "5 parts: 4 ok, 1 refused (part 3: Write Err Report), "
                         "serials 0x00FE-0x0101")
        self.assertEqual(len(out), 8)
        self.assertIn("journal " + self.journal + " (new)", r.stderr)
        self.assertEqual(r.stderr.count("insert it and press Enter (q Enter ends the batch)"), 5)
        for n, serial in ((1, 0xFE), (2, 0xFF), (4, 0x100), (5, 0x101)):
            self.assert_part_holds(n, id_words(serial))
        self.assertEqual(cells(self.part_file(3)), {0x10: parity(0x0123)})  # no pulse given
        lines = self.journal_lines()
        self.assertEqual([line["part"] for line in lines], [1, 2, 3, 4, 5])
        self.assertEqual([line["serial"] for line in lines], [0xFE, 0xFF, 0x100, 0x100, 0x101])
        self.assertEqual([line["outcome"] for line in lines],
                         ["ok", "ok", "refused", "ok", "ok"])
        self.assertEqual([line["serial_used"] for line in lines], [True, True, False, True, True])
        with open(self.program, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        for line in lines:
            self.assertRegex(line["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
            self.assertEqual(line["file"], self.program)
            self.assertEqual(line["sha256"], digest)
            self.assertEqual(line["config"], "0x3F32")
            self.assertEqual(line["ids"], ["0x%04X" % w for w in id_words(line["serial"]).values()])
            self.assertIsInstance(line["seconds"], (int, float))  # 0 for a part refused at once
            self.assertGreaterEqual(line["seconds"], 0)
            self.assertEqual(line["pulses"]["count"] > 0, line["serial_used"])
        self.assertEqual(lines[2]["report"][0], "Write Err Report")
        self.assert_no_serial_twice(lines)

    def test_a_retlw_table_takes_the_serial_and_firmware_finds_it_there(self):
        program = self.copy(os.path.join(EXAMPLES, "serial_table.hex"), "serial_table.hex")
        self.program = program
        r = self.batch("--serial-into", "retlw:0x400:2", "--serial", "4660", "--serial-step",
                       "0x100", "--bit-wait", "1", answers="\n\nq\n", program=program)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.splitlines()[-1], "2 parts: 2 ok, serials 0x1234-0x1334")
        for n, serial in ((1, 0x1234), (2, 0x1334)):
            self.assert_part_holds(n, {0x400: 0x3400 | serial >> 8, 0x401: 0x3400 | serial & 0xFF})
        self.assertFalse(os.path.exists(self.part_file(3)))
        lines = self.journal_lines(os.path.join(self.dir, "serial_table.journal.jsonl"))
        self.assertEqual([line["serial"] for line in lines], [0x1234, 0x1334])
        self.assertEqual([line["ids"] for line in lines], [None, None])
        self.assertEqual([line["bit_wait_us"] for line in lines], [1, 1])

    def test_a_part_that_fails_verify_uses_its_serial_up(self):
        # Word 2 lies in blink's gap (between its GOTO at 0 and its code from 4): left alone by
        # the programming, it fails the verify.
        self.put(os.path.join("parts", "part-1.hex"), hex_text({2: parity(0x0123)}))
        r = self.batch("--serial-into", "ids", "--serial", "7", "--no-precheck",
                       answers="\n\n")
        self.assertEqual(r.returncode, 1, r.stderr)
        out = r.stdout.splitlines()
        self.assertRegex(out[0], r"^part 1: serial 0x0007, failed, ")
        self.assertEqual(out[1], "  Verify Err Report")
        self.assertEqual(out[2], "  [0002h]-[FFFFh - %04Xh]" % parity(0x0123))
        self.assertRegex(out[3], r"^part 2: serial 0x0008, ok, ")
        self.assertEqual(out[4], "2 parts: 1 ok, 1 failed (part 1: Verify Err Report), "
                         "serials 0x0007-0x0008")
        lines = self.journal_lines()
        self.assertEqual((lines[0]["outcome"], lines[0]["serial_used"]), ("failed", True))
        self.assertEqual(lines[0]["report"], ["Verify Err Report",
                                              "[0002h]-[FFFFh - %04Xh]" % parity(0x0123)])
        self.assert_part_holds(2, id_words(8))

    def test_a_gpio_chip_gone_during_a_part_fails_it_in_the_journal(self):
        # Without the pre-write check the simulated chip goes during the programming.
        r = self.batch("--serial-into", "ids", "--serial", "5", "--no-precheck", "--count", "1",
                       answers="\n", sim=self.parts + ",cable=gpio,unplug=2000")
        self.assertEqual(r.returncode, 1, r.stderr)
        out = r.stdout.splitlines()
        self.assertRegex(out[0], r"^part 1: serial 0x0005, failed, ")
        self.assertEqual(out[-1], "1 part: 0 ok, 1 failed (part 1: Port Err Report), serial 0x0005")
        self.assertIn("failed mid-run (No such device)", r.stderr)
        lines = self.journal_lines()
        self.assertEqual([(line["outcome"], line["serial_used"]) for line in lines],
                         [("failed", True)])
        self.assertIn("failed mid-run (No such device)", lines[0]["detail"])

    def test_parts_that_never_answer(self):
        # An adapter with no part: its input line stays at one level. Read as zeros the pre-write
        # check refuses each part before a pulse, and the serial stays; read as erased cells no
        # word ever takes, and each part uses its serial up.
        for option, outcome, summary in (
                (",input=1", "refused", "2 parts: 0 ok, 2 refused (part 1: Write Err Report, "
                 "part 2: Write Err Report), no serial used"),
                (",input=0", "failed", "2 parts: 0 ok, 2 failed (part 1: Write Err Report, "
                 "part 2: Write Err Report), serials 0x0005-0x0006")):
            journal = os.path.join(self.dir, "silent%s.jsonl" % option[-1])
            r = self.batch("--serial-into", "ids", "--serial", "5", "--journal", journal,
                           answers="\n\n", sim=self.parts + option)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertEqual(r.stdout.splitlines()[-1], summary)
            lines = self.journal_lines(journal)
            self.assertEqual([line["outcome"] for line in lines], [outcome, outcome])
            used = outcome == "failed"
            self.assertEqual([line["serial"] for line in lines], [5, 6] if used else [5, 5])
            self.assertEqual([line["serial_used"] for line in lines], [used, used])
            for name in os.listdir(os.path.join(self.dir, "parts")):
                os.remove(os.path.join(self.dir, "parts", name))

    def test_stretched_pulses_are_flagged_on_the_line_and_in_the_journal(self):
        # The simulated parts stretch every pulse to 4.1 ms in their own account of time (no busy
        # machine): each part is ok and flagged, the advice goes to stderr, the journal says it.
        r = self.batch("--power-off-ms", "100", answers="\n\n", sim=self.parts + ",stretch=4000",
                       program=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.splitlines()
        for n in (1, 2):
            self.assertRegex(out[n - 1], r"^part %d: serial none, ok, pulses stretched: longest "
                             r"4\.0 ms, [0-9.]+ s$" % n)
        self.assertEqual(out[2], "2 parts: 2 ok")
        self.assertEqual(r.stderr.count("programming pulses stretched: the longest lasted 4.0 ms, "
                                        "more than the 1000 us allowed"), 2, r.stderr)
        self.assertIn("USB FTDI cable", r.stderr)
        lines = self.journal_lines()
        self.assertEqual([line["pulse_warning"] for line in lines],
                         [{"longest_us": 4000, "bound_us": 1000}] * 2)
        # A bound above the stretch, on the same journal: the next part goes on after them, quiet.
        r = self.batch("--pulse-warn-us", "5000", answers="\n", sim=self.parts + ",stretch=4000")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout.splitlines()[0], r"^part 3: serial none, ok, [0-9.]+ s$")
        self.assertNotIn("stretched", r.stderr)
        lines = self.journal_lines()
        self.assertEqual([line["part"] for line in lines], [1, 2, 3])
        self.assertNotIn("pulse_warning", lines[2])
        self.assertEqual(lines[2]["pulses"]["longest_us"], 4000)

    def stop_in_part_2(self, serial, stop):
        """A batch on parts that take real time (the pulses, the bit waits, the power cycle):
        part 1 written, then `stop(process)` once part 2's pulses were given; stdout, stderr and
        the exit status.

        A part of blink is the pre-write check (the whole part read), programming its 28 words and
        the ID words, the 1 s power cycle, the verify. The simulated part saves its memory
        whenever it is switched off with words programmed: part 2's file appears once its pulses
        were given (before its ID words, or at its power cycle), whatever the machine's load."""
        command = self.cli_command("batch", "--serial-into", "ids", "--serial", "0x%X" % serial,
                                   self.program, sim=self.parts + ",realtime", timing=None)
        p = subprocess.Popen(command, env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        try:
            p.stdin.write("\n")
            p.stdin.flush()
            first = p.stdout.readline()
            self.assertRegex(first, r"^part 1: serial 0x%04X, ok, " % serial)
            p.stdin.write("\n")
            p.stdin.flush()
            self.wait_for_file(self.part_file(2))
            stop(p)
            out, err = p.communicate(timeout=60)
        finally:
            if p.poll() is None:
                p.kill()
                p.wait()
        return out, err, p.returncode

    def test_sigint_in_the_middle_of_a_part_then_the_batch_goes_on(self):
        out, err, status = self.stop_in_part_2(0x40, lambda p: p.send_signal(signal.SIGINT))
        self.assertEqual(status, 128 + signal.SIGINT, err)
        out = out.splitlines()
        self.assertRegex(out[0], r"^part 2: serial 0x0041(?: \(given back\))?, stopped by SIGINT, ")
        self.assertRegex(out[1], r"^2 parts: 1 ok, 1 stopped \(part 2: SIGINT\), serials? 0x0040")
        lines = self.journal_lines()
        self.assertEqual(len(lines), 2)
        stopped = lines[1]
        self.assertEqual((stopped["part"], stopped["outcome"], stopped["signal"]),
                         (2, "stopped", "SIGINT"))
        # After its pulses: at the power cycle, or at worst a moment before or after it.
        self.assertIn(stopped["phase"], ("programming", "configuration word", "power cycle",
                                         "verifying"))
        self.assertTrue(stopped["serial_used"])
        self.assertGreater(stopped["pulses"]["count"], 0)
        self.assertRegex(out[0], r"^part 2: serial 0x0041, stopped by SIGINT, ")
        # The part was switched off and saved: its file holds the program words, and of the ID
        # words and the configuration word those it reached before the stop, nothing else.
        expected = {a: parity(w) for a, w in file_words(self.program).items() if a < self.words}
        expected.update({a: parity(w) for a, w in id_words(0x41).items()})
        got = cells(self.part_file(2))
        if 0x2007 in got:
            self.assertEqual(got.pop(0x2007) | 3, parity(0x3F32) | 3)
        self.assertEqual({a: w for a, w in got.items() if a < self.words},
                         {a: w for a, w in expected.items() if a < self.words})
        self.assertLessEqual(got.items(), expected.items())

        # Started again on the same journal: part 3, and the next serial.
        r = self.batch("--serial-into", "ids", answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        following = 0x42 if stopped["serial_used"] else 0x41
        self.assertRegex(r.stdout.splitlines()[0], r"^part 3: serial 0x%04X, ok, " % following)
        self.assertIn("(2 parts so far): part 3, serial 0x%04X next" % following, r.stderr)
        self.assert_part_holds(3, id_words(following))
        lines = self.journal_lines()
        self.assertEqual([line["part"] for line in lines], [1, 2, 3])
        self.assert_no_serial_twice(lines)

    def test_a_batch_killed_during_a_part_never_gives_its_serial_again(self):
        # SIGKILL stands for a power loss: no handler runs, no line is written for the part.
        self.stop_in_part_2(0x60, lambda p: p.kill())
        self.assertEqual([line["part"] for line in self.journal_lines()], [1])
        # The note is on the journal file itself, nothing beside it.
        self.assertEqual(json.loads(os.getxattr(self.journal, NOTE)),
                         {"part": 2, "serial": 0x61, "time": unittest.mock.ANY,
                          "config": "0x3F32", "ids": ["0x3F80", "0x3F80", "0x3F86", "0x3F81"],
                          "serial_address": "0x2000",
                          "serial_words": ["0x3F80", "0x3F80", "0x3F86", "0x3F81"]})
        self.assertFalse(os.path.exists(self.journal + ".part"))
        # Taken up again under another name of the journal file.
        other = os.path.join(self.dir, "parts-log.jsonl")
        os.link(self.journal, other)

        r = self.batch("--serial-into", "ids", "--journal", other, answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("part 2 (serial 0x0061) was begun and never ended", r.stderr)
        self.assertRegex(r.stdout.splitlines()[0], r"^part 3: serial 0x0062, ok, ")
        lines = self.journal_lines()
        self.assertEqual([(line["part"], line["serial"], line["outcome"]) for line in lines],
                         [(1, 0x60, "ok"), (2, 0x61, "stopped"), (3, 0x62, "ok")])
        self.assertEqual(lines[1]["phase"], "unknown")
        self.assertEqual(lines[1]["ids"], ["0x3F80", "0x3F80", "0x3F86", "0x3F81"])
        self.assertTrue(lines[1]["serial_used"])
        self.assert_no_serial_twice(lines)
        with self.assertRaises(OSError):
            os.getxattr(self.journal, NOTE)
        # --serial that would give the lost part's serial again is refused.
        r = self.batch("--serial-into", "ids", "--serial", "0x61", answers="\n")
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("used the serial 0x0061", r.stderr)

    def test_resuming_refuses_a_serial_the_journal_used(self):
        r = self.batch("--serial-into", "ids", "--serial", "10", answers="\n\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.journal, "rb") as f:
            before = f.read()
        for start, named in (("10", "0x000A"), ("5", "0x000A"), ("0xB", "0x000B")):
            r = self.batch("--serial-into", "ids", "--serial", start, answers="\n")
            self.assertEqual(r.returncode, 2, (start, r.stderr))
            self.assertIn(named, r.stderr)
            self.assertEqual(r.stdout, "")
            self.assertNotIn("insert it", r.stderr)
        with open(self.journal, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertFalse(os.path.exists(self.part_file(3)))
        r = self.batch("--serial-into", "ids", "--serial", "12", answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"^part 3: serial 0x000C, ok, ")

    def test_a_cut_last_line_is_reported_kept_and_not_counted(self):
        r = self.batch("--serial-into", "ids", "--serial", "1", answers="\n\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.journal, "rb") as f:
            whole = f.read()
        first, second = whole.splitlines(True)
        cut = first + second[:len(second) // 3]  # the power failed as part 2's line was written
        with open(self.journal, "wb") as f:
            f.write(cut)
        r = self.batch("--serial-into", "ids", answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("its last line is cut", r.stderr)
        self.assertRegex(r.stdout, r"^part 2: serial 0x0002, ok, ")  # part 2 is not counted
        with open(self.journal, "rb") as f:
            after = f.read()
        self.assertTrue(after.startswith(cut), after)
        self.assertEqual(json.loads(after.splitlines()[-1])["part"], 2)
        # The journal stays one that a batch goes on with.
        r = self.batch("--serial-into", "ids", answers="q\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("(2 parts so far): part 3, serial 0x0003 next", r.stderr)

    def test_a_file_that_is_not_a_journal_is_refused_untouched(self):
        for text in ("not json\n", '{"part": 1, "outcome": "ok"}\nnot json\n', "[]\n"):
            with open(self.journal, "w") as f:
                f.write(text)
            r = self.batch("--serial-into", "ids", answers="\n")
            self.assertEqual(r.returncode, 2, (text, r.stderr))
            self.assertIn(self.journal, r.stderr)
            with open(self.journal) as f:
                self.assertEqual(f.read(), text)
            self.assertEqual(os.listdir(os.path.join(self.dir, "parts")), [])

    def test_usage_errors_touch_no_part_and_make_no_journal(self):
        table = self.copy(os.path.join(EXAMPLES, "serial_table.hex"), "serial_table.hex")
        cases = [
            (["--serial-into", "ids", "--serial", "0x10000"], self.program, "0xFFFF"),
            (["--serial-into", "retlw:0x3FF:2"], table, "0x03FF"),  # the table's ADDWF PCL
            (["--serial-into", "retlw:0x400:1", "--serial", "256"], table, "0x00FF"),
            (["--serial-into", "retlw:0x7FF:2"], table, "--serial-into"),
            (["--serial", "3"], self.program, "--serial-into"),
            (["--serial-into", "ids", "--serial-step", "0"], self.program, "--serial-step"),
            (["--serial-into", "ids", "--ids-from-file"], self.program, "--ids-from-file"),
            (["--journal", self.program], self.program, "program file"),
            (["--count", "0"], self.program, "--count"),
        ]
        for args, program, named in cases:
            r = self.batch(*args, answers="\n", program=program)
            self.assertEqual(r.returncode, 2, (args, r.stdout, r.stderr))
            self.assertIn(named, r.stderr, args)
            self.assertEqual(os.listdir(os.path.join(self.dir, "parts")), [], args)
            self.assertFalse(os.path.exists(self.journal), args)
            self.assertFalse(os.path.exists(os.path.join(self.dir,
                                                         "serial_table.journal.jsonl")), args)
        r = self.run_cli("batch", "-", sim=self.parts, input="\n")
        self.assertEqual(r.returncode, 2)
        # The program file as a part's own file: that part would overwrite it.
        r = self.batch(sim=os.path.join(self.dir, "blin{n}.hex"), answers="\n",
                       program=self.put("blin7.hex", hex_text({0: 0x2805})))
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("part 7", r.stderr)

    def test_a_journal_named_like_another_journals_note_is_never_touched(self):
        # Batch A's journal is j.part, the name an older program gave batch B's note (journal j).
        a, b = os.path.join(self.dir, "j.part"), os.path.join(self.dir, "j")
        r = self.batch("--journal", a, answers="\n", sim=os.path.join(self.dir, "a{n}.hex"))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(a, "rb") as f:
            kept = f.read()
        r = self.batch("--journal", b, answers="\n\n", sim=os.path.join(self.dir, "b{n}.hex"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("begun and never ended", r.stderr)
        with open(a, "rb") as f:
            self.assertEqual(f.read(), kept)
        self.assertEqual([line["part"] for line in self.journal_lines(b)], [1, 2])
        r = self.batch("--journal", a, answers="\n", sim=os.path.join(self.dir, "a{n}.hex"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([line["part"] for line in self.journal_lines(a)], [1, 2])

    def test_an_older_programs_note_beside_the_journal_is_taken_once(self):
        r = self.batch("--serial-into", "ids", "--serial", "0x30", answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.journal + ".part", "w") as f:
            f.write('{"part":2,"serial":49,"time":"2026-12-20T18:00:00Z"}\n')
        r = self.batch("--serial-into", "ids", answers="\nq\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("part 2 (serial 0x0031) was begun and never ended", r.stderr)
        lines = self.journal_lines()
        self.assertEqual([(line["part"], line["serial"]) for line in lines],
                         [(1, 0x30), (2, 0x31), (3, 0x32)])
        self.assertFalse(os.path.exists(self.journal + ".part"))

    def test_a_part_file_that_a_folders_n_makes_is_never_the_program_or_the_journal(self):
        for name in ("d1", "d2", "d3"):
            os.mkdir(os.path.join(self.dir, name))
        program = self.copy(self.program, os.path.join("d2", "prog.hex"))
        with open(program, "rb") as f:
            before = f.read()
        os.link(program, os.path.join(self.dir, "d3", "alias.hex"))
        pattern = os.path.join(self.dir, "d{n}")
        for sim, journal, named in (
                (pattern + "/prog.hex", None, "part 2"),  # the program file
                (pattern + "/alias.hex", None, "part 3"),  # a hard link to it
                (pattern + "/p.hex", os.path.join(self.dir, "d1", "p.hex"), "part 1"),
                (pattern + "/p.hex", os.path.join(self.dir, "d1", "p.hex.lock"), "lock file")):
            args = ["--journal", journal] if journal else []
            r = self.batch(*args, answers="\n\n\n", sim=sim, program=program)
            self.assertEqual(r.returncode, 2, (sim, r.stderr))
            self.assertIn(named, r.stderr)
            self.assertEqual(r.stdout, "")
            with open(program, "rb") as f:
                self.assertEqual(f.read(), before)
            if journal:
                self.assertFalse(os.path.exists(journal))
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "d1"))), [])

    def test_rs_mode_journals_no_configuration_word(self):
        r = self.batch("--rs-mode", "--serial-into", "ids", "--serial", "3", answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        line = self.journal_lines()[0]
        self.assertIsNone(line["config"])
        self.assertNotIn(0x2007, cells(self.part_file(1)))
        r = self.batch("--serial-into", "ids", answers="\n")  # goes on after it
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual([(l["part"], l["serial"], l["config"]) for l in self.journal_lines()],
                         [(1, 3, None), (2, 4, "0x3F32")])

    def test_no_part_number_is_written_that_a_batch_could_not_read_back(self):
        line = {"time": "2026-12-20T18:00:00Z", "part": 999999999, "serial": None,
                "serial_used": False, "outcome": "ok"}
        with open(self.journal, "w") as f:
            f.write(json.dumps(line) + "\n")
        r = self.batch(answers="\n\n\n", sim=os.path.join(self.dir, "p.hex"))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("part 1000000001 would pass the highest part number", r.stderr)
        self.assertEqual([l["part"] for l in self.journal_lines()], [999999999, 1000000000])
        r = self.batch(answers="\n", sim=os.path.join(self.dir, "p.hex"))
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertNotIn("insert it", r.stderr)
        self.assertEqual(len(self.journal_lines()), 2)

    def test_the_end_of_input_and_q_end_the_batch_with_a_summary(self):
        for answers in ("q\n", "Q\n\n", "\n"):
            r = self.batch("--journal", os.path.join(self.dir, "j%d.jsonl" % len(answers)),
                           answers=answers, sim=os.path.join(self.dir, "p%d-{n}.hex" % len(answers)))
            self.assertEqual(r.returncode, 0, r.stderr)
            parts = 1 if answers == "\n" else 0
            self.assertEqual(r.stdout.splitlines()[-1],
                             "%d part%s: %d ok" % (parts, "" if parts == 1 else "s", parts))

    def shell_batch(self, redirect, answers="", journal=None):
        """The batch started by bash with `redirect` applied (`>&-`, `2>&-`, `<&-` ...), the
        answers on a pipe; stdout and stderr caught as far as they stay open."""
        command = self.cli_command("batch", "--journal", journal or self.journal, self.program,
                                   sim=self.parts)
        return subprocess.run(["bash", "-c", 'exec "$@" ' + redirect, "bash"] + command,
                              env=self.env, input=answers, capture_output=True, text=True,
                              timeout=120)

    def assert_journal_is_only_json(self, parts):
        with open(self.journal) as f:
            text = f.read()
        lines = [json.loads(line) for line in text.splitlines()]
        self.assertEqual([line["part"] for line in lines], list(range(1, parts + 1)), text)
        self.assertEqual([line["outcome"] for line in lines], ["ok"] * parts, text)

    def test_closed_stdout_or_stderr_never_becomes_the_journal(self):
        for redirect in (">&-", "2>&-", ">&- 2>&-"):
            with self.subTest(redirect=redirect):
                for path in [self.journal, self.trace] + [self.part_file(n) for n in (1, 2, 3)]:
                    if os.path.exists(path):
                        os.remove(path)
                r = self.shell_batch(redirect, answers="\n\n")
                self.assertEqual(r.returncode, 0, r.stderr)
                # Neither the part lines, the summary nor the question landed in it, nor in the
                # trace.
                self.assert_journal_is_only_json(2)
                with open(self.trace) as f:
                    for line in f:
                        self.assertRegex(line, TRACE_LINE)
                for n in (1, 2):
                    self.assert_part_holds(n, {})
                self.assertFalse(os.path.exists(self.part_file(3)))
                # And the next batch goes on with it.
                r = self.batch(answers="q\n")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("(2 parts so far): part 3 next", r.stderr)

    def test_a_stdin_that_gives_no_answer_ends_the_batch_before_its_first_part(self):
        empty = self.put("empty.txt", "")
        cases = [
            ("<&-", "standard input is closed"),
            ("</dev/null", "standard input is /dev/null"),
            ("<" + empty, "standard input is a file with nothing left to read"),
            ("", "standard input ended before its first answer"),  # an empty pipe
            # The writing end of the pipe that stdout goes to: a poll for a line waits for good.
            ("0>&1", "standard input is open for writing only"),
            ("0>>" + self.put("answers.txt", "\n\n"), "standard input is open for writing only"),
            ("<" + self.dir, "standard input is a directory"),
        ]
        for redirect, why in cases:
            with self.subTest(redirect=redirect):
                r = self.shell_batch(redirect)
                self.assertEqual(r.returncode, 2, (r.stdout, r.stderr))
                self.assertIn("corvane-cli: batch: " + why, r.stderr)
                self.assertIn("No part was written", r.stderr)
                self.assertEqual(os.listdir(os.path.join(self.dir, "parts")), [])
                # A pipe that ends only after the batch has asked is seen at the question; the
                # journal made for the batch then holds no line.
                if os.path.exists(self.journal):
                    self.assertEqual(self.journal_lines(), [], redirect)
        # Its writer gone only once the batch waits at the first question.
        r = subprocess.run(["bash", "-c", '(sleep 1) | exec "$@"', "bash"] +
                           self.cli_command("batch", self.program, sim=self.parts),
                           env=self.env, capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("standard input ended before its first answer", r.stderr)
        self.assertEqual(os.listdir(os.path.join(self.dir, "parts")), [])
        self.assertEqual(self.journal_lines(), [])
        # The journal goes on from there as from a new one.
        r = self.batch(answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_journal_is_only_json(1)

    def test_a_standard_stream_on_the_journal_or_the_program_file_is_refused(self):
        r = self.batch("--journal", self.journal, answers="\n")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.journal, "rb") as f:
            journal = f.read()
        with open(self.program, "rb") as f:
            program = f.read()
        j, p = shlex.quote(self.journal), shlex.quote(self.program)
        # (redirect, what is refused, where the refusal is said: stdout, stderr or nowhere)
        cases = [
            ("<" + j, "standard input is the journal", "stderr"),  # its lines as the answers
            ("<" + p, "standard input is the program file", "stderr"),
            (">>" + j, "standard output is the journal", "stderr"),
            ("2>>" + p, "standard error is the program file", "stdout"),
            ("2>>" + j + " >&2", "standard output is the journal", None),
        ]
        for redirect, why, where in cases:
            with self.subTest(redirect=redirect):
                r = self.shell_batch(redirect, answers="\n\n")
                self.assertEqual(r.returncode, 2, (r.stdout, r.stderr))
                said = {"stdout": r.stdout, "stderr": r.stderr}
                for stream, text in said.items():
                    if stream == where:
                        self.assertIn("corvane-cli: batch: " + why, text)
                        self.assertIn("No part was written", text)
                    else:
                        self.assertEqual(text, "", stream)
                with open(self.journal, "rb") as f:
                    self.assertEqual(f.read(), journal)
                with open(self.program, "rb") as f:
                    self.assertEqual(f.read(), program)
                self.assertFalse(os.path.exists(self.part_file(2)))


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    SimPartCase.cli = CLI
    unittest.main(argv=sys.argv[:1], verbosity=2)
