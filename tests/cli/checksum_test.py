#!/usr/bin/env python3
"""corvane-cli checksum: gpasm programs under every code-protect setting, each summed
independently here (Python's intelhex reads gpasm's file, the programming document's rule
sums it), with the write's options that choose the configuration word and the ID words.

usage: checksum_test.py CORVANE_CLI EXAMPLES_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import intelhex
import json

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import independent_checksum  # noqa: E402

CLI = None
EXAMPLES = None

HEADER = "        processor p16c715\n        include <p16c715.inc>\n"
BODY = ("        org 0\nstart   movlw 0x5a\n        movwf PORTB\n        goto start\n"
        "        org 0x1fe\n        retlw 0x12\n        retlw 0x34\n        retlw 0x56\n"
        "        org 0x3ff\n        call start\n        sleep\n"
        "        org 0x7fe\n        dw 0x2a55, 0x0001\n        end\n")


def independent(path, config=None, ids=False):
    """The sum of what the part holds once written: words 0.. as CP1:CP0 (bits 5:4) leave them
    readable, the configuration word, and with protection the ID words' low nibbles (ID 0 the most
    significant); words the file does not give read 0x3FFF."""
    h = intelhex.IntelHex(path)

    def word(a):
        return (h[2 * a] | (h[2 * a + 1] << 8)) & 0x3FFF

    if config is None:
        config = word(0x2007)
    total, _ = independent_checksum.device_checksum(
        word, config, lambda i: word(0x2000 + i) if ids else 0x3FFF)
    return "%04X" % total


class ChecksumTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane_checksum_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # No part is touched: a port setting that names none would show it.
        self.env = dict(os.environ, CORVLINK_PORT="sim:" + os.path.join(self.dir, "never.hex"))

    def assemble(self, name, config, idlocs=None):
        source = os.path.join(self.dir, name + ".asm")
        with open(source, "w") as f:
            f.write(HEADER + "        __CONFIG " + config + "\n")
            if idlocs:
                f.write("        __IDLOCS " + idlocs + "\n")
            f.write(BODY)
        out = os.path.join(self.dir, name + ".hex")
        subprocess.run(["gpasm", "-q", "-w", "2", "-o", out, source], check=True)
        return out

    def run_on_part(self, *args, answers=None):
        """corvane-cli ARGS on this test's simulated part (with --timing 0)."""
        part = os.path.join(self.dir, "part.hex")
        return subprocess.run([CLI, "--sim", part, "--timing", "0", *args], capture_output=True,
                              text=True, env=self.env, input=answers, timeout=120)

    def checksum(self, *args):
        return subprocess.run([CLI, "checksum", *args], capture_output=True, text=True,
                              env=self.env, timeout=60)

    def test_the_files_word_under_every_protection_setting(self):
        for name, config in [("off", "_CP_OFF & _XT_OSC & _PWRTE_ON & _BODEN_ON"),
                             ("half", "_CP_50 & _HS_OSC"), ("quarter", "_CP_75 & _RC_OSC"),
                             ("all", "_CP_ALL & _LP_OSC & _WDT_ON")]:
            with self.subTest(name):
                path = self.assemble(name, config, "0x9C3E")
                r = self.checksum("--config-from-file", "--ids-from-file", path)
                self.assertEqual((r.returncode, r.stdout), (0, independent(path, ids=True) + "\n"),
                                 r.stderr)
                # Without --ids-from-file the write leaves the ID words erased.
                r = self.checksum("--config-from-file", path)
                self.assertEqual(r.stdout, independent(path) + "\n", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "never.hex")))

    def test_the_word_the_write_would_program(self):
        path = self.assemble("opts", "_CP_OFF & _HS_OSC")
        # --config, and the default word without options, as the write programs them.
        r = self.checksum("--config", "0x3F75", path)
        self.assertEqual(r.stdout, independent(path, config=0x3F75) + "\n", r.stderr)
        r = self.checksum(path)
        self.assertEqual(r.stdout, independent(path, config=0x3F32) + "\n", r.stderr)
        r = self.checksum("--config", "0x00CF", path)  # protecting: summed, never refused
        self.assertEqual((r.returncode, r.stdout), (0, independent(path, config=0x00CF) + "\n"))
        # Rs-Mode without its Config box leaves the part's word: said on stderr.
        r = self.checksum("--rs-mode", path)
        self.assertEqual(r.stdout, independent(path, config=0x3F32) + "\n")
        self.assertIn("leaves the part's configuration word as it is", r.stderr)
        r = self.checksum("--rs-mode", "--config-bits", path)
        self.assertNotIn("leaves the part's configuration word", r.stderr)

    def test_write_verify_and_read_print_the_parts_checksum(self):
        for name, config in [("off", "_CP_OFF & _XT_OSC & _PWRTE_ON"),
                             ("half", "_CP_50 & _HS_OSC"), ("all", "_CP_ALL & _RC_OSC")]:
            with self.subTest(name):
                part = os.path.join(self.dir, "part.hex")
                if os.path.exists(part):
                    os.remove(part)
                path = self.assemble(name, config, "0x5A3C")
                expected = independent(path, ids=True)
                cp = "(CP) " if name != "off" else ""
                line = "Checksum %s%s\n" % (cp, expected)
                r = self.run_on_part("write", "--code-protect", "--config-from-file",
                                     "--ids-from-file", path)
                self.assertEqual((r.returncode, r.stdout),
                                 (0, "File Name (Write Ok)\n[ %s.hex ]\n%s" % (name, line)),
                                 r.stderr)
                if not cp:
                    r = self.run_on_part("verify", "--config-from-file", "--ids-from-file", path)
                    self.assertEqual((r.returncode, r.stdout.splitlines()[-1] + "\n"), (0, line))
                    back = os.path.join(self.dir, name + "_back.hex")
                    r = self.run_on_part("read", back)
                    self.assertEqual((r.returncode, r.stdout.splitlines()[-1] + "\n"), (0, line))
                else:
                    # A protected part's words read as zeros: neither a verify nor a read can
                    # say what it holds, so neither prints a checksum.
                    for args in (["verify", "--config-from-file", "--ids-from-file", path],
                                 ["verify", "--config-from-file", path],
                                 ["read", os.path.join(self.dir, name + "_back.hex")]):
                        r = self.run_on_part(*args)
                        self.assertEqual(r.returncode, 1, (args, r.stdout, r.stderr))
                        self.assertIn("[保護 ", r.stdout)
                        self.assertNotIn("Checksum", r.stdout)
                    continue
                # A failed verify prints none; a quiet run prints nothing on stdout.
                other = self.assemble(name + "_other", config, "0x1111")
                r = self.run_on_part("verify", "--config-from-file", "--ids-from-file", other)
                self.assertEqual(r.returncode, 1)
                self.assertNotIn("Checksum", r.stdout)
                r = self.run_on_part("-q", "verify", "--config-from-file", "--ids-from-file", path)
                self.assertEqual((r.returncode, r.stdout), (0, ""))

    def test_every_batch_line_has_the_parts_checksum_its_serial_included(self):
        path = self.assemble("serials", "_CP_50 & _XT_OSC")
        journal = os.path.join(self.dir, "serials.jsonl")
        parts = os.path.join(self.dir, "part-{n}.hex")
        r = subprocess.run([CLI, "--sim", parts, "--timing", "0", "batch", "--code-protect",
                            "--config-from-file", "--serial-into", "ids", "--serial", "0x1A2B",
                            "--count", "2", "--journal", journal, path],
                           capture_output=True, text=True, env=self.env, input="\n\n\n",
                           timeout=120)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(journal) as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(len(lines), 2)
        for line, serial in zip(lines, (0x1A2B, 0x1A2C)):
            # The serial's nibbles are the ID words, and under protection they are in the sum.
            h = intelhex.IntelHex(path)
            for i in range(4):
                nibble = (serial >> (12 - 4 * i)) & 0xF
                h[0x4000 + 2 * i], h[0x4001 + 2 * i] = nibble, 0
            with_ids = os.path.join(self.dir, "with_ids.hex")
            h.write_hex_file(with_ids)
            self.assertEqual(line.get("checksum_cp"), "0x" + independent(with_ids, ids=True), line)
            self.assertNotIn("checksum", line)
        self.assertNotEqual(lines[0]["checksum_cp"], lines[1]["checksum_cp"])

    def test_the_examples_and_a_file_that_does_not_load(self):
        for name in ("blink", "adc_bars", "serial_table"):
            path = os.path.join(EXAMPLES, name + ".hex")
            r = self.checksum("--config-from-file", path)
            self.assertEqual(r.stdout, independent(path) + "\n", (name, r.stderr))
        bad = os.path.join(self.dir, "bad.hex")
        with open(bad, "w") as f:
            f.write("hello\n")
        r = self.checksum(bad)
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertIn("bad.hex", r.stderr)
        # --config-from-file on a file without a configuration word is the write's usage error.
        noconf = os.path.join(self.dir, "noconf.hex")
        with open(noconf, "w") as f:
            f.write(":020000000528D1\n:00000001FF\n")
        r = self.checksum("--config-from-file", noconf)
        self.assertEqual((r.returncode, r.stdout), (2, ""), r.stderr)


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
