#!/usr/bin/env python3
"""Stations that share one range of serials through a journal in PostgreSQL: a server of the
test's own (tests/support/pg_server.py), batches racing on simulated parts against it, one killed
in the middle of a part, a file journal moved into a database and printed back, and the errors
that name their cause (server down, authentication, a newer schema) without the password.

usage: pg_journal_test.py CORVANE_CLI EXAMPLES_DIR
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from intelhex import IntelHex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import hex_text, parity  # noqa: E402
import pg_server  # noqa: E402

CLI = None
EXAMPLES = None
SERVER = None


def cells(path):
    ih = IntelHex(path)
    return {a // 2: ih[a] | (ih[a + 1] << 8) for a in ih.addresses() if a % 2 == 0}


def id_words(serial):
    return {0x2000 + i: 0x3F80 | (serial >> (12 - 4 * i)) & 0xF for i in range(4)}


def setUpModule():
    global SERVER
    SERVER = pg_server.Server()


def tearDownModule():
    if SERVER:
        SERVER.stop()


class PgJournalTest(unittest.TestCase):
    count = 0

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="corvane_pgjournal_")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "parts"))
        self.parts = os.path.join(self.dir, "parts", "part-{n}.hex")
        self.program = os.path.join(self.dir, "blink.hex")
        shutil.copy(os.path.join(EXAMPLES, "blink.hex"), self.program)
        self.env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.dir, "config"),
                        CORVANE_LANG="ja")
        self.env.pop("CORVLINK_PORT", None)
        self.env.pop("PGPASSWORD", None)
        PgJournalTest.count += 1
        self.database = "journal%d" % PgJournalTest.count
        self.uri = SERVER.create_database(self.database)

    def command(self, *args, sim=None, timing="0"):
        return [CLI, "--sim", sim or self.parts] + (["--timing", timing] if timing else []) + \
            list(args)

    def run_cli(self, *args, input="", env=None):
        return subprocess.run([CLI, *args], input=input, capture_output=True, encoding="utf-8",
                              env=env or self.env, timeout=120)

    def station(self, *args, sim=None, timing="0", power_off="100"):
        """A batch on the database, its answers on a pipe."""
        return subprocess.Popen(
            self.command("batch", "--serial-into", "ids", "--power-off-ms", power_off,
                         "--journal", self.uri, *args, self.program, sim=sim, timing=timing),
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True)

    def printed(self, uri=None):
        r = self.run_cli("journal", "--print", uri or self.uri)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.endswith("\n") or r.stdout == "")
        return r.stdout, [json.loads(line) for line in r.stdout.splitlines()]

    def assert_holds(self, n, serial):
        """Part n holds the program, the configuration word and its serial's ID words alone."""
        expected = {a: parity(w) for a, w in cells(self.program).items() if a < 2048}
        expected.update({a: parity(w) for a, w in id_words(serial).items()})
        got = cells(self.parts.replace("{n}", str(n)))
        self.assertEqual(got.pop(0x2007) | 3, parity(0x3F32) | 3, n)
        self.assertEqual(got, expected, "part %d" % n)

    def wait_for(self, database, sql, count):
        """Until `sql`'s count reaches `count` (a minute at the most)."""
        deadline = time.monotonic() + 60
        while int(SERVER.psql(database, sql).strip()) < count:
            self.assertLess(time.monotonic(), deadline, sql)
            time.sleep(0.01)

    def assert_secret_kept(self, *texts):
        for text in texts:
            self.assertNotIn(pg_server.PASSWORD, text)
            self.assertNotIn("Pw-s3cret", text)

    def test_four_stations_race_for_one_range_and_never_share_a_serial(self):
        # Part numbers 5 and 17, whichever station gets them, hold another program's word: refused
        # before their first pulse, their serials given back to the range.
        refused = (5, 17)
        for n in refused:
            with open(self.parts.replace("{n}", str(n)), "w") as f:
                f.write(hex_text({0x10: parity(0x0123)}))
        # The tables made, then held locked while the four stations come to their first part:
        # all four claim it at once when the lock goes.
        empty = os.path.join(self.dir, "empty.jsonl")
        open(empty, "w").close()
        r = self.run_cli("journal", "--import", empty, "--journal", self.uri)
        self.assertEqual(r.returncode, 0, r.stderr)
        holder = SERVER.session(self.database)
        try:
            holder.stdin.write("BEGIN;\nLOCK TABLE corvane_journal IN EXCLUSIVE MODE;\n")
            holder.stdin.flush()
            self.wait_for(self.database, "SELECT count(*) FROM pg_locks l JOIN pg_class c ON "
                          "c.oid = l.relation WHERE c.relname = 'corvane_journal' AND l.mode = "
                          "'ExclusiveLock' AND l.granted", 1)
            stations = [self.station("--serial", "0x100", "--count", "12") for _ in range(4)]
            for p in stations:
                p.stdin.write("\n" * 40)
                p.stdin.close()
            self.wait_for(self.database, "SELECT count(*) FROM pg_stat_activity WHERE "
                          "application_name = 'corvane' AND wait_event_type = 'Lock'", 4)
            holder.stdin.write("COMMIT;\n")
            holder.stdin.close()
            holder.wait(timeout=60)
        finally:
            if holder.poll() is None:
                holder.kill()
                holder.wait()
        outputs = []
        for p in stations:
            out, err = p.stdout.read(), p.stderr.read()
            p.wait(timeout=240)
            outputs.append((p.returncode, out, err))
        for status, out, err in outputs:
            self.assertIn(status, (0, 1), err)
            self.assertEqual(out.count(", ok, "), 12, out)
            self.assert_secret_kept(out, err)
            self.assertIn("postgresql://corvane:***@/", err)
        _, lines = self.printed()
        self.assertEqual([line["part"] for line in lines], list(range(1, 51)))
        used = [line["serial"] for line in lines if line["serial_used"]]
        self.assertEqual(sorted(used), list(range(0x100, 0x100 + 48)))
        for line in lines:
            if line["part"] in refused:
                self.assertEqual((line["outcome"], line["serial_used"]), ("refused", False))
                self.assertIn(line["serial"], used)  # given back, and taken by another part
                self.assertEqual(cells(self.parts.replace("{n}", str(line["part"]))),
                                 {0x10: parity(0x0123)})
            else:
                self.assertEqual(line["outcome"], "ok", line)
                self.assertEqual(line["ids"],
                                 ["0x%04X" % w for w in id_words(line["serial"]).values()])
                self.assert_holds(line["part"], line["serial"])
        # Each station's account names parts of its own.
        told = []
        for _, out, _ in outputs:
            told += [int(line.split(":")[0].split()[1]) for line in out.splitlines()
                     if line.startswith("part ")]
        self.assertEqual(sorted(told), list(range(1, 51)))

    def test_stations_of_two_sockets_each_take_serials_in_socket_order(self):
        # Two stations, two sockets each: every part of a set claims its number and serial from
        # the database in socket order while the other station claims between them.
        def sockets_station(name):
            return subprocess.Popen(
                [CLI, "--sim", os.path.join(self.dir, "parts", name + "1-{n}.hex"),
                 "--sim", os.path.join(self.dir, "parts", name + "2-{n}.hex"), "--timing", "0",
                 "batch", "--serial-into", "ids", "--serial", "0x200", "--count", "6",
                 "--power-off-ms", "100", "--journal", self.uri, self.program],
                env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                stderr=subprocess.PIPE, text=True)
        stations = {name: sockets_station(name) for name in ("a", "b")}
        for name, p in stations.items():
            out, err = p.communicate("\n" * 10, timeout=240)
            self.assertEqual(p.returncode, 0, err)
            self.assertEqual(out.count(", ok, "), 6, out)
            # A station's own parts in progress are never taken for a dead station's.
            self.assertNotIn("stopped without a word", err)
        _, lines = self.printed()
        self.assertEqual([line["part"] for line in lines], list(range(1, 13)))
        self.assertEqual(sorted(line["serial"] for line in lines), list(range(0x200, 0x20C)))
        for line in lines:
            self.assertEqual(line["outcome"], "ok", line)
            self.assertIn(line["socket"], (1, 2), line)
            # The part is in exactly one station's file for its socket, and holds its serial.
            held = [name for name in stations if os.path.exists(os.path.join(
                self.dir, "parts", "%s%d-%d.hex" % (name, line["socket"], line["part"])))]
            self.assertEqual(len(held), 1, line)
            got = cells(os.path.join(self.dir, "parts",
                                     "%s%d-%d.hex" % (held[0], line["socket"], line["part"])))
            for address, word in id_words(line["serial"]).items():
                self.assertEqual(got[address], parity(word), line)

    def test_three_stations_on_one_sqtp_file_never_take_one_record(self):
        # RETLW k records at word 0x400, the least significant byte first, as the vendor's
        # sequential files have them; three stations, ten records.
        lines = [":020000040000FA"]
        for serial in range(0x4400, 0x440A):
            data = []
            for i in range(2):
                word = 0x3400 | (serial >> (8 * i)) & 0xFF
                data += [word & 0xFF, word >> 8]
            rec = [len(data), 0x08, 0x00, 0] + data
            lines.append(":" + "".join("%02X" % b for b in rec) + "%02X" % (-sum(rec) & 0xFF))
        lines.append(":00000001FF")
        num = os.path.join(self.dir, "serials.num")
        with open(num, "w") as f:
            f.write("\r\n".join(lines) + "\r\n")
        self.program = os.path.join(self.dir, "serial_table.hex")
        shutil.copy(os.path.join(EXAMPLES, "serial_table.hex"), self.program)
        stations = [subprocess.Popen(
            self.command("batch", "--serial-from", num, "--power-off-ms", "100", "--journal",
                         self.uri, self.program),
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True) for _ in range(3)]
        for p in stations:
            out, err = p.communicate("\n" * 12, timeout=240)
            self.assertEqual(p.returncode, 0, err)
        _, journal = self.printed()
        self.assertEqual([line["part"] for line in journal], list(range(1, 11)))
        self.assertEqual(sorted(line["serial_line"] for line in journal), list(range(2, 12)))
        self.assertEqual(sorted(line["serial"] for line in journal), list(range(0x4400, 0x440A)))
        program = {a: w for a, w in cells(self.program).items() if a < 2048}
        for line in journal:
            self.assertEqual(line["outcome"], "ok")
            serial = line["serial"]
            expected = dict(program)
            expected.update({0x400: 0x3400 | serial & 0xFF, 0x401: 0x3400 | serial >> 8})
            got = cells(self.parts.replace("{n}", str(line["part"])))
            got.pop(0x2007)
            self.assertEqual(got, {a: parity(w) for a, w in expected.items()}, line["part"])

    def test_a_station_killed_during_a_part_leaves_its_serial_used(self):
        # A station whose parts take real time, killed once its part's pulses were given.
        slow = self.station("--serial", "0x200", sim=self.parts + ",realtime", timing=None,
                            power_off="1000")
        try:
            slow.stdin.write("\n")
            slow.stdin.flush()
            deadline = time.monotonic() + 60
            while not os.path.exists(self.parts.replace("{n}", "1")):
                self.assertLess(time.monotonic(), deadline, "part 1 was never begun")
                time.sleep(0.005)
            r = self.run_cli("journal", "--print", self.uri)
            self.assertIn("part 1 is being written at ", r.stderr)
            slow.kill()
            slow.communicate(timeout=60)
        finally:
            if slow.poll() is None:
                slow.kill()
                slow.wait()
        # The server sees the station's connection end, and its part's lock with it.
        deadline = time.monotonic() + 60
        while "being written" in self.run_cli("journal", "--print", self.uri).stderr:
            self.assertLess(time.monotonic(), deadline, "the killed station's part stays held")
            time.sleep(0.01)
        # The other stations go on, past the killed part's serial.
        others = [self.station("--serial", "0x200", "--count", "3") for _ in range(2)]
        errs = []
        for p in others:
            out, err = p.communicate("\n" * 10, timeout=240)
            self.assertEqual(p.returncode, 0, err)
            errs.append(err)
        self.assertEqual(sum("part 1 was begun at a station that stopped without a word" in e
                             for e in errs), 1, errs)
        text, lines = self.printed()
        self.assertEqual([line["part"] for line in lines], list(range(1, 8)))
        killed = lines[0]
        self.assertEqual((killed["serial"], killed["outcome"], killed["phase"],
                          killed["serial_used"]), (0x200, "stopped", "unknown", True))
        self.assertEqual(killed["ids"], ["0x%04X" % w for w in id_words(0x200).values()])
        # What the killed part holds is what it was given, nothing else.
        given = {a: parity(w) for a, w in cells(self.program).items() if a < 2048}
        given.update({a: parity(w) for a, w in id_words(0x200).items()})
        for address, cell in cells(self.parts.replace("{n}", "1")).items():
            if address != 0x2007 and cell != 0xFFFF:
                self.assertEqual(cell, given.get(address), hex(address))
        self.assertEqual(sorted(line["serial"] for line in lines[1:]),
                         list(range(0x201, 0x207)))
        for line in lines[1:]:
            self.assert_holds(line["part"], line["serial"])
        # Printed again, the same: nothing is in progress any more.
        again = self.run_cli("journal", "--print", self.uri)
        self.assertEqual((again.stdout, again.stderr), (text, ""))

    def test_a_file_journal_moves_into_the_database_and_prints_back_as_it_was(self):
        journal = os.path.join(self.dir, "blink.journal.jsonl")
        with open(self.parts.replace("{n}", "2"), "w") as f:
            f.write(hex_text({0x10: parity(0x0123)}))
        r = subprocess.run(self.command("batch", "--serial-into", "ids", "--serial", "0x30",
                                        "--power-off-ms", "100", "--count", "3", self.program),
                           input="\n" * 6, capture_output=True, text=True, env=self.env,
                           timeout=120)
        self.assertEqual(r.returncode, 1, r.stderr)  # part 2 refused
        with open(journal) as f:
            text = f.read()
        self.assertEqual(len(text.splitlines()), 4)
        # A file journal prints as its own lines.
        r = self.run_cli("journal", "--print", journal)
        self.assertEqual((r.returncode, r.stdout), (0, text), r.stderr)

        r = self.run_cli("journal", "--import", journal, "--journal", self.uri)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("4 parts imported", r.stdout)
        self.assert_secret_kept(r.stdout, r.stderr)
        printed, _ = self.printed()
        self.assertEqual(printed, text)
        # The used serials export alike from either.
        exported = []
        for name, source in (("file.num", journal), ("database.num", self.uri)):
            out = os.path.join(self.dir, name)
            r = self.run_cli("serials", "--export", source, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(out, "rb") as f:
                exported.append(f.read())
        self.assertEqual(exported[0], exported[1])
        self.assertEqual(exported[0].count(b"\r\n"), 2 + 3)  # three used serials
        # A second import changes nothing.
        r = self.run_cli("journal", "--import", journal, "--journal", self.uri)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("0 parts imported", r.stdout)
        self.assertIn("4 there already", r.stdout)
        self.assertEqual(self.printed()[0], text)
        # Another journal's part 3, or a serial used already, is refused: nothing imported.
        lines = [json.loads(line) for line in text.splitlines()]
        for name, changed, why in [
                ("other", dict(lines[2], time="2020-01-01T00:00:00Z"),
                 "part 3 (line 3) is in the database already with another line"),
                ("serial", dict(lines[2], part=9), "used the serial %d, which part 3 used "
                                                   "already" % lines[2]["serial"])]:
            with self.subTest(name):
                other = os.path.join(self.dir, name + ".jsonl")
                with open(other, "w") as f:
                    f.write("".join(json.dumps(line, separators=(",", ":"), sort_keys=True) + "\n"
                                    for line in lines[:2] + [changed]))
                r = self.run_cli("journal", "--import", other, "--journal", self.uri)
                self.assertEqual(r.returncode, 2, r.stdout)
                self.assertIn(why, r.stderr)
                self.assertIn("nothing was imported", r.stderr)
                self.assertEqual(self.printed()[0], text)
        # Keys of other programs (the desktop program's) and JSON's own null go in and come back.
        desktop = os.path.join(self.dir, "desktop.jsonl")
        mine = dict(lines[0], operation="write", config_source="file", ids=None, detail="\u66f8")
        own = json.dumps(mine, separators=(",", ":"), sort_keys=True, ensure_ascii=False) + "\n"
        with open(desktop, "w", encoding="utf-8") as f:
            f.write(own)
        other_db = SERVER.create_database(self.database + "_desktop")
        r = self.run_cli("journal", "--import", desktop, "--journal", other_db)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.printed(other_db)[0], own)
        # A station goes on after the imported journal's last serial.
        p = self.station("--count", "1")
        out, err = p.communicate("\n\n", timeout=120)
        self.assertEqual(p.returncode, 0, err)
        self.assertRegex(out, r"^part 5: serial 0x0033, ok, ")
        _, after = self.printed()
        self.assertEqual(after[4]["serial"], 0x33)
        self.assert_holds(5, 0x33)

    def test_a_server_lost_during_a_part_ends_the_batch_and_keeps_the_serial_used(self):
        server = pg_server.Server()
        self.addCleanup(server.stop)
        self.uri = server.create_database("lost")
        slow = self.station("--serial", "0x300", sim=self.parts + ",realtime", timing=None,
                            power_off="1000")
        try:
            slow.stdin.write("\n\n")
            slow.stdin.flush()
            deadline = time.monotonic() + 60
            while not os.path.exists(self.parts.replace("{n}", "1")):
                self.assertLess(time.monotonic(), deadline, "part 1 was never begun")
                time.sleep(0.005)
            server.halt()
            out, err = slow.communicate(timeout=120)
        finally:
            if slow.poll() is None:
                slow.kill()
                slow.wait()
        self.assertEqual(slow.returncode, 2, err)
        self.assertRegex(out, r"^part 1: serial 0x0300, ok, ")
        self.assertIn("the connection to the PostgreSQL server was lost", err)
        self.assertIn("part 1 is told above only", err)
        self.assert_secret_kept(out, err)
        server.start_server()
        _, lines = self.printed()
        self.assertEqual([(l["part"], l["serial"], l["outcome"], l["phase"], l["serial_used"])
                          for l in lines], [(1, 0x300, "stopped", "unknown", True)])
        p = self.station("--serial", "0x300", "--count", "1")
        out, err = p.communicate("\n", timeout=120)
        self.assertEqual(p.returncode, 0, err)
        self.assertRegex(out, r"^part 2: serial 0x0301, ok, ")
        self.assertIn("part 1 was begun at a station that stopped without a word", err)

    def test_errors_name_their_cause_and_never_the_password(self):
        empty = tempfile.mkdtemp(prefix="corvane_nopg_")
        self.addCleanup(shutil.rmtree, empty, True)
        down = self.uri.split("?")[0] + "?host=" + empty
        wrong = SERVER.uri(self.database, password="Pw-s3cret-wrong")
        cases = [
            ("server down", down, "the PostgreSQL server is not running or cannot be reached"),
            ("wrong password", wrong, "authentication failed"),
            ("no password", SERVER.uri(self.database, password=None),
             "the server asks for a password and none was given"),
            ("no database", SERVER.uri("nothere"), "the database does not exist"),
        ]
        for name, uri, why in cases:
            with self.subTest(name):
                for args in (["journal", "--print", uri],
                             ["--sim", self.parts, "batch", "--journal", uri, self.program]):
                    r = self.run_cli(*args, input="\n")
                    self.assertEqual(r.returncode, 2, r.stderr)
                    self.assertIn(why, r.stderr)
                    self.assert_secret_kept(r.stdout, r.stderr)
                    self.assertIn("postgresql://corvane", r.stderr)
                self.assertEqual(os.listdir(os.path.join(self.dir, "parts")), [])
        # The password from a password file instead of the URI.
        passfile = os.path.join(self.dir, "pgpass")
        with open(passfile, "w") as f:
            f.write("*:*:*:%s:%s\n" % (pg_server.USER, pg_server.PASSWORD.replace(":", "\\:")))
        os.chmod(passfile, 0o600)
        r = self.run_cli("--sim", self.parts, "--timing", "0", "batch", "--power-off-ms", "100",
                         "--journal", SERVER.uri(self.database, password=None), self.program,
                         input="\nq\n", env=dict(self.env, PGPASSFILE=passfile))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stdout, r"^part 1: serial none, ok, ")
        # A schema newer than this program's is refused, naming it.
        SERVER.psql(self.database, "UPDATE corvane_journal_schema SET version = 7")
        for args in (["journal", "--print", self.uri],
                     ["--sim", self.parts, "batch", "--journal", self.uri, self.program]):
            r = self.run_cli(*args, input="\n")
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("schema version 7, newer than this program's (1)", r.stderr)
        self.assertEqual(os.listdir(os.path.join(self.dir, "parts")), ["part-1.hex"])


if __name__ == "__main__":
    CLI, EXAMPLES = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
