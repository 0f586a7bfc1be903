#!/usr/bin/env python3
"""corvane-cli's parts against outside references: every part that `corvane-cli parts` lists is
held against gputils' header and linker script for it (each option value's bits against the
header's constant, the memory map against the linker script), and gpasm's programs for it are
written, verified, read back and blank-checked on a simulated part of it word for word. A file
too large for the part is refused before any device call, naming the part's size.

usage: parts_test.py CORVANE_CLI EXAMPLES_DIR
"""
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import corvane_tests  # noqa: E402

GPUTILS = "/usr/share/gputils"
WORD_MASK = 0x3FFF  # gputils writes each constant as the whole 14-bit word, other bits 1

PART_LINE = re.compile(r"^(\S+) \((p\w+)\): (\d+) program words \(0x0000-0x([0-9A-F]{4})\), ID "
                       r"words 0x([0-9A-F]{4})-0x([0-9A-F]{4}), configuration word "
                       r"0x([0-9A-F]{4}) \(default 0x([0-9A-F]{4})\)")
OPTION_LINE = re.compile(r"^  option (\w+) \(([^)]*)\), bits 0x([0-9A-F]{4}):(.*); default (\w+)")
VALUE = re.compile(r" (\w+)=0x([0-9A-F]{4}) \((_\w+)\)")


