#!/usr/bin/env python3
"""corvane-cli end to end on simulated parts: texts on stdout, exit statuses, signals.

usage: cli_test.py CORVANE_CLI EXAMPLES_DIR
"""
import os
import re
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import SimPartCase, checksum_line, hex_text, hex_words, parity  # noqa: E402

CLI = None
EXAMPLES = None


class CliTest(SimPartCase):
    prefix = "corvane_cli_"

    def full_program(self):
        """A program of every program word, none of them erased."""
        return self.put("program.hex", hex_text({a: (a * 7) & 0x3FFF for a in range(self.words)}))

    def programmed_words(self, path):
        """How many words of a program file the write pulses: those of the program memory that are not
        0xFFFF, and the configuration word."""
        return sum(1 for a, w in hex_words(path).items() if a < self.words and w != 0xFFFF) + 1

    def example(self, name="blink.hex"):
        return os.path.join(EXAMPLES, name)

    def ok(self, heading, path, config=0x3F32):
        """A run's stdout when it ended Ok: heading, file name, and the checksum of the part as
        `path`'s words with `config` leave it."""
        return "File Name (%s Ok)\n[ %s ]\n" % (heading, os.path.basename(path)) + \
            checksum_line(hex_words(path), config)

    def test_a_write_whose_pulses_stretched_warns_and_keeps_its_exit_status(self):
        # stretch=US: the simulated part's own account of each pulse, whatever the machine does.
        for options, args, status, warned in (
                (",stretch=4100", [], 0, True),
                (",stretch=4100", ["--pulse-warn-us", "5000"], 0, False),
                (",stretch=900", [], 0, False),
                (",stretch=4100,input=0", [], 1, True)):  # the words never take: Write Err
            with self.subTest(options=options, args=args):
                self.fresh_part()
                r = self.run_cli("write", *args, self.example(), sim=self.part + options)
                self.assertEqual(r.returncode, status, r.stderr)
                if status == 0:
                    self.assertEqual(r.stdout, self.ok("Write", self.example()))
                warning = ("corvane-cli: warning: programming pulses stretched: the longest "
                           "lasted 4.1 ms, more than the %s us allowed for the 100 us pulse"
                           % (args[1] if args else "1000"))
                if not warned:
                    self.assertEqual(r.stderr, "")
                    continue
                self.assertIn(warning, r.stderr)
                self.assertIn("quiet machine", r.stderr)
                self.assertIn("USB FTDI cable, which clocks its pulses itself", r.stderr)
                self.assertIn("corvane-cli: the warning leaves the exit status the write's own: "
                              "%d%s\n" % (status, " (the part was written and verified)"
                                          if status == 0 else ""), r.stderr)

    def test_power_off_ms_and_pulse_warn_us_take_their_range_only(self):
        for option, value in (("--power-off-ms", "99"), ("--power-off-ms", "60001"),
                              ("--power-off-ms", "x"), ("--pulse-warn-us", "99"),
                              ("--pulse-warn-us", "1000001")):
            with self.subTest(option=option, value=value):
                r = self.run_cli("write", option, value, self.example())
                self.assertEqual(r.returncode, 2)
                self.assertIn(option, r.stderr)
                self.assertFalse(os.path.exists(self.part))  # nothing reached the part
        r = self.run_cli("-v", "write", "--power-off-ms", "100", self.example())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("corvane-cli: power cycle: the part held off 100 ms before its verify\n",
                      r.stderr)
        r = self.run_cli("-v", "write", self.example())
        self.assertIn("corvane-cli: power cycle: the part held off 1000 ms before its verify\n",
                      r.stderr)

    def test_write_then_blank_check_read_config_read_and_verify(self):
        r = self.run_cli("write", self.example())
        self.assertEqual((r.returncode, r.stdout), (0, self.ok("Write", self.example())))
        self.assertEqual(r.stderr, "")  # no progress bar on a pipe
        source = hex_words(self.example())
        part = hex_words(self.part)
        for address, word in source.items():
            if address < self.words:
                self.assertEqual(part[address], parity(word), hex(address))

        r = self.run_cli("read-config")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout, "Config Reg = [ FCC8 h ]\n"
                         "config=0x3F32 encoded=0xFCC8 osc=HS pwrt=on wdt=off boden=off parity=off "
                         "raw=0x3F32 code-protect=off\n")

        r = self.run_cli("blank-check")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "Err [0000 h] - [%04X h]\n" % parity(source[0]))

        back = os.path.join(self.dir, "back.hex")
        r = self.run_cli("read", back)
        # The part's checksum: blink's words and the default word it was written with.
        self.assertEqual((r.returncode, r.stdout),
                         (0, "File Name (Read Ok)\n[ back.hex ]\n" + checksum_line(source)))
        words = hex_words(back)
        self.assertEqual({a: w for a, w in words.items() if a < self.words},
                         {a: w for a, w in source.items() if a < self.words})
        self.assertEqual(words[0x2007], 0x3F32)

        r = self.run_cli("verify", back)
        self.assertEqual((r.returncode, r.stdout), (0, self.ok("Verify", back)))

        # read never overwrites without --force
        r = self.run_cli("read", back)
        self.assertEqual(r.returncode, 1)
        self.assertIn("[ファイルが有ります]", r.stdout)
        self.assertEqual(self.run_cli("read", "--force", back).returncode, 0)

    def test_a_fresh_part_is_blank(self):
        r = self.run_cli("blank-check")
        self.assertEqual((r.returncode, r.stdout), (0, "ブランクチェック Ｏｋ\n"))

    def test_configuration_options_apply_as_the_editor_clicks_would(self):
        r = self.run_cli("write", "--osc", "RC", "--wdt", "on", "--pwrt", "off", self.example())
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # 0x3F32 with RC (bits 1..0 = 3), watchdog (bit 2) and power-up timer off (bit 3 set)
        self.assertEqual(hex_words(self.part)[0x2007] | 3, parity(0x3F3F) | 3)
        r = self.run_cli("read-config")
        self.assertIn("osc=RC pwrt=off wdt=on boden=off parity=off", r.stdout)

    def test_rs_mode_without_config_bits_leaves_the_configuration_word(self):
        r = self.run_cli("write", "--rs-mode", self.example())
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertNotIn(0x2007, hex_words(self.part))
        r = self.run_cli("write", "--rs-mode", "--config-bits", "--config", "0x3F3D",
                         self.example(), sim=os.path.join(self.dir, "other.hex"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertEqual(hex_words(os.path.join(self.dir, "other.hex"))[0x2007] | 3,
                         parity(0x3F3D) | 3)

    def test_failures_exit_1_with_their_texts(self):
        r = self.run_cli("write", os.path.join(self.dir, "missing.hex"))
        self.assertEqual((r.returncode, r.stdout), (1, "Err Report\n[ファイルが有りません]\n"))
        bad = self.put("bad.hex", "020000000528D1\r\n")
        r = self.run_cli("write", bad)
        self.assertEqual((r.returncode, r.stdout), (1, "File Err Report\n[':'が有りません！]\n"))
        self.assertFalse(os.path.exists(self.trace))  # no device call at all
        # A part that holds another program: the first word cannot be written over.
        self.assertEqual(self.run_cli("write", self.example("adc_bars.hex")).returncode, 0)
        r = self.run_cli("write", self.example())
        self.assertEqual(r.returncode, 1)
        self.assertTrue(r.stdout.startswith("Write Err Report\n["), r.stdout)

    def test_usage_errors_and_ports_that_cannot_be_driven_exit_2(self):
        cases = [
            ["--port", "0x379", "blank-check"],
            ["blank-check", "--bogus"],
            ["write"],
            ["write", "--config-bits", self.example()],
            ["write", "--config", "0x4000", self.example()],
            ["write", "--osc", "XX", self.example()],
            [],
        ]
        for args in cases:
            r = self.run_cli(*args)
            self.assertEqual(r.returncode, 2, (args, r.stdout, r.stderr))
        r = self.run_cli("blank-check", sim=self.part + ",pulses=0")
        self.assertEqual(r.returncode, 2)
        self.assertEqual(r.stdout, "Port Err Report\n[CORVLINK_PORT 異常]\n")
        self.assertIn("pulses", r.stderr)

    def test_timing_zero_is_for_the_simulated_part_and_negative_timing_is_a_usage_error(self):
        for args in (["--timing", "-1", "blank-check"], ["--timing", "-10000", "write",
                                                         self.example()]):
            r = subprocess.run([CLI, "--sim", self.part] + args, env=self.env,
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 2, (args, r.stderr))
        # A port that is no simulated part: refused before any port access. (The device named
        # does not exist, so nothing real could be driven even if the refusal failed.)
        env = dict(self.env, CORVLINK_PORT="ppdev:" + os.path.join(self.dir, "no-parport"))
        for args in (["write", self.example()], ["blank-check"], ["read-config"]):
            r = subprocess.run([CLI, "--timing", "0"] + args, env=env, capture_output=True,
                               text=True, timeout=60)
            self.assertEqual(r.returncode, 2, (args, r.stdout, r.stderr))
            self.assertIn("--timing 0", r.stderr)
            self.assertIn("simulated part", r.stderr)
            self.assertFalse(os.path.exists(self.trace), args)

    def test_without_timing_it_starts_at_once_on_a_fixed_count_and_says_so(self):
        r = self.run_cli("-v", "blank-check", timing=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("TimingCount 10000", r.stderr)
        self.assertIn("fixed, no calibration", r.stderr)
        self.assertNotIn("calibrated", r.stderr)
        # Every wait of the protocol with the fixed count: bit waits of 1000.
        self.assertEqual({line for line in self.trace_lines() if line.startswith("P")},
                         {"P 1000"})
        r = self.run_cli("-v", "blank-check", timing="250")
        self.assertIn("TimingCount 250,", r.stderr)
        self.assertIn("TimingCount from --timing, no calibration", r.stderr)

    def test_verbose_write_ends_with_the_measured_pulses_and_the_trace_notes_each(self):
        pulses = self.programmed_words(self.example())
        # realtime after another option, as the setting allows
        r = self.run_cli("-v", "write", self.example(), sim=self.part + ",pulses=1,realtime",
                         timing=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("waits run on the monotonic clock, 10000 counts = 100 us", r.stderr)
        said = r.stderr.strip().splitlines()
        form = (r"corvane-cli: %d programming pulses: shortest (\d+\.\d\d) us, "
                r"median (\d+\.\d\d) us, p99 (\d+\.\d\d) us, longest (\d+\.\d\d) us" % pulses)
        at = [i for i, line in enumerate(said) if re.fullmatch(form, line)]
        self.assertEqual(len(at), 1, r.stderr)
        last = said[at[0]]
        figures = re.fullmatch(form, last)
        shortest, median, p99, longest = (float(x) for x in figures.groups())
        # The figures end the run's lines, unless a busy machine stretched a pulse past the
        # watch's 1000 us: then its warning follows them, and only then.
        after = "\n".join(said[at[0] + 1:])
        if longest > 1000.0:
            self.assertIn("programming pulses stretched: the longest lasted", after)
            self.assertIn("the warning leaves the exit status the write's own: 0", after)
        else:
            self.assertEqual(after, "")
        # Pulses of the fixed count on the clock: none shorter than its 100 us, in order.
        self.assertGreaterEqual(shortest, 100.0)
        self.assertTrue(shortest <= median <= p99 <= longest, last)
        with open(self.trace) as f:
            lines = f.read().splitlines()
        notes = [i for i, line in enumerate(lines) if line.startswith("# programming pulse ")]
        self.assertEqual(len(notes), pulses)
        self.assertTrue(all(lines[i - 1] == "P 10000" for i in notes))
        # verify makes no pulse and says nothing of them
        r = self.run_cli("-v", "verify", self.example(), timing=None)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("programming pulses", r.stderr)

    def test_a_simulated_part_that_only_counts_its_waits_is_said_to_and_its_pulses_not_timed(self):
        pulses = self.programmed_words(self.example())
        for sim in (self.part, self.part + ",pulses=1"):
            self.fresh_part()
            r = self.run_cli("-v", "write", self.example(), sim=sim, timing=None)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("this simulated part only counts its waits, they take no time", r.stderr)
            self.assertNotIn("monotonic clock", r.stderr)
            self.assertEqual(r.stderr.strip().splitlines()[-1],
                             "corvane-cli: %d programming pulses, not timed: this simulated part "
                             "takes no time for its waits (,realtime makes them last)" % pulses)

    def test_minpulse_refuses_pulses_of_no_length_and_takes_real_ones(self):
        first = parity(hex_words(self.example())[0])
        r = self.run_cli("write", self.example(), sim=self.part + ",minpulse=95", timing="0")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, "Write Err Report\n[0000h]-[%04Xh - FFFFh]\n" % first)
        with open(self.trace) as f:
            self.assertIn("shorter than minpulse=95 us", f.read())
        self.assertEqual(hex_words(self.part) if os.path.exists(self.part) else {}, {})
        for sim in (",minpulse=95", ",realtime,minpulse=95"):
            if os.path.exists(self.part):
                os.remove(self.part)
            r = self.run_cli("write", self.example(), sim=self.part + sim, timing=None)
            self.assertEqual((r.returncode, r.stdout), (0, self.ok("Write", self.example())), sim)

    def test_overprogram_gives_every_word_three_times_its_tries_more_and_the_config_word_100(self):
        words = self.programmed_words(self.example()) - 1
        for extra, pulses in (([], 2 * words + 2), (["--overprogram"], 8 * words + 100)):
            self.fresh_part()
            r = self.run_cli("-v", "write", *extra, self.example(), sim=self.part + ",pulses=2")
            self.assertEqual((r.returncode, r.stdout), (0, self.ok("Write", self.example())),
                             extra)
            self.assertIn("corvane-cli: %d programming pulses" % pulses, r.stderr)
            self.assertEqual("overprogramming" in r.stderr, bool(extra))
            with open(self.trace) as f:
                self.assertEqual(f.read().count("# programming pulse "), pulses, extra)
        self.assertEqual(self.run_cli("verify", "--overprogram", self.example()).returncode, 2)

    def test_id_words_round_trip_through_write_read_and_verify(self):
        ids = {0x2000: 0x0001, 0x2001: 0x0002, 0x2002: 0x0003, 0x2003: 0x0004}
        program = self.put("ids.hex", hex_text({0: 0x2805, 1: 0x1234, **ids}))
        r = self.run_cli("write", "--ids-from-file", program)
        self.assertEqual((r.returncode, r.stdout), (0, self.ok("Write", program)), r.stderr)
        part = hex_words(self.part)
        self.assertEqual({a: part[a] for a in ids}, {a: parity(w) for a, w in ids.items()})
        back = os.path.join(self.dir, "back.hex")
        self.assertEqual(self.run_cli("read", back).returncode, 0)
        self.assertEqual({a: w for a, w in hex_words(back).items() if a in ids}, ids)
        r = self.run_cli("verify", "--ids-from-file", back)
        self.assertEqual((r.returncode, r.stdout), (0, self.ok("Verify", back)), r.stderr)
        # Another ID word in the file: verify says where.
        other = self.put("other.hex", hex_text({0: 0x2805, 1: 0x1234, **ids, 0x2003: 0x0005}))
        r = self.run_cli("verify", "--ids-from-file", other)
        self.assertEqual((r.returncode, r.stdout), (1, "Verify Err Report\n[2003h]-[%04Xh - %04Xh]\n"
                                                    % (parity(5), parity(4))))
        self.assertEqual(self.run_cli("verify", other).returncode, 0)  # not asked: not compared

    def test_ids_from_file_needs_a_file_with_id_words(self):
        for command in ("write", "verify"):
            r = self.run_cli(command, "--ids-from-file", self.example())
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("holds no ID words", r.stderr)
        self.assertFalse(os.path.exists(self.trace))  # refused before any device call

    def test_the_locale_chooses_the_face_and_corvane_lang_overrides_it(self):
        japanese = ("ブランクチェック Ｏｋ", "[ファイルが有りません]", "[CORVLINK_PORT 異常]")
        english = ("Blank check Ok", "[File not found]", "[CORVLINK_PORT error]")
        cases = [  # environment -> face
            ({}, japanese),
            ({"LANG": "C.UTF-8"}, japanese),
            ({"LANG": "C"}, japanese),
            ({"LANG": "ja_JP.UTF-8"}, japanese),
            ({"LANG": "en_US.UTF-8"}, english),
            ({"LANG": "de_DE.UTF-8"}, english),
            ({"LC_ALL": "en_US.UTF-8", "LANG": "ja_JP.UTF-8"}, english),
            ({"CORVANE_LANG": "ja", "LANG": "en_US.UTF-8"}, japanese),
            ({"CORVANE_LANG": "en"}, english),
        ]
        base = {k: v for k, v in self.env.items()
                if k not in ("LANG", "LANGUAGE", "CORVANE_LANG") and not k.startswith("LC_")}
        for extra, (blank_ok, missing, bad_setting) in cases:
            self.env = dict(base, **extra)
            r = self.run_cli("blank-check")
            self.assertEqual((r.returncode, r.stdout), (0, blank_ok + "\n"), extra)
            r = self.run_cli("write", os.path.join(self.dir, "absent.hex"))
            self.assertEqual(r.returncode, 1, extra)
            self.assertIn(missing, r.stdout + r.stderr, extra)
            r = self.run_cli("blank-check", sim=self.part + ",pulses=0")
            self.assertEqual((r.returncode, r.stdout), (2, "Port Err Report\n" + bad_setting + "\n"),
                             extra)

    def test_default_port_comes_from_the_desktop_programs_settings(self):
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "Quendrel", "Corvane.conf")
        os.makedirs(os.path.dirname(conf))
        for index, port in (("3", "03BC"), ("5", "0140"), ("15", "0378"), ("9", "0378")):
            with open(conf, "w") as f:
                f.write("[ConFig%%20Data]\nParallel%%20Port=%s\n" % index)
            os.remove(self.trace) if os.path.exists(self.trace) else None
            self.assertEqual(self.run_cli("blank-check").returncode, 0)
            with open(self.trace) as f:
                self.assertEqual(f.readline().strip(), "W %s 34" % port, index)
        os.remove(self.trace)
        self.assertEqual(self.run_cli("--port", "0x278", "blank-check").returncode, 0)
        with open(self.trace) as f:
            self.assertEqual(f.readline().strip(), "W 0278 34")

    def test_help_and_version(self):
        r = subprocess.run([CLI, "--help"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        for word in ("write", "verify", "blank-check", "read-config", "read", "--sim", "--port"):
            self.assertIn(word, r.stdout)
        r = subprocess.run([CLI, "--version"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout.strip()), (0, "corvane-cli 1.02"))

    def test_quiet_prints_nothing(self):
        r = self.run_cli("-q", "blank-check")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))

    def interrupt_write(self, sig, *options, program=None):
        # Real-time waits make the write of all 2048 words last seconds: the signal comes while
        # words are being programmed (--no-precheck), or read by the pre-write check of a
        # program that fills the part.
        cmd = [CLI, "--sim", self.part + ",realtime", "write"] + list(options) + \
            [program or self.full_program()]
        p = subprocess.Popen(cmd, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
        # The first idle byte reaches the trace once the run has begun (the signal handlers are in
        # place by then); the programming that follows lasts seconds.
        deadline = time.time() + 60
        while time.time() < deadline:
            if os.path.exists(self.trace) and os.path.getsize(self.trace) > 0:
                break
            time.sleep(0.01)
        time.sleep(0.2)
        p.send_signal(sig)
        out, err = p.communicate(timeout=60)
        return p.returncode, out, err

    def test_signals_switch_the_part_off_and_leave_its_file_whole(self):
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)):
            self.fresh_part()
            code, out, err = self.interrupt_write(sig, "--no-precheck")
            self.assertEqual(code, status, out)
            self.assertNotIn("Write Ok", out)
            self.assertRegex(err, r"corvane-cli: stopped by %s at word 0x[0-9A-F]{4} while "
                             r"programming; the part was switched off and may be partly "
                             r"programmed\n" % sig.name)
            with open(self.trace) as f:
                lines = f.read().splitlines()
            self.assertEqual(lines[-1], "W 0378 34")
            hex_words(self.part)  # parses: checksums and records whole

    def test_a_signal_during_the_pre_write_check_leaves_the_part_untouched(self):
        full = self.put("full.hex", hex_text({a: 0x3FFF for a in range(self.words)}))
        code, out, err = self.interrupt_write(signal.SIGINT, program=full)
        self.assertEqual(code, 130, out)
        self.assertRegex(err, r"corvane-cli: stopped by SIGINT at word 0x[0-9A-F]{4} of the "
                         r"pre-write check; the part was switched off, nothing was programmed\n")
        self.assertFalse(os.path.exists(self.part))  # no cell changed, nothing saved
        with open(self.trace) as f:
            self.assertEqual(f.read().splitlines()[-1], "W 0378 34")

    def shell_cli(self, redirect, *args, env=None):
        """corvane-cli started by bash with `redirect` applied (`>&-`, `2>&-`, `<&-`)."""
        return subprocess.run(["bash", "-c", 'exec "$@" ' + redirect, "bash"] +
                              self.cli_command(*args), env=env or self.env, capture_output=True,
                              text=True, timeout=120)

    def assert_trace_holds_only_trace_lines(self):
        with open(self.trace) as f:
            text = f.read()
        self.assertNotIn("Write Ok", text)
        for line in text.splitlines(True):
            self.assertRegex(line, r"^([WR] [0-9A-F]{4} [0-9A-F]{2}|P -?\d+|# [^\n]*)\n$")

    def test_a_closed_standard_stream_never_becomes_the_trace(self):
        for redirect, args in ((">&-", ["write", self.example()]),
                               ("2>&-", ["-v", "write", self.example()]),
                               (">&- 2>&-", ["-v", "write", self.example()]),
                               ("<&-", ["write", self.example()])):
            with self.subTest(redirect=redirect):
                self.fresh_part()
                r = self.shell_cli(redirect, *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assert_trace_holds_only_trace_lines()
                self.assertEqual(self.trace_lines()[0], "W 0378 34")
                part = hex_words(self.part)
                for address, word in hex_words(self.example()).items():
                    if address < self.words:
                        self.assertEqual(part[address], parity(word), hex(address))
        # The program file from a stdin that was closed: an empty file, not the trace.
        self.fresh_part()
        r = self.shell_cli("<&-", "write", "-")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertFalse(os.path.exists(self.part))

    def test_a_trace_that_is_no_file_of_this_users_own_is_refused(self):
        victim = self.put("victim.txt", "another file\n")
        os.symlink(victim, os.path.join(self.dir, "link.txt"))
        os.symlink(victim, os.path.join(self.dir, "link.vcd"))
        os.symlink(os.path.join(self.dir, "nowhere"), os.path.join(self.dir, "dangling.txt"))
        os.mkfifo(os.path.join(self.dir, "pipe.txt"))
        os.mkdir(os.path.join(self.dir, "folder.txt"))
        os.link(victim, os.path.join(self.dir, "second-name.txt"))
        cases = [("link.txt", "is a symbolic link"), ("link.vcd", "is a symbolic link"),
                 ("dangling.txt", "is a symbolic link"), ("pipe.txt", "is a named pipe"),
                 ("folder.txt", "is a directory"),
                 ("second-name.txt", "has other names (hard links)")]
        if os.geteuid() == 0:
            self.put("theirs.txt", "")
            os.chown(os.path.join(self.dir, "theirs.txt"), 65534, 65534)
            cases.append(("theirs.txt", "belongs to another user"))
        for name, why in cases:
            with self.subTest(name=name):
                env = dict(self.env, CORVLINK_TRACE=os.path.join(self.dir, name))
                # A hang in the pipe's open is the fault: the timeout fails the test.
                r = subprocess.run(self.cli_command("write", self.example()), env=env,
                                   capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 2, (r.stdout, r.stderr))
                self.assertIn("the trace file %s named by CORVLINK_TRACE %s" %
                              (os.path.join(self.dir, name), why), r.stderr)
                self.assertFalse(os.path.exists(self.part))  # the part was never driven
        with open(victim) as f:
            self.assertEqual(f.read(), "another file\n")
        self.assertFalse(os.path.exists(os.path.join(self.dir, "nowhere")))
        if os.geteuid() == 0:
            self.assertEqual(os.path.getsize(os.path.join(self.dir, "theirs.txt")), 0)

    def test_a_trace_of_this_users_own_keeps_its_mode(self):
        for name, start in (("kept.txt", "# earlier run\n"), ("kept.vcd", "old waveform\n")):
            path = self.put(name, start)
            os.chmod(path, 0o640)
            env = dict(self.env, CORVLINK_TRACE=path)
            texts = []
            for _ in range(2):
                r = subprocess.run(self.cli_command("blank-check"), env=env, capture_output=True,
                                   text=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(path) as f:
                    texts.append(f.read())
            self.assertEqual(os.stat(path).st_mode & 0o7777, 0o640, name)
            text = texts[-1]
            if name.endswith(".txt"):
                # Appended to: the earlier run's lines, then this run's.
                self.assertTrue(texts[0].startswith(start), name)
                self.assertEqual(text, texts[0] + texts[0][len(start):], name)
            else:
                self.assertTrue(text.startswith("$version corvlink line trace"), name)  # anew
                self.assertNotIn("old waveform", text)

    def test_a_settings_file_that_is_no_regular_file_is_refused_by_its_kind(self):
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "Quendrel", "Corvane.conf")
        os.makedirs(os.path.dirname(conf))
        target = self.put("elsewhere.conf", "[ConFig%20Data]\nParallel%20Port=3\n")
        cases = [(os.mkfifo, "is a named pipe, not a regular file"),
                 (os.mkdir, "is a directory, not a regular file"),
                 (lambda p: os.symlink(target, p), "is a symbolic link")]
        for plant, why in cases:
            with self.subTest(why=why):
                plant(conf)
                self.fresh_part()
                # A hang in the pipe's open is the fault: the timeout fails the test.
                r = self.run_cli("blank-check")
                self.assertEqual(r.returncode, 2, (r.stdout, r.stderr))
                self.assertIn("corvane-cli: the settings file %s %s" % (conf, why), r.stderr)
                self.assertIn("--port", r.stderr)
                self.assertFalse(os.path.exists(self.trace))  # nothing was driven
                # With the port given the settings are not needed.
                r = self.run_cli("--port", "0x278", "blank-check")
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.trace_lines()[0], "W 0278 34")
                if os.path.isdir(conf) and not os.path.islink(conf):
                    os.rmdir(conf)
                else:
                    os.remove(conf)
        with open(target) as f:
            self.assertEqual(f.read(), "[ConFig%20Data]\nParallel%20Port=3\n")

    def test_port_numbers_are_hex_after_0x_else_decimal_and_never_octal(self):
        cases = [("0x378", "0378"), ("0X378", "0378"), ("888", "0378"), ("0x0278", "0278"),
                 ("632", "0278"), ("0x3bc", "03BC"), ("64", "0040"),
                 # 01570 is 0x378 to strtol; 0378 is what one who means 0x378 writes.
                 ("01570", None), ("0378", None), ("0888", None), ("00", None),
                 ("+888", None), (" 888", None), ("888 ", None), ("-0x378", None), ("0x", None),
                 ("0x+378", None), ("0x 378", None), ("1e3", None), ("0x00000000378", None)]
        for text, port in cases:
            with self.subTest(text=text):
                self.fresh_part()
                r = self.run_cli("--port", text, "blank-check")
                if port is None:
                    self.assertEqual(r.returncode, 2, (r.stdout, r.stderr))
                    self.assertIn("--port %s:" % text, r.stderr)
                    self.assertFalse(os.path.exists(self.trace))
                else:
                    self.assertEqual(r.returncode, 0, r.stderr)
                    self.assertEqual(self.trace_lines()[0], "W %s 34" % port)
        r = self.run_cli("--port", "01570", "blank-check")
        self.assertIn("a number with a leading 0 is read neither as octal nor as decimal; write "
                      "the address in hex after 0x (0x378) or in decimal without the 0 (888)",
                      r.stderr)
        r = subprocess.run([CLI, "--help"], capture_output=True, text=True)
        self.assertIn("hex after 0x, else decimal", r.stdout)


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    CliTest.cli = CLI
    unittest.main(argv=sys.argv[:1], verbosity=2)
