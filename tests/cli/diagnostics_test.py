#!/usr/bin/env python3
"""corvane-cli line-test and ports: line-test on simulated parts only, ports on a fake tree.

usage: diagnostics_test.py CORVANE_CLI EXAMPLES_DIR
"""
import json
import os
import select
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import SimPartCase  # noqa: E402

CLI = None
EXAMPLES = None

STEPS = [0x34, 0x10, 0x08, 0x0A, 0x09, 0x0C]


def expected_trace(steps):
    """A line test that showed `steps` steps: each byte, a read after it, then the idle byte."""
    lines = []
    for byte in STEPS[:steps]:
        lines.append("W 0378 %02X" % byte)
        # The simulated adapter returns the data line inverted: only "data high" reads 0x7F.
        lines.append("R 0379 %s" % ("7F" if byte == 0x09 else "FF"))
    return lines + ["W 0378 34"]


class DiagnosticsTest(SimPartCase):
    prefix = "corvane_diag_"

    def line_test(self, *args, stdin=subprocess.DEVNULL, sim=None):
        cmd = [CLI, "--sim", sim or self.part, "line-test"] + list(args)
        return subprocess.run(cmd, env=self.env, stdin=stdin, capture_output=True, text=True,
                              timeout=60)

    def test_step_ms_shows_every_state_and_ends_idle(self):
        r = self.line_test("--step-ms", "0")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.trace_lines(), expected_trace(6))
        for n, (name, byte) in enumerate([("idle", 0x34), ("supply on", 0x10),
                                          ("programming voltage on", 0x08), ("clock high", 0x0A),
                                          ("data high", 0x09), ("read enable", 0x0C)], 1):
            self.assertIn("Step %d of 6: %s, data register 0x%02X\n" % (n, name, byte), r.stdout)
        self.assertIn("high: pins 4 (D2), 6 (D4), 7 (D5); low: pins 2 (D0)", r.stdout)
        self.assertIn("register 0x379 = 0x7F, bit 7 = 0", r.stdout)
        self.assertIn("The input bit changed between steps", r.stdout)
        self.assertTrue(r.stdout.endswith("Lines idle (0x34).\n"), r.stdout)
        self.assertNotIn("Press Enter", r.stdout)

    def test_enter_steps_on_and_the_end_of_input_stops_early_idle(self):
        p = subprocess.run([CLI, "--sim", self.part, "line-test"], env=self.env, input="\n\n",
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 1, p.stderr)
        self.assertIn("the input ended before the last step", p.stderr)
        self.assertEqual(p.stdout.count("Press Enter"), 3)
        self.assertEqual(self.trace_lines(), expected_trace(3))

        os.remove(self.trace)
        p = subprocess.run([CLI, "--sim", self.part, "line-test"], env=self.env, input="\n" * 6,
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn("Press Enter to end with the lines idle", p.stdout)
        self.assertEqual(self.trace_lines(), expected_trace(6))

    def test_a_signal_while_waiting_ends_with_the_lines_idle(self):
        for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
            if os.path.exists(self.trace):
                os.remove(self.trace)
            p = subprocess.Popen([CLI, "--sim", self.part, "line-test"], env=self.env,
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            out = b""
            answered = 0
            # Step on to the third state, then interrupt while it waits for Enter.
            while out.count(b"Press Enter") < 3:
                ready, _, _ = select.select([p.stdout], [], [], 30)
                self.assertTrue(ready, out)
                chunk = os.read(p.stdout.fileno(), 4096)
                self.assertTrue(chunk, out)
                out += chunk
                while answered < min(out.count(b"Press Enter"), 2):
                    p.stdin.write(b"\n")
                    p.stdin.flush()
                    answered += 1
            p.send_signal(sig)
            rest, _ = p.communicate(timeout=30)
            self.assertEqual(p.returncode, status, out + rest)
            self.assertIn(b"Lines idle (0x34)", rest)
            self.assertEqual(self.trace_lines(), expected_trace(3))

    def test_a_port_that_cannot_be_driven_is_refused_before_any_line_moves(self):
        with open(self.part, "w", newline="") as f:
            f.write("not intel hex\r\n")
        r = self.line_test("--step-ms", "0")
        self.assertEqual(r.returncode, 2)
        self.assertIn(self.part, r.stderr)
        self.assertEqual(self.trace_lines(), [])
        with open(self.part, newline="") as f:
            self.assertEqual(f.read(), "not intel hex\r\n")

        r = subprocess.run([CLI, "--sim", self.part, "--port", "0x379", "line-test"],
                           env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("--port 0x379", r.stderr)

    def test_the_waveform_trace_of_a_write(self):
        vcd = os.path.join(self.dir, "write.vcd")
        env = dict(self.env, CORVLINK_TRACE=vcd)
        r = subprocess.run([CLI, "--sim", self.part, "--timing", "10000", "write",
                            os.path.join(EXAMPLES, "blink.hex")], env=env, capture_output=True,
                           text=True, timeout=120)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with open(vcd) as f:
            text = f.read()
        self.assertTrue(text.startswith("$version"), text[:200])
        for name in ("supply", "vpp", "clock", "data_out", "read_enable", "data_in"):
            self.assertRegex(text, r"\$var wire 1 . %s \$end" % name)
        self.assertNotIn("W 0378", text)
        self.assertTrue(text.rstrip("\n").split("\n")[-1].startswith("#"))

    def make_tree(self):
        root = os.path.join(self.dir, "root")
        for n, base in ((0, "888\t1912\n"), (1, "53264\t53272\n")):
            d = os.path.join(root, "proc/sys/dev/parport/parport%d" % n)
            os.makedirs(d)
            with open(os.path.join(d, "base-addr"), "w") as f:
                f.write(base)
        os.makedirs(os.path.join(root, "dev"))
        open(os.path.join(root, "dev/parport0"), "w").close()
        return root

    def test_ports_lists_a_gpio_chip_with_the_setting_that_drives_it(self):
        # A node of the tree is no chip: its chip information fails, but it is listed.
        root = os.path.join(self.dir, "gpio-root")
        os.makedirs(os.path.join(root, "dev"))
        open(os.path.join(root, "dev/gpiochip0"), "w").close()
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("gpiochip0: GPIO chip, but it gives no chip information", r.stdout)
        self.assertIn("CORVLINK_PORT=gpio:/dev/gpiochip0 (or --port gpio:/dev/gpiochip0)",
                      r.stdout)

    def test_gpio_settings_that_cannot_drive_say_why_and_never_ok(self):
        nochip = os.path.join(self.dir, "nochip")
        plain = os.path.join(self.dir, "plain")
        open(plain, "w").close()
        cases = [
            (["--port", "gpio:" + nochip], "no GPIO chip " + nochip),
            (["--port", "gpio:" + plain], plain + " is not a GPIO chip"),
            (["--port", "gpio:/dev/gpiochip0,d0=27"], "d0 and d1 are both on line 27"),
            (["--port", "gpio:" + nochip, "--sim", self.part], "both name the port"),
        ]
        for args, message in cases:
            for command in (["write", os.path.join(EXAMPLES, "blink.hex")], ["blank-check"],
                            ["line-test", "--step-ms", "0"]):
                with self.subTest(args=args, command=command[0]):
                    r = subprocess.run([CLI] + args + command, env=self.env,
                                       capture_output=True, text=True, timeout=60,
                                       stdin=subprocess.DEVNULL)
                    self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                    self.assertIn(message, r.stderr)
                    self.assertNotIn("Ok", r.stdout + r.stderr)
        self.assertFalse(os.path.exists(self.part))

    def test_line_test_on_the_simulated_gpio_cable(self):
        r = self.line_test("--step-ms", "0", sim=self.part + ",cable=gpio")
        self.assertEqual(r.returncode, 0, r.stderr)
        # The same bytes and the same reads as on the simulated parallel port.
        self.assertEqual(self.trace_lines(), expected_trace(6))
        self.assertIn("The input bit changed between steps", r.stdout)
        # Each step names the host's GPIO lines too; the input line under the map's invert.
        self.assertIn("The adapter hangs on the GPIO lines of the simulated GPIO cable", r.stdout)
        self.assertIn("Step 5 of 6: data high, data register 0x09\n"
                      "  DB-25 high: pins 2 (D0), 5 (D3); low: pins 3 (D1), 4 (D2), 6 (D4), "
                      "7 (D5), 8 (D6), 9 (D7)\n"
                      "  GPIO lines high: GPIO 17 (header pin 11), 23 (pin 16); low: GPIO 27 "
                      "(header pin 13), 22 (pin 15), 24 (pin 18), 25 (pin 22)\n", r.stdout)
        self.assertIn("input line: GPIO 4 (header pin 7) high\n", r.stdout)
        r = self.line_test("--step-ms", "0", sim=self.part + ",cable=gpio,busy=5,invert")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("input line: GPIO 5 (header pin 29) low\n", r.stdout)
        self.assertIn("input line: GPIO 5 (header pin 29) high\n", r.stdout)
        self.assertIn("The input bit changed between steps", r.stdout)
        # The parallel port's line test names no GPIO line.
        r = self.line_test("--step-ms", "0")
        self.assertNotIn("GPIO", r.stdout)

    def test_ports_lists_a_fake_tree_and_exits_1_without_ports(self):
        root = self.make_tree()
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("parport0: base address 0x378\n", r.stdout)
        self.assertIn("CORVLINK_PORT=ppdev:/dev/parport0 drives it", r.stdout)
        self.assertIn("CORVLINK_PORT unset (auto) drives it with --port 0x378", r.stdout)
        self.assertIn("parport1: base address 0xD010\n  /dev/parport1 missing", r.stdout)

        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        r = subprocess.run([CLI, "ports", "--root", empty], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 1)
        self.assertIn("No parallel port found", r.stdout)

    def make_usb(self, root, name, product, serial, devnum):
        d = os.path.join(root, "sys/bus/usb/devices", name)
        os.makedirs(d)
        for f, text in [("idVendor", "0403"), ("idProduct", product), ("serial", serial),
                        ("product", "USB device %s" % name), ("busnum", "1"),
                        ("devnum", str(devnum))]:
            if text is not None:
                with open(os.path.join(d, f), "w") as out:
                    out.write(text + "\n")
        os.makedirs(os.path.join(d + ":1.0"))  # an interface, no device of its own

    def test_ports_lists_ftdi_cables_with_the_setting_of_each(self):
        root = os.path.join(self.dir, "usbroot")
        self.make_usb(root, "1-4.2", "6001", "A10K1234", 5)
        self.make_usb(root, "1-5", "6014", None, 7)
        self.make_usb(root, "1-6", "6015", "X", 9)  # an FT230X: not driven
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("No parallel port found", r.stdout)
        self.assertIn("FTDI 0403:6001: USB device 1-4.2, serial A10K1234, on USB 1-4.2\n",
                      r.stdout)
        self.assertIn("CORVLINK_PORT=ftdi:serial=A10K1234 (or --port ftdi:serial=A10K1234) "
                      "drives it", r.stdout)
        self.assertIn("CORVLINK_PORT=ftdi:bus=1-5 (or --port ftdi:bus=1-5) drives it", r.stdout)
        self.assertIn("FTDI 0403:6015: USB device 1-6, serial X, on USB 1-6\n  not a chip the "
                      "FTDI backend drives", r.stdout)
        self.assertEqual(r.stdout.count("drives it"), 2)
        # Only the undriven chip: nothing to drive, exit 1.
        root2 = os.path.join(self.dir, "usbroot2")
        self.make_usb(root2, "2-1", "6015", "X", 3)
        r = subprocess.run([CLI, "ports", "--root", root2], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 1, r.stdout)

    def test_line_test_through_the_simulated_ft232r_cable(self):
        r = self.line_test("--step-ms", "0", sim=self.part + ",cable=ft232r")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.trace_lines(), expected_trace(6))
        self.assertIn("The input bit changed between steps", r.stdout)

    def test_a_write_through_the_simulated_cables_holds_the_file(self):
        for cable in ("ft232r", "ft232h"):
            part = os.path.join(self.dir, "cable-%s.hex" % cable)
            hex_file = os.path.join(EXAMPLES, "serial_table.hex")
            r = subprocess.run([CLI, "--sim", part + ",cable=" + cable, "write", hex_file],
                               env=self.env, capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("(Write Ok)", r.stdout)
            r = subprocess.run([CLI, "--sim", part, "verify", hex_file], env=self.env,
                               capture_output=True, text=True, timeout=120)
            self.assertEqual(r.returncode, 0, cable + ": " + r.stdout + r.stderr)

    def test_a_cable_unplugged_in_the_middle_of_a_write_ends_with_the_reason(self):
        part = os.path.join(self.dir, "unplugged.hex")
        r = subprocess.run([CLI, "--sim", part + ",cable=ft232r,unplug=300000", "write",
                            os.path.join(EXAMPLES, "serial_table.hex")], env=self.env,
                           capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
        self.assertIn("stopped answering during the run", r.stderr)
        self.assertNotIn("Ok", r.stdout)
        self.assertNotIn("--no-precheck", r.stderr)

    def test_a_batch_whose_cable_is_unplugged_journals_the_part_failed(self):
        journal = os.path.join(self.dir, "unplugged.journal.jsonl")
        part = os.path.join(self.dir, "batch-unplugged.hex")
        # Pulled out once the pre-write check has passed, in the middle of the programming.
        r = subprocess.run([CLI, "--sim", part + ",cable=ft232r,unplug=1500000", "batch",
                            "--count", "1", "--journal", journal,
                            os.path.join(EXAMPLES, "serial_table.hex")], env=self.env,
                           input="\nq\n", capture_output=True, text=True, timeout=120)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertIn("stopped answering during the run", r.stderr)
        with open(journal) as f:
            first = json.loads(f.readline())
        self.assertEqual(first["outcome"], "failed")
        self.assertIn("stopped answering during the run", first["detail"])
        self.assertGreater(first["pulses"]["count"], 0, "unplugged while programming")
        # The pulses tried after the cable went made nothing: no width of 100 us is made up.
        self.assertLess(first["pulses"]["shortest_us"], 100)
        self.assertNotIn(" ok,", r.stdout.replace("0 ok,", ""))

    def test_sim_and_an_ftdi_port_together_are_a_usage_error(self):
        r = subprocess.run([CLI, "--sim", self.part, "--port", "ftdi:first", "blank-check"],
                           env=self.env, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2)
        self.assertIn("both name the port", r.stderr)

    def test_port_takes_an_address_that_ports_lists_and_refuses_others(self):
        root = self.make_tree()
        open(os.path.join(root, "dev/parport1"), "w").close()  # 0xD010 now has ppdev's device
        env = dict(self.env, CORVANE_PORTS_ROOT=root)
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertIn("(auto) drives it through /dev/parport1 with --port 0xD010", r.stdout)
        # The same listing as --port's, which reads CORVANE_PORTS_ROOT.
        same = subprocess.run([CLI, "ports"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(same.stdout, r.stdout)
        for spelling in ("0xD010", "0xd010", "53264"):
            if os.path.exists(self.trace):
                os.remove(self.trace)
            r = subprocess.run([CLI, "--sim", self.part, "--timing", "0", "--port", spelling,
                                "blank-check"], env=env, capture_output=True, text=True,
                               timeout=60)
            self.assertEqual(r.returncode, 0, (spelling, r.stderr))
            self.assertEqual(self.trace_lines()[0], "W D010 34", spelling)

        # Not listed (another address, or the listing of a machine without the card): refused
        # before any port access, with where to look.
        empty = os.path.join(self.dir, "empty")
        os.makedirs(empty)
        for port, where in (("0xD020", root), ("0xD010", empty), ("0x3F8", root),
                            ("0x10378", root), ("0", root), ("0xD010x", root)):
            if os.path.exists(self.trace):
                os.remove(self.trace)
            r = subprocess.run([CLI, "--sim", self.part, "--timing", "0", "--port", port,
                                "blank-check"], env=dict(self.env, CORVANE_PORTS_ROOT=where),
                               capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 2, (port, r.stderr))
            self.assertIn("--port %s:" % port, r.stderr)
            self.assertIn("corvane-cli ports", r.stderr)
            self.assertEqual(self.trace_lines(), [], port)

    def test_the_desktop_programs_card_is_the_default_port(self):
        root = self.make_tree()
        open(os.path.join(root, "dev/parport1"), "w").close()
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "Quendrel", "Corvane.conf")
        os.makedirs(os.path.dirname(conf))
        # Read as the desktop program reads it: a number longer than 32 bits is none at all,
        # not its low half (1, and 0xD010).
        for stored, port in (("Parallel%20Port=3\nParallel%20Port%20Address=53264\n", "D010"),
                             ("Parallel%20Port=3\nParallel%20Port%20Address=0\n", "03BC"),
                             ("Parallel%20Port=3\nParallel%20Port%20Address=888\n", "03BC"),
                             ("Parallel%20Port=4294967297\n", "0378"),
                             ("Parallel%20Port=3\nParallel%20Port%20Address=4295020560\n",
                              "03BC"),
                             ("Parallel%20Port=1abc\n", "0378")):
            with open(conf, "w") as f:
                f.write("[ConFig%20Data]\n" + stored)
            if os.path.exists(self.trace):
                os.remove(self.trace)
            r = subprocess.run([CLI, "--sim", self.part, "--timing", "0", "blank-check"],
                               env=dict(self.env, CORVANE_PORTS_ROOT=root), capture_output=True,
                               text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(self.trace_lines()[0], "W %s 34" % port, stored)

    def test_a_gpio_chip_gone_mid_run_fails_the_run_with_the_reason(self):
        # The simulated chip goes after 400 changes of its lines: in the first words' programming.
        for command in (["write", os.path.join(EXAMPLES, "blink.hex")], ["blank-check"],
                        ["read", os.path.join(self.dir, "back.hex")]):
            with self.subTest(command=command[0]):
                r = subprocess.run([CLI, "--sim", self.part + ",cable=gpio,unplug=400",
                                    "--timing", "0"] + command, env=self.env,
                                   capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("GPIO_V2_LINE_SET_VALUES_IOCTL on the simulated GPIO chip failed "
                              "mid-run (No such device)", r.stderr)
                self.assertNotIn("Ok", r.stdout + r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.dir, "back.hex")))

    def test_the_desktop_programs_gpio_chip_is_the_default_port(self):
        conf = os.path.join(self.env["XDG_CONFIG_HOME"], "Quendrel", "Corvane.conf")
        os.makedirs(os.path.dirname(conf))
        nochip = os.path.join(self.dir, "gpiochip9")
        with open(conf, "w") as f:
            f.write("[ConFig%%20Data]\nParallel%%20Port=1\nGPIO%%20Chip=gpio:%s\n" % nochip)
        # Neither --port nor --sim nor CORVLINK_PORT: the chip the port dialog chose is driven.
        for command in (["blank-check"], ["line-test", "--step-ms", "0"]):
            with self.subTest(command=command[0]):
                r = subprocess.run([CLI] + command, env=self.env,
                                   capture_output=True, text=True, timeout=60,
                                   stdin=subprocess.DEVNULL)
                self.assertEqual(r.returncode, 2, r.stdout + r.stderr)
                self.assertIn("no GPIO chip " + nochip, r.stderr)
                self.assertNotIn("Ok", r.stdout + r.stderr)
        # --sim, --port and CORVLINK_PORT each stand before it.
        for args, env, first in (
                (["--sim", self.part], {}, "W 0278 34"),
                (["--sim", self.part, "--port", "0x3BC"], {}, "W 03BC 34"),
                ([], {"CORVLINK_PORT": "sim:" + self.part}, "W 0278 34")):
            with self.subTest(args=args, env=env):
                if os.path.exists(self.trace):
                    os.remove(self.trace)
                r = subprocess.run([CLI, "--timing", "0"] + args + ["blank-check"],
                                   env=dict(self.env, **env), capture_output=True, text=True,
                                   timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(self.trace_lines()[0], first)

    def test_ports_names_a_pci_parallel_card_without_a_driver_and_the_fix(self):
        root = os.path.join(self.dir, "root")
        card = os.path.join(root, "sys/devices/pci0000:00/0000:00:1c.0/0000:04:00.0")
        os.makedirs(card)
        for name, text in (("class", "0x070100\n"), ("vendor", "0x1c00\n"),
                           ("device", "0x3050\n")):
            with open(os.path.join(card, name), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(root, "sys/bus/pci/devices"))
        os.symlink("../../../devices/pci0000:00/0000:00:1c.0/0000:04:00.0",
                   os.path.join(root, "sys/bus/pci/devices/0000:04:00.0"))
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 1)  # still no port to drive
        self.assertIn("0000:04:00.0: a PCI parallel port card (vendor 1c00, device 3050) that no "
                      "driver has taken", r.stdout)
        self.assertIn("echo 1c00 3050 > /sys/bus/pci/drivers/parport_pc/new_id\n", r.stdout)

        os.symlink("../../../bus/pci/drivers/parport_pc", os.path.join(card, "driver"))
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertNotIn("new_id", r.stdout)
        self.assertIn("No parallel port found", r.stdout)

    def test_ports_prints_a_name_from_sys_with_its_control_characters_escaped(self):
        root = os.path.join(self.dir, "root")
        slot = "0000:04:00.0\x1b[2J\rparport9: base address 0x378"
        card = os.path.join(root, "sys/devices", slot)
        os.makedirs(card)
        for name, text in (("class", "0x070100\n"), ("vendor", "0x1c00\n"),
                           ("device", "0x3050\n")):
            with open(os.path.join(card, name), "w") as f:
                f.write(text)
        os.makedirs(os.path.join(root, "sys/bus/pci/devices"))
        os.symlink("../../../devices/" + slot, os.path.join(root, "sys/bus/pci/devices", slot))
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           timeout=60)
        self.assertEqual(r.returncode, 1)
        self.assertIn(b"0000:04:00.0\\x1B[2J\\x0Dparport9: base address 0x378: a PCI parallel "
                      b"port card", r.stdout)
        self.assertNotIn(b"\x1b", r.stdout)
        self.assertNotIn(b"\r", r.stdout)

    def test_ports_ends_at_once_on_files_that_never_end_or_wait_for_a_writer(self):
        root = self.make_tree()
        for n, make in ((2, lambda p: os.symlink("/dev/zero", p)), (3, os.mkfifo)):
            d = os.path.join(root, "proc/sys/dev/parport/parport%d" % n)
            os.makedirs(d)
            make(os.path.join(d, "base-addr"))
        # A hang here is the fault: the timeout ends the test as a failure.
        r = subprocess.run([CLI, "ports", "--root", root], env=self.env, capture_output=True,
                           text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("parport0: base address 0x378\n", r.stdout)
        self.assertIn("parport2: base address unknown", r.stdout)
        self.assertIn("parport3: base address unknown", r.stdout)
        self.assertLess(len(r.stdout), 10000)


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
