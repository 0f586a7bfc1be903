#!/usr/bin/env python3
"""Faults tried end to end with corvane-cli on simulated parts: an empty adapter, hard-to-program
parts, a part that holds another program, interrupted runs, bad input files, bad part files and a
second program on the same part.

usage: faults_test.py CORVANE_CLI EXAMPLES_DIR
"""
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import END, SimPartCase, checksum_line, hex_text, hex_words, parity, record  # noqa: E402,E501

CLI = None
EXAMPLES = None


def can_mount():
    return os.geteuid() == 0 and shutil.which("mount") is not None


class FaultTest(SimPartCase):
    prefix = "corvane_faults_"
    text = False  # the outputs are read as bytes: out() decodes them

    def out(self, r):
        return r.stdout.decode("utf-8", "surrogateescape")

    def example(self, name="blink.hex"):
        return os.path.join(EXAMPLES, name)

    def blink_checksum(self):
        """The checksum line of a part written with blink and the default word."""
        return checksum_line(hex_words(self.example()))

    def mount_tmpfs(self, size):
        if not can_mount():
            self.skipTest("mounting a tmpfs needs root")
        where = tempfile.mkdtemp(prefix="mnt_", dir=self.dir)
        r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", where],
                           capture_output=True, text=True)
        if r.returncode != 0:
            self.skipTest("mount not permitted here: " + r.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", where], capture_output=True)
        return where

    def assert_switched_off(self):
        lines = self.trace_lines()
        self.assertTrue(lines, "no port access traced")
        self.assertEqual(lines[-1], "W 0378 34")

    # --- no part in the adapter -----------------------------------------------------------

    def test_a_line_stuck_at_one_never_reads_as_a_part(self):
        # input=1: every bit the adapter returns is 0, so every word reads 0x0000.
        sim = self.part + ",input=1"
        cases = [
            (["write", self.example()], "Write Err Report\n[0000h]-[A016h - 0000h]\n"),
            (["blank-check"], "Err [0000 h] - [0000 h]\n"),
            (["read-config"], "Read Err Report\n[Config  0000h: 応答なし]\n"),
            (["read", os.path.join(self.dir, "read.hex")],
             "Read Err Report\n[Config  0000h: 応答なし]\n"),
        ]
        for args, stdout in cases:
            with self.subTest(args[0]):
                os.path.exists(self.trace) and os.remove(self.trace)
                r = self.run_cli(*args, sim=sim)
                self.assertEqual((r.returncode, self.out(r)), (1, stdout))
                self.assert_switched_off()
        self.assertFalse(os.path.exists(os.path.join(self.dir, "read.hex")))  # no file of zeros

    def test_a_line_stuck_at_zero_fails_a_write(self):
        r = self.run_cli("write", self.example(), sim=self.part + ",input=0")
        self.assertEqual((r.returncode, self.out(r)), (1, "Write Err Report\n[0000h]-[A016h - FFFFh]\n"))
        self.assert_switched_off()

    def test_a_line_stuck_at_zero_reads_as_an_erased_part(self):
        # input=0: every word reads 0xFFFF, which is exactly what an erased part gives; by the
        # values alone the two cannot be told apart, and refusing them would refuse every erased
        # part. Pinned here so that a line test in the library (the adapter echoes the data line
        # while the part is off) replaces this expectation on purpose, not by accident.
        erased = os.path.join(self.dir, "erased.hex")
        for args in (["blank-check"], ["read-config"]):
            with self.subTest(args[0]):
                stuck = self.run_cli(*args, sim=self.part + ",input=0")
                real = self.run_cli(*args, sim=erased)
                self.assertEqual((stuck.returncode, stuck.stdout), (real.returncode, real.stdout))

    # --- parts that are hard to program, or already programmed ----------------------------

    def test_a_part_that_needs_five_pulses_a_word_is_written_and_verified(self):
        r = self.run_cli("write", self.example(), sim=self.part + ",pulses=5")
        self.assertEqual((r.returncode, self.out(r)),
                         (0, "File Name (Write Ok)\n[ blink.hex ]\n" + self.blink_checksum()))
        part = hex_words(self.part)
        for a, w in hex_words(self.example()).items():
            if a < self.words:
                self.assertEqual(part[a], parity(w), hex(a))

    def test_a_part_that_needs_26_pulses_fails_after_25_tries(self):
        r = self.run_cli("write", self.example(), sim=self.part + ",pulses=26")
        self.assertEqual((r.returncode, self.out(r)), (1, "Write Err Report\n[0000h]-[A016h - FFFFh]\n"))
        # 25 tries of the first word, nothing else: no cell took a bit, nothing was saved.
        self.assertFalse(os.path.exists(self.part) and hex_words(self.part))
        self.assert_switched_off()

    def test_a_part_holding_another_program_stops_at_the_first_differing_word(self):
        old = {0: parity(0x1234), 1: parity(0x0000), 2: parity(0x2000), 3: parity(0x1111)}
        self.put("part.hex", hex_text(old, config=parity(0x3F32) | 3))
        new = self.put("new.hex", hex_text({0: 0x1234, 1: 0x0000, 2: 0x2FFF, 3: 0x0000}))
        # Without the pre-write check: the write itself meets the word it cannot program.
        r = self.run_cli("write", "--no-precheck", new, "--config", "0x3FFF")
        read = old[2] & parity(0x2FFF)  # EPROM pulses only clear bits
        self.assertEqual((r.returncode, self.out(r)),
                         (1, "Write Err Report\n[0002h]-[%04Xh - %04Xh]\n" % (parity(0x2FFF), read)))
        part = hex_words(self.part)
        self.assertEqual(part[2], read)
        self.assertEqual(part[3], old[3])  # nothing after the failing word was programmed
        self.assertEqual(part[0x2007], parity(0x3F32) | 3)  # nor the configuration word
        self.assert_switched_off()

    # --- interrupted runs -----------------------------------------------------------------

    def test_an_interrupted_write_switches_the_part_off_and_leaves_its_file_whole(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(sig.name):
                self.fresh_part()
                p = subprocess.Popen(self.cli_command("write", self.example()), env=self.env,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                # The part's file appears when the part is first switched off with new words in
                # it: the power cycle, whose second keeps the run going while the signal arrives.
                # (The first idle byte comes before the pre-write check, which gives no pulse: a
                # signal there, as a loaded machine may deliver it, would leave no file.)
                deadline = time.monotonic() + 60
                while not os.path.exists(self.part) and time.monotonic() < deadline:
                    time.sleep(0.01)
                p.send_signal(sig)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, 128 + sig)
                self.assert_switched_off()
                hex_words(self.part)  # whole: every checksum right, the end record present

    # --- input files ----------------------------------------------------------------------

    def test_bad_input_files_make_no_device_call(self):
        os.mkdir(os.path.join(self.dir, "a-directory.hex"))
        cases = [
            ("a directory", os.path.join(self.dir, "a-directory.hex"),
             "File Err Report\n[ディレクトリです]\n"),
            ("10 MB of random bytes", self.put("random.hex", os.urandom(10 * 1024 * 1024)),
             "File Err Report\n[ファイル過大 10240 KiB]\n"),
            ("a device that never ends", "/dev/zero", "File Err Report\n[キャラクタデバイスです]\n"),
            ("a missing file", os.path.join(self.dir, "missing.hex"),
             "Err Report\n[ファイルが有りません]\n"),
            ("a path too long for the system", "/" + "/".join(["d" * 250] * 17) + "/f.hex",
             "Err Report\n[ファイルが有りません]\n"),
        ]
        if os.geteuid() != 0:  # root reads a file whatever its mode bits say
            unreadable = self.put("unreadable.hex", open(self.example(), "rb").read())
            os.chmod(unreadable, 0)
            cases.append(("no read permission", unreadable,
                          "Err Report\n[ファイルが有りません]\n"))
        for name, path, stdout in cases:
            with self.subTest(name):
                os.path.exists(self.trace) and os.remove(self.trace)
                r = self.run_cli("write", path)
                self.assertEqual(r.returncode, 1)
                if stdout is not None:
                    self.assertEqual(self.out(r), stdout)
                else:
                    self.assertTrue(self.out(r).startswith("File Err Report\n["), self.out(r))
                self.assertEqual(self.trace_lines(), [])
                self.assertFalse(os.path.exists(self.part))

    def test_an_empty_file_is_refused_and_the_end_record_alone_programs_the_configuration_word(self):
        # No records at all is no program: refused before any device call.
        for name, data in (("empty.hex", b""), ("blank-lines.hex", b"\n\r\n\n")):
            with self.subTest(name):
                r = self.run_cli("write", self.put(name, data))
                self.assertEqual((r.returncode, self.out(r)),
                                 (1, "File Err Report\n[データが有りません 1]\n"))
                self.assertEqual(self.trace_lines(), [])
                self.assertFalse(os.path.exists(self.part))
        # The end record alone: nothing to program but the configuration word.
        r = self.run_cli("write", self.put("end.hex", b":00000001FF\n"))
        self.assertEqual((r.returncode, self.out(r)),
                         (0, "File Name (Write Ok)\n[ end.hex ]\n" + checksum_line({})))
        self.assertEqual(hex_words(self.part), {0x2007: parity(0x3F32) | 3})

    def test_odd_paths_are_written_and_named(self):
        deep = self.dir
        while len(deep) + 101 <= 3850:  # the last name stays under the 255-byte limit
            deep = os.path.join(deep, "p" * 100)
        os.makedirs(deep)
        long_path = os.path.join(deep, "x" * (4000 - len(deep) - 1))
        non_utf8 = os.path.join(self.dir.encode(), b"caf\xe9-\xff.hex")
        for name, path in (("non-UTF-8 bytes", non_utf8), ("4000 bytes", long_path)):
            with self.subTest(name):
                shutil.copyfile(self.example(), path)
                os.path.exists(self.part) and os.remove(self.part)
                r = subprocess.run([os.fsencode(a) for a in self.cli_command("write", path)],
                                   env=self.env, capture_output=True, timeout=120)
                base = os.path.basename(os.fsencode(path))
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertEqual(r.stdout, b"File Name (Write Ok)\n[ " + base[:35] + b" ]\n" +
                                 self.blink_checksum().encode())
        # The part's own file at a 4000-byte path works as well.
        r = self.run_cli("write", self.example(), sim=long_path + ".part")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(hex_words(long_path + ".part"))

    # --- the part's file ------------------------------------------------------------------

    def test_a_corrupt_part_file_is_refused_and_kept(self):
        bad = ":10000000FFFF\r\n" + END
        self.put("part.hex", bad)
        r = self.run_cli("write", self.example())
        self.assertEqual((r.returncode, self.out(r)), (2, "Port Err Report\n[シミュレータファイル異常]\n"))
        self.assertIn(b"part.hex is not valid Intel HEX: line 1", r.stderr)
        self.assertEqual(open(self.part, newline="").read(), bad)

    def test_a_part_file_on_a_read_only_file_system_is_refused_and_kept(self):
        # Root writes through mode bits, so the file system itself is made read-only.
        where = self.mount_tmpfs("64k")
        part = os.path.join(where, "part.hex")
        shutil.copyfile(self.example(), part)
        subprocess.run(["mount", "-o", "remount,ro", where], check=True)
        r = self.run_cli("write", self.example("adc_bars.hex"), sim=part)
        self.assertEqual((r.returncode, self.out(r)), (2, "Port Err Report\n[シミュレータファイル異常]\n"))
        self.assertIn(b"Read-only file system", r.stderr)
        self.assertEqual(open(part, "rb").read(), open(self.example(), "rb").read())

    def test_a_part_file_on_a_full_disk_tells_so_and_keeps_the_old_file(self):
        where = self.mount_tmpfs("16k")
        part = os.path.join(where, "part.hex")
        old = record(0, [0, 0], kind=4) + END
        with open(part, "w", newline="") as f:
            f.write(old)
        with open(os.path.join(where, "fill"), "wb") as f:
            try:
                f.write(b"\0" * 65536)
            except OSError:
                pass
        r = self.run_cli("write", self.example(), sim=part)
        # Not a verify error of a part that lost its program: the save failed, and so it says.
        self.assertEqual((r.returncode, self.out(r)), (2, "Port Err Report\n[シミュレータファイル異常]\n"))
        self.assertIn(b"No space left on device", r.stderr)
        self.assertEqual(open(part, newline="").read(), old)
        self.assertEqual([n for n in os.listdir(where) if n.startswith(".")], [])

    # --- two programs on one part ---------------------------------------------------------

    def test_a_second_program_on_the_same_part_is_refused_until_the_first_ends(self):
        first_trace = os.path.join(self.dir, "first-trace")
        env = dict(self.env, CORVLINK_TRACE=first_trace)
        first = subprocess.Popen(self.cli_command("write", self.example()), env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(first_trace) and os.path.getsize(first_trace) > 0:
                break
            time.sleep(0.01)
        first.send_signal(signal.SIGSTOP)  # holds the part, frozen, for as long as we need
        try:
            self.assertIsNone(first.poll(), "the first run ended before the second began")
            second = self.run_cli("blank-check")
            self.assertEqual((second.returncode, self.out(second)),
                             (2, "Port Err Report\n[ポート使用中]\n"))
            stderr = second.stderr.decode()
            self.assertIn("another program (process %d) is using the simulated part %s (lock %s.lock)"
                          % (first.pid, self.part, self.part), stderr)
            self.assertEqual(self.trace_lines(), [])  # the second made no port access
        finally:
            first.send_signal(signal.SIGCONT)
        out, _ = first.communicate(timeout=60)
        self.assertEqual((first.returncode, out.decode()),
                         (0, "File Name (Write Ok)\n[ blink.hex ]\n" + self.blink_checksum()))
        later = self.run_cli("verify", self.example())
        self.assertEqual((later.returncode, self.out(later)),
                         (0, "File Name (Verify Ok)\n[ blink.hex ]\n" + self.blink_checksum()))
        self.assertFalse(os.path.exists(self.part + ".lock"))


    # --- files the programs write -----------------------------------------------------------

    def test_read_writes_through_a_temporary_of_its_own(self):
        victim = self.put("victim.txt", "precious")
        shared = os.path.join(self.dir, "shared")
        os.mkdir(shared)
        out = os.path.join(shared, "back.hex")
        cases = [
            ("a link planted at OUT.tmp", lambda: os.symlink(victim, out + ".tmp")),
            ("a draft at OUT.tmp", lambda: open(out + ".tmp", "w").write("draft")),
        ]
        for name, plant in cases:
            with self.subTest(name):
                for leftover in (out, out + ".tmp"):
                    if os.path.lexists(leftover):
                        os.remove(leftover)
                plant()
                before = sorted(os.listdir(shared))
                r = self.run_cli("read", out)
                back = hex_words(out)
                self.assertEqual((r.returncode, self.out(r)),
                                 (0, "File Name (Read Ok)\n[ back.hex ]\n" +
                                  checksum_line(back, back.get(0x2007, 0x3FFF))))
                self.assertEqual(sorted(os.listdir(shared)), sorted(before + ["back.hex"]))
                self.assertTrue(hex_words(out))
        self.assertEqual(open(victim).read(), "precious")
        self.assertEqual(open(out + ".tmp").read(), "draft")

    def test_read_into_the_name_a_part_file_used_to_save_through_keeps_the_part(self):
        # The part's file named X.tmp, the output X: the read's temporary is never the part's file.
        part = os.path.join(self.dir, "X.tmp")
        w = self.run_cli("write", self.example(), sim=part)
        self.assertEqual(w.returncode, 0, w.stderr)
        r = self.run_cli("read", os.path.join(self.dir, "X"), sim=part)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.isfile(part))
        for program in (self.example(), os.path.join(self.dir, "X")):
            v = self.run_cli("verify", program, sim=part)
            self.assertEqual(v.returncode, 0, v.stdout)

    def test_read_refuses_to_replace_what_is_no_plain_writable_file_or_is_the_part(self):
        self.run_cli("write", self.example())
        fifo = os.path.join(self.dir, "pipe.hex")
        os.mkfifo(fifo)
        read_only = self.put("kept.hex", "old")
        os.chmod(read_only, 0o444)
        link_to_part = os.path.join(self.dir, "link-to-part.hex")
        os.symlink(self.part, link_to_part)
        hard_link = os.path.join(self.dir, "hard-link.hex")
        os.link(self.part, hard_link)
        part_text = open(self.part, "rb").read()
        cases = [
            ("a device", "/dev/null", 1, b"/dev/null is a device, not a regular file"),
            ("a FIFO", fifo, 1, b"is a named pipe, not a regular file"),
            ("a read-only file", read_only, 1, b"is read-only"),
            ("a link to the part's file", link_to_part, 2, b"the simulated part's own file"),
            ("a hard link to the part's file", hard_link, 2, b"the simulated part's own file"),
            ("the part's file spelled another way", os.path.join(self.dir, ".", "part.hex"), 2,
             b"the simulated part's own file"),
            ("the part's lock file", self.part + ".lock", 2, b"is the lock file of the simulated part"),
            ("the part's lock file by another spelling", os.path.join(self.dir, ".", "part.hex.lock"),
             2, b"is the lock file of the simulated part"),
        ]
        for name, out, status, why in cases:
            with self.subTest(name):
                if os.path.exists(self.trace):
                    os.remove(self.trace)
                r = self.run_cli("read", "--force", out)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(why, r.stderr)
                self.assertEqual(self.trace_lines(), [])  # refused before any device call
        self.assertTrue(os.path.exists("/dev/null") and not os.path.isfile("/dev/null"))
        self.assertEqual(open(read_only).read(), "old")
        self.assertEqual(os.stat(read_only).st_mode & 0o777, 0o444)
        self.assertEqual(open(self.part, "rb").read(), part_text)

    def test_a_part_file_keeps_its_mode_and_a_read_only_one_is_refused(self):
        for mode, status in ((0o600, 0), (0o640, 0), (0o444, 2)):
            with self.subTest(oct(mode)):
                self.fresh_part()
                self.put("part.hex", END)
                os.chmod(self.part, mode)
                r = self.run_cli("write", self.example())
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertEqual(os.stat(self.part).st_mode & 0o777, mode)
                if status:
                    self.assertIn(b"is read-only", r.stderr)
                    self.assertEqual(open(self.part, newline="").read(), END)
                else:
                    self.assertTrue(hex_words(self.part))
                os.chmod(self.part, 0o600)

    def test_a_save_killed_before_its_rename_leaves_nothing_after_the_next_run(self):
        self.run_cli("write", self.example())
        kept = open(self.part, "rb").read()
        leftovers = [".part.hex.tmp-0123456789abcdef", ".part.hex.tmp-4711-0"]
        for name in leftovers:
            self.put(name, ":10000000")  # cut short where the kill fell
        strangers = [".part.hex.tmp", ".other.hex.tmp-0123456789abcdef", "part.hex.tmp-1"]
        for name in strangers:
            self.put(name, "not the part's")
        r = self.run_cli("blank-check")
        self.assertEqual(r.returncode, 1, r.stderr)  # the part holds blink.hex
        names = os.listdir(self.dir)
        for name in leftovers:
            self.assertNotIn(name, names)
        for name in strangers:
            self.assertIn(name, names)
        self.assertEqual(open(self.part, "rb").read(), kept)

    def test_output_that_does_not_arrive_is_an_error(self):
        self.run_cli("write", self.example())
        for args in (["read-config"], ["blank-check"], ["verify", self.example()],
                     ["write", self.example()], ["--help"]):
            with self.subTest(args[0]):
                with open("/dev/full", "wb") as full:
                    r = subprocess.run(self.cli_command(*args), env=self.env, stdout=full,
                                       stderr=subprocess.PIPE, timeout=120)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(b"cannot write the output to stdout: No space left on device",
                              r.stderr)

    def run_file_limited(self, args, env, limit):
        """corvane-cli with every file it writes limited to `limit` bytes: a write beyond fails
        (EFBIG, SIGXFSZ ignored) as on a full disk."""
        def limit_files():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE,
                               (limit, resource.getrlimit(resource.RLIMIT_FSIZE)[1]))
        return subprocess.run(self.cli_command(*args), env=env, capture_output=True, timeout=120,
                              preexec_fn=limit_files, restore_signals=False)

    def test_a_trace_that_cannot_be_written_is_an_error_and_the_part_is_still_written(self):
        # The text trace holds as much as a file may already, so nothing more goes in; the
        # waveform, begun anew, outgrows it at once. The part's file and read's output stay
        # below it.
        limit = 512
        text = os.path.join(self.dir, "full.txt")
        vcd = os.path.join(self.dir, "full.vcd")
        commands = [["write", self.example()], ["verify", self.example()], ["blank-check"],
                    ["read-config"], ["read", "--force", os.path.join(self.dir, "back.hex")],
                    ["line-test", "--step-ms", "0"]]
        for trace in (text, vcd):
            self.fresh_part()
            for args in commands:
                with self.subTest(trace=trace, command=args[0]):
                    with open(text, "w") as f:
                        f.write(("#" * 63 + "\n") * (limit // 64))
                    env = dict(self.env, CORVLINK_TRACE=trace)
                    r = self.run_file_limited(args, env, limit)
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn(b"cannot write the trace file " + trace.encode() +
                                  b" named by CORVLINK_TRACE: File too large", r.stderr)
            v = self.run_cli("verify", self.example())  # the write took, trace or no trace
            self.assertEqual((v.returncode, self.out(v)),
                             (0, "File Name (Verify Ok)\n[ blink.hex ]\n" + self.blink_checksum()))
        # A device is no trace file: refused before the part is touched.
        self.fresh_part()
        r = subprocess.run(self.cli_command("write", self.example()),
                           env=dict(self.env, CORVLINK_TRACE="/dev/full"), capture_output=True,
                           timeout=120)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn(b"the trace file /dev/full named by CORVLINK_TRACE is a character device",
                      r.stderr)
        self.assertFalse(os.path.exists(self.part))

    def test_two_spellings_of_one_part_are_one_part(self):
        link = os.path.join(self.dir, "link.hex")
        os.symlink(self.part, link)
        first_trace = os.path.join(self.dir, "first-trace")
        env = dict(self.env, CORVLINK_TRACE=first_trace)
        first = subprocess.Popen(self.cli_command("write", self.example(), sim=link), env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(first_trace) and os.path.getsize(first_trace) > 0:
                break
            time.sleep(0.01)
        first.send_signal(signal.SIGSTOP)
        try:
            self.assertIsNone(first.poll(), "the first run ended before the second began")
            for other in (self.part, os.path.join(self.dir, ".", "part.hex")):
                second = self.run_cli("write", self.example("adc_bars.hex"), sim=other)
                self.assertEqual((second.returncode, self.out(second)),
                                 (2, "Port Err Report\n[ポート使用中]\n"))
        finally:
            first.send_signal(signal.SIGCONT)
        out, _ = first.communicate(timeout=60)
        self.assertEqual(first.returncode, 0)
        later = self.run_cli("verify", self.example())
        self.assertEqual(later.returncode, 0, later.stderr)

if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    FaultTest.cli = CLI
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