def listed_parts(cli):
    """The parts `corvane-cli parts` lists, each a dict of its figures and its options."""
    out = subprocess.run([cli, "parts"], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    parts = []
    for line in out.splitlines():
        m = PART_LINE.match(line)
        if m:
            parts.append({"name": m[1], "gpasm": m[2], "words": int(m[3]),
                          "last": int(m[4], 16), "id_first": int(m[5], 16),
                          "id_last": int(m[6], 16), "config": int(m[7], 16),
                          "default": int(m[8], 16), "options": []})
            continue
        m = OPTION_LINE.match(line)
        if m:
            values = [(v[0], int(v[1], 16), v[2]) for v in VALUE.findall(m[4])]
            parts[-1]["options"].append({"name": m[1], "mask": int(m[3], 16), "values": values,
                                         "default": m[5], "protects": "protects" in m[4]})
    return parts


def header_constants(gpasm_name):
    """NAME -> value of every EQU of gputils' header for the part."""
    constants = {}
    with open(os.path.join(GPUTILS, "header", gpasm_name + ".inc")) as f:
        for line in f:
            m = re.match(r"^\s*(\w+)\s+EQU\s+H'([0-9A-Fa-f]+)'", line)
            if m:
                constants[m[1]] = int(m[2], 16)
    return constants


def linker_pages(gpasm_name):
    """CODEPAGE NAME -> (START, END) of gputils' generic linker script for the part."""
    pages = {}
    with open(os.path.join(GPUTILS, "lkr", gpasm_name[1:] + "_g.lkr")) as f:
        for line in f:
            m = re.match(r"^CODEPAGE\s+NAME=(\S+)\s+START=(0x[0-9A-Fa-f]+)\s+END=(0x[0-9A-Fa-f]+)",
                         line)
            if m:
                pages[m[1]] = (int(m[2], 16), int(m[3], 16))
    return pages


class PartsTest(corvane_tests.SimPartCase):
    prefix = "corvane_parts_"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.parts = listed_parts(cls.cli)

    def assemble(self, part, name, body, config=None, idlocs=None):
        source = os.path.join(self.dir, name + ".asm")
        with open(source, "w") as f:
            f.write("        processor %s\n        include <%s.inc>\n" % (part["gpasm"],
                                                                          part["gpasm"]))
            if config:
                f.write("        __CONFIG " + config + "\n")
            if idlocs:
                f.write("        __IDLOCS " + idlocs + "\n")
            f.write(body + "        end\n")
        out = os.path.join(self.dir, name + ".hex")
        subprocess.run(["gpasm", "-q", "-w", "2", "-o", out, source], check=True, timeout=60)
        return out

    def test_the_list_holds_the_715_and_parses(self):
        self.assertIn("PIC16C715", [p["name"] for p in self.parts])
        for part in self.parts:
            self.assertEqual(part["last"], part["words"] - 1)
            self.assertTrue(part["options"], part["name"])

    def test_every_option_value_is_the_header_constant(self):
        for part in self.parts:
            constants = header_constants(part["gpasm"])
            for option in part["options"]:
                for value, bits, symbol in option["values"]:
                    with self.subTest(part=part["name"], option=option["name"], value=value):
                        self.assertIn(symbol, constants)
                        self.assertEqual((WORD_MASK & ~option["mask"]) | bits, constants[symbol])
                # The default word holds the default value.
                default = [b for v, b, s in option["values"] if v == option["default"]][0]
                self.assertEqual(part["default"] & option["mask"], default)
            # The ID words and the configuration word where the header puts them.
            self.assertEqual(constants.get("_CONFIG1", constants.get("_CONFIG")), part["config"])
            self.assertEqual([constants["_IDLOC%d" % i] for i in range(4)],
                             list(range(part["id_first"], part["id_last"] + 1)))

    def test_the_memory_map_is_the_linker_scripts(self):
        for part in self.parts:
            with self.subTest(part["name"]):
                pages = linker_pages(part["gpasm"])
                self.assertEqual(pages["page"], (0, part["words"] - 1))
                self.assertEqual(pages[".idlocs"], (part["id_first"], part["id_last"]))
                self.assertEqual(pages[".config"], (part["config"], part["config"]))

    def test_each_option_value_reaches_the_part(self):
        for part in self.parts:
            program = self.assemble(part, "nop", "        org 0\n        nop\n")
            for option in part["options"]:
                if option["protects"]:
                    continue
                for value, bits, _ in option["values"]:
                    for form in (["--option", option["name"] + "=" + value],
                                 ["--" + option["name"], value]):
                        with self.subTest(part=part["name"], form=form):
                            self.fresh_part()
                            r = self.run_cli("--part", part["gpasm"], "write", *form, program)
                            self.assertEqual(r.returncode, 0, r.stderr)
                            r = self.run_cli("--part", part["name"], "read-config")
                            self.assertEqual(r.returncode, 0, r.stderr)
                            raw = int(re.search(r"raw=0x([0-9A-F]{4})", r.stdout)[1], 16)
                            self.assertEqual(raw, (part["default"] & ~option["mask"]) | bits)
                            self.assertIn(option["name"] + "=" + value, r.stdout)

    def test_gpasm_programs_round_trip_word_for_word(self):
        for part in self.parts:
            constants = header_constants(part["gpasm"])
            # One value of every option that protects no code, the last one listed.
            config = " & ".join(o["values"][-1][2] for o in part["options"] if not o["protects"])
            body = ("        org 0\nstart   movlw 0x5a\n        goto start\n"
                    "        org 0x%X\n        retlw 0x12\n        retlw 0x34\n"
                    "        org 0x%X\n        dw 0x2a55\n"
                    % (part["words"] // 2, part["words"] - 1))
            program = self.assemble(part, "prog", body, config, "0x9C3E")
            # gpasm ends its lines with LF alone; the reader here takes CR LF.
            with open(program, "rb") as f:
                text = f.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
            expected = corvane_tests.hex_words(self.put("prog_crlf.hex", text))
            word = WORD_MASK
            for symbol in config.split(" & "):
                word &= constants[symbol]
            self.assertEqual(expected[part["config"]], word)
            with self.subTest(part=part["name"]):
                self.fresh_part()
                for name in (part["gpasm"], part["gpasm"][1:], part["name"], part["name"].lower()):
                    r = self.run_cli("--part", name, "blank-check")
                    self.assertEqual(r.returncode, 0, (name, r.stdout, r.stderr))
                r = self.run_cli("--part", part["gpasm"], "write", "--config-from-file",
                                 "--ids-from-file", program)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("Write Ok", r.stdout)
                r = self.run_cli("--part", part["gpasm"], "verify", "--config-from-file",
                                 "--ids-from-file", program)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                out = os.path.join(self.dir, "back.hex")
                r = self.run_cli("--part", part["gpasm"], "read", out)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertEqual(corvane_tests.hex_words(out), expected)
                r = self.run_cli("--part", part["gpasm"], "blank-check")
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                # The simulated part's own part=NAME chooses the part without --part.
                r = self.run_cli("verify", "--config-from-file", "--ids-from-file", program,
                                 sim=self.part + ",part=" + part["gpasm"])
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_a_file_too_large_is_refused_before_any_device_call(self):
        for part in self.parts:
            with self.subTest(part["name"]):
                self.fresh_part()
                program = self.assemble(part, "big", "        org 0x%X\n        nop\n"
                                        % part["words"])
                r = self.run_cli("--part", part["gpasm"], "write", program)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("(%d 語)" % part["words"], r.stderr)
                self.assertIn("%04Xh" % part["words"], r.stderr)
                self.assertFalse(os.path.exists(self.trace), "the port was driven")
                self.assertFalse(os.path.exists(self.part), "the part was touched")

    def test_a_name_of_no_part_is_a_usage_error_naming_the_parts(self):
        for name in ("p16c71x", "16c7150", "pic"):
            with self.subTest(name):
                self.fresh_part()
                r = self.run_cli("--part", name, "blank-check")
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("--part " + name, r.stderr)
                for part in self.parts:
                    self.assertIn(part["name"], r.stderr)
                self.assertFalse(os.path.exists(self.trace))
                r = self.run_cli("blank-check", sim=self.part + ",part=" + name)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("part names no part of the list", r.stderr)


if __name__ == "__main__":
    corvane_tests.SimPartCase.cli = sys.argv[1]
    unittest.main(argv=sys.argv[:1], verbosity=2)
