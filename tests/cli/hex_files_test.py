#!/usr/bin/env python3
"""corvane-cli on the HEX files people have: gpasm's own output (LF line ends, INHX32 and INHX8M,
small and large, code away from address 0), damaged and empty files, the configuration word of
the file, code protection, the pre-write check, the simulated part's file and unreadable files.

The files are read independently of the project's loader with Python's intelhex module.

usage: hex_files_test.py CORVANE_CLI EXAMPLES_DIR
"""
import os
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

import intelhex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import corvane_tests  # noqa: E402
from corvane_tests import END, SimPartCase, checksum_line, hex_text, hex_words, parity, record  # noqa: E402,E501

CLI = None
EXAMPLES = None

HEADER = "        processor p16c715\n        include <p16c715.inc>\n"

# Programs as users write them. `tiny` gives one word, at address 0; `offset` starts at 0x123 and
# is far longer than a line; all set their own configuration word.
PROGRAMS = {
    "tiny": HEADER + "        __CONFIG _HS_OSC & _PWRTE_ON & _WDT_OFF & _CP_OFF & _BODEN_OFF\n"
                     "        org 0\n        goto $\n        end\n",
    "offset": HEADER + "        __CONFIG _XT_OSC & _PWRTE_OFF & _WDT_ON & _CP_OFF & _BODEN_ON "
                       "& _MPEEN_OFF\n        __IDLOCS 0x12AB\n        org 0x123\n"
                       "start   movlw 0x55\n        fill (addwf 0x20, f), 0x600\n"
                       "        goto start\n        end\n",
}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def file_words(path):
    """Program words (those of the part's program memory) and the configuration word of a HEX
    file, by intelhex."""
    h = intelhex.IntelHex(path)
    words = {}
    for a in h.addresses():
        if a % 2 == 0:
            words[a // 2] = h[a] | (h[a + 1] << 8)
    program = {a: w for a, w in words.items() if a < corvane_tests.WORDS}
    return program, words.get(0x2007)


class HexFilesTest(SimPartCase):
    prefix = "corvane_hexfiles_"

    def gpasm(self, name, form):
        """`gpasm -p p16c715` as a Linux user runs it: LF line ends, INHX32 unless asked."""
        if shutil.which("gpasm") is None:
            self.skipTest("gpasm (gputils) is not installed")
        source = os.path.join(self.dir, name + ".asm")
        if name in PROGRAMS:
            with open(source, "w") as f:
                f.write(PROGRAMS[name])
        else:
            shutil.copyfile(os.path.join(EXAMPLES, name + ".asm"), source)
        out = os.path.join(self.dir, "%s_%s.hex" % (name, form))
        subprocess.run(["gpasm", "-q", "-p", "p16c715", "-a", form, "-o", out, source],
                       cwd=self.dir, check=True, capture_output=True)
        with open(out, "rb") as f:
            self.assertNotIn(b"\r", f.read())  # what makes these files different
        return out

    def assert_untouched(self):
        """No device call at all, and no part file made."""
        self.assertEqual(self.trace_lines(), [])
        self.assertFalse(os.path.exists(self.part))

    # --- the files gpasm writes -----------------------------------------------------------

    def test_gpasm_output_is_written_and_verified_word_for_word(self):
        for name in ("tiny", "offset", "blink", "adc_bars"):
            for form in ("inhx32", "inhx8m"):
                with self.subTest(name=name, form=form):
                    self.fresh_part()
                    path = self.gpasm(name, form)
                    program, config = file_words(path)
                    r = self.run_cli("write", "--config-from-file", path)
                    short = os.path.basename(path)
                    summed = checksum_line(program, config)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (0, "File Name (Write Ok)\n[ %s ]\n" % short + summed, ""))
                    expected = {a: parity(w) for a, w in program.items() if w != 0xFFFF}
                    if parity(config) | 3 != 0xFFFF:  # the part's file leaves erased words out
                        expected[0x2007] = parity(config) | 3
                    self.assertEqual(hex_words(self.part), expected)
                    r = self.run_cli("verify", "--config-from-file", path)
                    self.assertEqual((r.returncode, r.stdout),
                                     (0, "File Name (Verify Ok)\n[ %s ]\n" % short + summed))

    def test_the_configuration_word_comes_from_the_command_line_with_a_warning(self):
        path = self.gpasm("offset", "inhx32")
        _, config = file_words(path)
        self.assertEqual(config, 0x3F7D)
        r = self.run_cli("write", path)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(
            r.stderr,
            "corvane-cli: warning: %s holds the configuration word 0x3F7D (osc=XT pwrt=off "
            "wdt=on boden=on parity=off code-protect=off), but 0x3F32 (osc=HS pwrt=on wdt=off "
            "boden=off parity=off code-protect=off) is programmed; --config-from-file takes the "
            "file's word\n" % path)
        self.assertEqual(hex_words(self.part)[0x2007], parity(0x3F32) | 3)
        # The same word on both sides: nothing to warn about.
        self.fresh_part()
        r = self.run_cli("write", "--config", "0x3F7D", path)
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_config_from_file_needs_a_configuration_word_in_the_file(self):
        no_config = self.put("no_config.hex", hex_text({0: 0x2805}))
        cases = [
            (["write", "--config-from-file", no_config], "holds no configuration word"),
            (["verify", "--config-from-file", no_config], "holds no configuration word"),
            (["write", "--config-from-file", "--config", "0x3F32", no_config], "excludes"),
            (["write", "--config-from-file", "--rs-mode", no_config], "--config-bits"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                self.fresh_part()
                r = self.run_cli(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn(said, r.stderr)
                self.assert_untouched()

    # --- files that are not a program -----------------------------------------------------

    def test_damaged_empty_and_text_files_are_refused_before_any_device_call(self):
        blink = read_bytes(os.path.join(EXAMPLES, "blink.hex")).decode()
        changed = blink.replace(":0800080009008601", ":0800080009008701", 1)
        self.assertNotEqual(changed, blink)
        cases = [
            ("a changed digit", changed, "[チェックサム異常]"),
            ("a cut record", blink[:40], "[ファイル異常 6]"),
            ("a stray character", ":02000000G412B8\n" + END, "[16進数以外の文字]"),
            ("an unknown record type", record(0, [0x34, 0x12], kind=7) + END, "[レコード種別異常]"),
            ("an empty file", "", "[データが有りません 1]"),
            ("only empty lines", "\n\n\r\n", "[データが有りません 1]"),
            ("a text file", "This is a letter, not a program.\n", "[':'が有りません！]"),
            ("only a configuration word", record(0x400E, [0x32, 0x3F]) + END,
             "[データが有りません 2]"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                self.fresh_part()
                r = self.run_cli("write", self.put("bad.hex", text))
                self.assertEqual((r.returncode, r.stdout), (1, "File Err Report\n%s\n" % message))
                self.assert_untouched()
                # The detail names the line and the cause, in either face.
                self.assertRegex(r.stderr, r"(?m)^corvane-cli: [1-9]\d*行目: \S")
                english = dict(self.env, CORVANE_LANG="en")
                r = subprocess.run(self.cli_command("write", self.put("bad.hex", text)),
                                   env=english, capture_output=True, text=True, timeout=120)
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertRegex(r.stderr, r"(?m)^corvane-cli: line [1-9]\d*: [a-zA-Z]")
                self.assert_untouched()

    def test_the_end_record_after_an_empty_line_still_ends_the_load(self):
        # The records after an empty line are part of the program.
        text = record(0, [0x05, 0x28]) + "\r\n" + record(2, [0x06, 0x28]) + END
        r = self.run_cli("write", self.put("gap.hex", text))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(hex_words(self.part),
                         {0: parity(0x2805), 1: parity(0x2806), 0x2007: parity(0x3F32) | 3})

    def test_a_file_means_what_intel_hex_says_or_is_refused(self):
        config = {0x2007: parity(0x3F32) | 3}
        long_program = hex_text({a: 0x2800 + a for a in range(200)})
        cases = [
            # A copy cut short (head -n 64 of a longer file): no end record.
            ("a cut copy", "".join(long_program.splitlines(True)[:64]), "[終了レコード無し]"),
            ("an odd byte address", record(5, [0x34, 0x12, 0x56, 0x16]) + END,
             "[奇数アドレス 1行目]"),
            ("an odd byte count", record(0, [0x05, 0x28]) + record(2, [0x05, 0x28, 0x06]) + END,
             "[奇数バイト数 2行目]"),
            ("word 0 twice", record(0, [0x05, 0x28]) + record(0, [0x06, 0x28]) + END,
             "[アドレス重複 2行目]"),
            ("word 5 twice", record(10, [0x05, 0x28]) + "\n" + record(10, [0x06, 0x28]) + END,
             "[アドレス重複 3行目]"),
            ("a word of 15 bits", record(0, [0x05, 0x28, 0x00, 0x40]) + END, "[14ビット超 1行目]"),
            ("a segment base inside the program memory",
             ":020000020010EC\n" + record(0, [0x05, 0x28]) + END, {0x80: parity(0x2805)}),
            ("records in any order", record(8, [0x06, 0x28]) + record(0, [0x05, 0x28]) + END,
             {0: parity(0x2805), 4: parity(0x2806)}),
            # Fill tools write 0xFFFF where the program has nothing: those cells stay erased.
            ("erased words of a fill tool",
             record(0, [0x05, 0x28, 0xFF, 0xFF, 0x06, 0x28]) + record(0xFFE, [0xFF, 0xFF]) + END,
             {0: parity(0x2805), 2: parity(0x2806)}),
        ]
        for name, text, outcome in cases:
            with self.subTest(name):
                self.fresh_part()
                r = self.run_cli("write", self.put("case.hex", text))
                if isinstance(outcome, str):
                    self.assertEqual((r.returncode, r.stdout),
                                     (1, "File Err Report\n%s\n" % outcome))
                    self.assert_untouched()
                else:
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertEqual(hex_words(self.part), {**outcome, **config})

    # --- standard input and pipes ---------------------------------------------------------

    def run_with_input(self, data, *args):
        return subprocess.run(self.cli_command(*args), env=self.env, input=data,
                              capture_output=True, text=True, timeout=60)

    def test_standard_input_is_read_once(self):
        blink = read_bytes(os.path.join(EXAMPLES, "blink.hex")).decode()
        program, _ = file_words(os.path.join(EXAMPLES, "blink.hex"))
        words = {a: parity(w) for a, w in program.items() if w != 0xFFFF}
        # The configuration word of the file comes from the same single read as the program.
        with_config = hex_text({0: 0x2805}, config=0x3F7D)
        summed = checksum_line(program)
        cases = [
            (["write", "-"], blink, 0, "File Name (Write Ok)\n[ - ]\n" + summed),
            (["verify", "-"], blink, 0, "File Name (Verify Ok)\n[ - ]\n" + summed),
            (["verify", "/dev/stdin"], blink, 0, "File Name (Verify Ok)\n[ stdin ]\n" + summed),
        ]
        for args, data, status, stdout in cases:
            with self.subTest(args=args):
                r = self.run_with_input(data, *args)
                self.assertEqual((r.returncode, r.stdout), (status, stdout), r.stderr)
        self.assertEqual(hex_words(self.part), {**words, 0x2007: parity(0x3F32) | 3})

        self.fresh_part()
        r = self.run_with_input(with_config, "write", "--config-from-file", "-")
        self.assertEqual((r.returncode, r.stderr), (0, ""), r.stdout)
        self.assertEqual(hex_words(self.part),
                         {0: parity(0x2805), 0x2007: parity(0x3F7D) | 3})

        # A pipe that is cut short, or that brings nothing.
        cut = "".join(blink.splitlines(True)[:5])
        for data, message in ((cut, "[終了レコード無し]"), ("", "[データが有りません 1]")):
            with self.subTest(data=data[:20]):
                self.fresh_part()
                r = self.run_with_input(data, "write", "-")
                self.assertEqual((r.returncode, r.stdout), (1, "File Err Report\n%s\n" % message))
                self.assert_untouched()

    def test_a_fifo_is_opened_once(self):
        fifo = os.path.join(self.dir, "prog.fifo")
        os.mkfifo(fifo)
        blink = read_bytes(os.path.join(EXAMPLES, "blink.hex"))
        p = subprocess.Popen(self.cli_command("write", fifo), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # One writer, once: a second open for reading would wait for a writer that never comes.
        with open(fifo, "wb") as w:
            w.write(blink)
        try:
            out, err = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("corvane-cli waited on the FIFO after its one read")
        summed = checksum_line(file_words(os.path.join(EXAMPLES, "blink.hex"))[0])
        self.assertEqual((p.returncode, out), (0, "File Name (Write Ok)\n[ prog.fifo ]\n" + summed),
                         err)

    def test_a_signal_while_a_fifo_waits_for_its_writer_ends_the_run(self):
        fifo = os.path.join(self.dir, "waits.fifo")
        os.mkfifo(fifo)
        self.fresh_part()
        p = subprocess.Popen(self.cli_command("write", fifo), env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(0.5)  # it waits in the open of the FIFO: nobody writes
        p.send_signal(signal.SIGTERM)
        try:
            out, err = p.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            self.fail("corvane-cli did not end on SIGTERM while waiting for the FIFO")
        self.assertEqual((p.returncode, out), (128 + signal.SIGTERM, ""), err)
        self.assertIn("while reading the program file", err)
        self.assert_untouched()

    def test_files_no_program_can_be_are_refused_at_once(self):
        huge = self.put("huge.hex", "")
        os.truncate(huge, 2 << 30)  # sparse: takes no room
        r = self.run_cli("write", huge)
        self.assertEqual((r.returncode, r.stdout),
                         (1, "File Err Report\n[ファイル過大 2097152 KiB]\n"))
        self.assertIn("2147483648 bytes", r.stderr)
        self.assert_untouched()
        # A stream that never ends is read no further than the bound.
        writer = subprocess.Popen([sys.executable, "-c",
                                   "import sys\ntry:\n while True: sys.stdout.write('\\n' * 65536)\n"
                                   "except (BrokenPipeError, OSError):\n pass\n"],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        r = subprocess.run(self.cli_command("write", "-"), env=self.env, stdin=writer.stdout,
                           capture_output=True, text=True, timeout=60)
        writer.stdout.close()
        writer.kill()
        writer.wait()
        self.assertEqual((r.returncode, r.stdout),
                         (1, "File Err Report\n[ファイル過大 1024 KiB超]\n"))
        self.assert_untouched()
        # Nodes that are no file: refused by their kind, never opened or read.
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(sock.close)
        sock.bind(os.path.join(self.dir, "s.sock"))
        for path, message in (("/dev/zero", "[キャラクタデバイスです]"),
                              (os.path.join(self.dir, "s.sock"), "[ソケットです]")):
            with self.subTest(path):
                r = self.run_cli("write", path)
                self.assertEqual((r.returncode, r.stdout), (1, "File Err Report\n%s\n" % message))
                self.assert_untouched()

    # --- code protection ------------------------------------------------------------------

    def test_code_protection_only_on_request(self):
        protected = self.put("cp.hex", hex_text({0: 0x2805}, config=0x3F02))
        cases = [["write", "--config", "0x0032", protected],
                 ["write", "--config", "0x3F22", protected],
                 ["write", "--config-from-file", protected]]
        for args in cases:
            with self.subTest(args=args):
                self.fresh_part()
                r = self.run_cli(*args)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("code protection", r.stderr)
                self.assertIn("permanent", r.stderr)
                self.assertIn("--code-protect", r.stderr)
                self.assert_untouched()
        self.fresh_part()
        r = self.run_cli("write", "--config-from-file", "--code-protect", protected)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = self.run_cli("read-config")
        self.assertEqual(r.returncode, 0)
        # The editor's view keeps the fixed bits; raw shows what the part holds.
        self.assertTrue(r.stdout.endswith(" raw=0x3F02 code-protect=on\n"), r.stdout)

    # --- the pre-write check --------------------------------------------------------------

    def test_pre_write_check_refuses_a_part_that_cannot_take_the_file(self):
        adc_bars = os.path.join(EXAMPLES, "adc_bars.hex")
        blink = os.path.join(EXAMPLES, "blink.hex")
        self.assertEqual(self.run_cli("write", "--config-from-file", adc_bars).returncode, 0)
        before = read_bytes(self.part)
        shutil.copyfile(self.part, os.path.join(self.dir, "copy.hex"))

        r = self.run_cli("write", blink)
        self.assertEqual(r.returncode, 1)
        self.assertIn("no pulse was given", r.stderr)
        self.assertEqual(read_bytes(self.part), before)  # not one cell changed
        # The report is the one the write itself gives when it meets that word.
        plain = self.run_cli("write", "--no-precheck", blink,
                             sim=os.path.join(self.dir, "copy.hex"))
        self.assertEqual(plain.returncode, 1)
        self.assertTrue(plain.stdout.startswith("Write Err Report\n[0007h]-["), plain.stdout)
        self.assertEqual(r.stdout, plain.stdout)
        self.assertNotEqual(read_bytes(os.path.join(self.dir, "copy.hex")), before)

    def test_pre_write_check_refuses_a_configuration_word_the_part_cannot_take(self):
        # The part's configuration word has the watchdog bit (2) cleared; the default needs it 0
        # too, but 0x3F36 needs it 1.
        self.put("part.hex", hex_text({}, config=parity(0x3F32) | 3))
        program = self.put("p.hex", hex_text({0: 0x2805}))
        r = self.run_cli("write", "--config", "0x3F36", program)
        self.assertEqual((r.returncode, r.stdout),
                         (1, "Write Err Report\n[Config  %04Xh - %04Xh]\n"
                          % (parity(0x3F36), (parity(0x3F32) | 3) & (parity(0x3F36) | 3))))
        self.assertNotIn(0, hex_words(self.part))
        # A word the part can take: programmed over the same part.
        r = self.run_cli("write", program)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def test_pre_write_check_wants_erased_cells_where_the_file_leaves_words_empty(self):
        # 0x0000 at word 0x100; the file leaves 0x100 empty. Each case: the file's words, the
        # refusal's report and why (stderr); and what --no-precheck then does.
        cases = [
            ("gap", {0: 0x2805, 0x200: 0x1234}, "[0100h]-[FFFFh - 0000h]",
             "a gap between the file's words", 1, "Verify Err Report"),
            ("above the last word", {0: 0x2805, 1: 0x1234}, "[0100h]-[FFFFh - 0000h]",
             "above the file's last word", 0, "File Name (Write Ok)"),
        ]
        for name, words, report, why, unchecked, heading in cases:
            with self.subTest(name):
                part = self.put("part.hex", hex_text({0x100: 0x0000}))
                before = read_bytes(part)
                program = self.put("p.hex", hex_text(words))
                r = self.run_cli("write", program)
                self.assertEqual((r.returncode, r.stdout), (1, "Write Err Report\n%s\n" % report))
                self.assertIn(why, r.stderr)
                self.assertIn("no pulse was given", r.stderr)
                self.assertIn("as listed: word 0100: the file's none, the part's 0000", r.stderr)
                self.assertIn("--no-precheck programs the part anyway", r.stderr)
                self.assertEqual(read_bytes(part), before)
                r = self.run_cli("write", "--no-precheck", program)
                self.assertEqual(r.returncode, unchecked, r.stdout)
                self.assertTrue(r.stdout.startswith(heading + "\n"), r.stdout)
                self.assertEqual(hex_words(part)[0x100], 0x0000)  # the old word stays

    # --- the simulated part's file --------------------------------------------------------

    def test_the_simulated_part_never_writes_over_the_program_or_the_read_file(self):
        program = self.put("prog.hex", read_bytes(os.path.join(EXAMPLES, "blink.hex")))
        before = read_bytes(program)
        os.symlink(program, os.path.join(self.dir, "link.hex"))
        os.link(program, os.path.join(self.dir, "hard.hex"))
        os.mkdir(os.path.join(self.dir, "sub"))
        spellings = [program, os.path.join(self.dir, "link.hex"),
                     os.path.join(self.dir, "hard.hex"), os.path.join(self.dir, "sub", "..",
                                                                      "prog.hex")]
        for sim in spellings:
            for args in (["write", program], ["verify", program], ["read", "--force", program]):
                with self.subTest(sim=sim, command=args[0]):
                    r = self.run_cli(*args, sim=sim)
                    self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                    self.assertIn("simulated part's own file", r.stderr)
                    self.assertEqual(read_bytes(program), before)
        # A part file that does not exist yet, named as the file read into.
        fresh = os.path.join(self.dir, "new.hex")
        r = self.run_cli("read", os.path.join(self.dir, "sub", "..", "new.hex"), sim=fresh)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertFalse(os.path.exists(fresh))
        # Through CORVLINK_PORT as well.
        env = dict(self.env, CORVLINK_PORT="sim:%s,pulses=2" % program)
        r = subprocess.run([CLI, "--timing", "0", "write", program], env=env,
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertEqual(read_bytes(program), before)

    # --- files that cannot be read --------------------------------------------------------

    def test_files_that_cannot_be_read_say_why(self):
        os.mkdir(os.path.join(self.dir, "folder.hex"))
        cases = [("folder.hex", "File Err Report\n[ディレクトリです]\n",
                  "a directory, not a file to load"),
                 ("missing.hex", "Err Report\n[ファイルが有りません]\n", "No such file or directory")]
        if os.geteuid() != 0:  # root reads a file whatever its mode bits say
            os.chmod(self.put("locked.hex", ":00000001FF\n"), 0)
            cases.append(("locked.hex", "Err Report\n[ファイルが有りません]\n", "Permission denied"))
        for name, stdout, reason in cases:
            with self.subTest(name):
                path = os.path.join(self.dir, name)
                r = self.run_cli("write", path)
                self.assertEqual((r.returncode, r.stdout), (1, stdout))
                self.assertIn("corvane-cli: %s: %s\n" % (path, reason), r.stderr)
                self.assert_untouched()

    def test_a_record_ends_at_its_checksum(self):
        """blink.hex with its last data record's byte count cut from 0C to 06: the shortened
        record ends at a valid checksum, and what follows it on the line is refused, with the line
        in the detail; the part is not touched. A DOS end-of-file mark after the end record loads."""
        with open(os.path.join(EXAMPLES, "blink.hex"), encoding="ascii") as f:
            blink = f.read()
        self.assertEqual(blink.count(":0C0030"), 1)
        cut = blink.replace(":0C0030", ":060030")
        r = self.run_cli("write", self.put("cut.hex", cut))
        self.assertEqual((r.returncode, r.stdout), (1, "File Err Report\n[ファイル異常 10]\n"))
        self.assertRegex(r.stderr, r"corvane-cli: 5行目: チェックサムの後の \d+ 桁目に")
        self.assert_untouched()
        r = self.run_cli("write", self.put("eof.hex", blink + "\x1a"))
        self.assertEqual((r.returncode, r.stdout),
                         (0, "File Name (Write Ok)\n[ eof.hex ]\n" +
                          checksum_line(hex_words(os.path.join(EXAMPLES, "blink.hex")))),
                         r.stderr)

    # --- quiet runs -----------------------------------------------------------------------

    def test_quiet_failures_go_to_stderr(self):
        r = self.run_cli("-q", "write", self.put("bad.hex", "hello\n"))
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        # The report lines, then the detail that names the line and the cause.
        self.assertEqual(r.stderr, "File Err Report\n[':'が有りません！]\n"
                         "corvane-cli: 1行目: レコードが ':' で始まっていません\n")
        r = self.run_cli("-q", "write", os.path.join(EXAMPLES, "blink.hex"))
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        r = self.run_cli("-q", "blank-check")
        self.assertEqual((r.returncode, r.stdout), (1, ""))
        self.assertTrue(r.stderr.startswith("Err [0000 h] - ["), r.stderr)


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    HexFilesTest.cli = CLI
    unittest.main(argv=sys.argv[:1], verbosity=2)
