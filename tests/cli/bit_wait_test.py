#!/usr/bin/env python3
"""corvane-cli --bit-wait on simulated parts: the counts every pause between line bytes gets in the
trace, the usage errors, and the waveform of a part whose waits take real time (bit waits of at
least what was asked, programming pulses still 100 us).

usage: bit_wait_test.py CORVANE_CLI EXAMPLES_DIR
"""
import importlib.machinery
import importlib.util
import os
import statistics
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from corvane_tests import SimPartCase, hex_words, parity  # noqa: E402


def load_vcd_pulses():
    """scripts/vcd_pulses, the project's reader of pulses off a waveform, as a module."""
    path = os.path.join(HERE, "..", "..", "scripts", "vcd_pulses")
    loader = importlib.machinery.SourceFileLoader("vcd_pulses", path)
    module = importlib.util.module_from_spec(importlib.util.spec_from_loader("vcd_pulses", loader))
    loader.exec_module(module)
    return module


vcd_pulses = load_vcd_pulses()
CLOCK = 0x02
FIXED_TIMING = 10000  # the count corvane-cli tells the library stands for 100 us

CLI = None
EXAMPLES = None


def clock_highs(path):
    """How long the clock line stayed high each time, in ns: every high half holds one bit wait."""
    out = []
    rose = None
    for t, value in vcd_pulses.register_changes(path):
        if value & CLOCK and rose is None:
            rose = t
        elif not value & CLOCK and rose is not None:
            out.append(t - rose)
            rose = None
    return out


class BitWaitTest(SimPartCase):
    prefix = "corvane_bitwait_"

    def example(self, name="blink.hex"):
        return os.path.join(EXAMPLES, name)

    def programmed_words(self, path):
        return sum(1 for a, w in hex_words(path).items() if a < 2048 and w != 0xFFFF) + 1

    def assert_part_holds(self, path):
        part = hex_words(self.part)
        for address, word in hex_words(path).items():
            if address < 2048:
                self.assertEqual(part[address], parity(word), hex(address))

    def test_the_trace_shows_every_bit_wait_at_its_count_and_the_pulse_unchanged(self):
        pulses = self.programmed_words(self.example())
        for option, microseconds in (([], 10), (["--bit-wait", "10"], 10),
                                     (["--bit-wait", "1"], 1), (["--bit-wait", "4"], 4)):
            with self.subTest(option=option):
                self.fresh_part()
                r = self.run_cli(*option, "-v", "write", self.example(), timing=None)
                self.assertEqual(r.returncode, 0, r.stderr)
                counts = FIXED_TIMING * microseconds // 100
                self.assertIn("corvane-cli: bit wait %d us (%d counts), programming pulse 100 us\n"
                              % (microseconds, counts), r.stderr)
                waits = [line for line in self.trace_lines() if line.startswith("P ")]
                self.assertEqual(set(waits), {"P %d" % counts, "P %d" % FIXED_TIMING})
                self.assertEqual(waits.count("P %d" % FIXED_TIMING), pulses)
                self.assert_part_holds(self.example())

    def test_every_command_takes_it_and_reads_the_part_with_it(self):
        self.assertEqual(self.run_cli("write", self.example(), timing=None).returncode, 0)
        for command in (["verify", self.example()], ["blank-check"], ["read-config"],
                        ["read", os.path.join(self.dir, "back.hex")]):
            with self.subTest(command=command[0]):
                os.remove(self.trace)
                r = self.run_cli("--bit-wait", "2", *command, timing=None)
                self.assertEqual(r.returncode, 1 if command == ["blank-check"] else 0, r.stderr)
                self.assertEqual({line for line in self.trace_lines() if line.startswith("P ")},
                                 {"P 200"})

    def test_a_bit_wait_outside_1_to_10_is_a_usage_error_before_any_device_call(self):
        for value in ("0", "11", "-1", "100", "1.5", "fast"):
            with self.subTest(value=value):
                r = self.run_cli("--bit-wait", value, "write", self.example(), timing=None)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("--bit-wait", r.stderr)
                self.assertFalse(os.path.exists(self.trace))
                self.assertFalse(os.path.exists(self.part))

    def realtime_waveform(self, microseconds):
        """The waveform of a write of the blink program on a part whose waits take real time."""
        self.fresh_part()
        self.trace = os.path.join(self.dir, "write-%d.vcd" % microseconds)
        self.env["CORVLINK_TRACE"] = self.trace
        r = self.run_cli("--bit-wait", str(microseconds), "write", self.example(),
                         sim=self.part + ",realtime", timing=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assert_part_holds(self.example())
        return self.trace

    def test_a_realtime_part_shows_bit_waits_of_what_was_asked_and_pulses_still_100_us(self):
        pulses = self.programmed_words(self.example())
        for microseconds in (1, 10):
            with self.subTest(bit_wait=microseconds):
                vcd = self.realtime_waveform(microseconds)
                highs = clock_highs(vcd)
                self.assertGreater(len(highs), 1000)
                # Never shorter than asked; with 1 us most of them shorter than a wait of the
                # default's 10 us can ever be (how much shorter depends on the machine's load).
                self.assertGreaterEqual(min(highs), microseconds * 1000)
                if microseconds < 10:
                    self.assertLess(statistics.median(highs), 10 * 1000)
                # The gap the part programs in: the bit wait after Begin Programming's last
                # clock, then the pulse: none shorter than the bit wait asked and 100 us. (How
                # close to 100 us the pulses stay is measured, not tested: docs/performance.md.)
                gaps = vcd_pulses.gaps(vcd)
                self.assertEqual(len(gaps), pulses)
                self.assertGreaterEqual(min(gaps), microseconds * 1000 + 100000)


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    BitWaitTest.cli = CLI
    unittest.main(argv=sys.argv[:1], verbosity=2)
