"""What the Python end-to-end tests share: the word encoding, a strict Intel HEX reader of their
own (independent of the project's loader), and a test case with a fresh simulated part."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest

import independent_checksum


def parity(word):
    """The 16-bit line form of a 14-bit word: the word in bits 15..2, odd parity of its odd bits in
    bit 1, even parity of its even bits in bit 0."""
    w = word & 0x3FFF
    even = sum((w >> b) & 1 for b in range(0, 14, 2))
    odd = sum((w >> b) & 1 for b in range(1, 14, 2))
    return (w << 2) | (1 if even % 2 else 0) | (0 if odd % 2 else 2)


END = ":00000001FF\r\n"

# The PIC16C715's program words as its description gives them (`corvane-cli parts`), for the
# tests that restate its memory; set by SimPartCase.setUpClass (program_words below).
WORDS = 2048


def program_words(cli):
    """The PIC16C715's program words as `corvane-cli parts` lists them."""
    out = subprocess.run([cli, "parts"], capture_output=True, text=True, check=True,
                         timeout=60).stdout
    return int(re.search(r"^PIC16C715 \(p16c715\): (\d+) program words", out, re.M)[1])


def record(address, data, kind=0):
    """One Intel HEX record with its checksum and CR LF."""
    raw = bytes([len(data), address >> 8, address & 0xFF, kind]) + bytes(data)
    return ":" + (raw + bytes([-sum(raw) & 0xFF])).hex().upper() + "\r\n"


def hex_text(words, config=None):
    """INHX32 text of {word address: 16-bit value}, low byte first, as gpasm and the part file."""
    text = record(0, [0, 0], kind=4)
    for a, w in sorted(words.items()):
        text += record(2 * a, [w & 0xFF, w >> 8])
    if config is not None:
        text += record(0x400E, [config & 0xFF, config >> 8])
    return text + END


def hex_words(path):
    """Words of an Intel HEX file by word address; fails on a bad checksum or a missing end."""
    data, upper, ended = {}, 0, False
    with open(path, "rb") as f:
        for line in f.read().decode("ascii").split("\r\n"):
            if not line:
                continue
            raw = bytes.fromhex(line[1:])
            assert line[0] == ":" and sum(raw) & 0xFF == 0, line
            count, address, kind = raw[0], (raw[1] << 8) | raw[2], raw[3]
            if kind == 4:
                upper = (raw[4] << 24) | (raw[5] << 16)
            elif kind == 1:
                ended = True
            elif kind == 0:
                for i in range(count):
                    data[upper + address + i] = raw[4 + i]
    assert ended, path + " has no end record"
    return {a // 2: data.get(a, 0xFF) | (data.get(a + 1, 0xFF) << 8)
            for a in data if a % 2 == 0}


def checksum_line(words, config=0x3F32, ids=None):
    """The line corvane-cli prints after a write, verify or read that ended Ok, summed here by the
    programming document's rule for the part: the program words 0.. that CP1:CP0 (bits 5:4)
    leave readable, erased (3FFF) where `words` ({word address: word}) has none, the 14-bit
    configuration word, and under protection the ID words' low nibbles, ID 0 first (erased
    without `ids`)."""
    total, protected = independent_checksum.device_checksum(
        lambda a: words.get(a, 0x3FFF), config, lambda i: ids[i] if ids else 0xF, WORDS)
    return "Checksum %s%04X\n" % ("(CP) " if protected else "", total)


class SimPartCase(unittest.TestCase):
    """A fresh folder with a simulated part's file, its line trace and a settings folder of its
    own, so the default port never comes from the user's settings."""

    prefix = "corvane_test_"
    cli = None  # the corvane-cli under test, set by the test's main from its command line
    text = True  # run_cli gives stdout and stderr as str; False gives the bytes

    @classmethod
    def setUpClass(cls):
        global WORDS
        if cls.cli is not None:
            WORDS = program_words(cls.cli)

    @property
    def words(self):
        """The PIC16C715's program words (its description's)."""
        return WORDS


    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix=self.prefix)
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.part = os.path.join(self.dir, "part.hex")
        self.trace = os.path.join(self.dir, "trace")
        self.env = dict(os.environ)
        self.env["CORVLINK_TRACE"] = self.trace
        self.env["XDG_CONFIG_HOME"] = os.path.join(self.dir, "config")
        self.env.pop("CORVLINK_PORT", None)
        # The program's own (Japanese) face, whatever the locale; a test of the faces sets another.
        self.env["CORVANE_LANG"] = "ja"

    def trace_lines(self):
        """The trace without its comment lines; empty when there is none yet."""
        if not os.path.exists(self.trace):
            return []
        with open(self.trace) as f:
            return [line.rstrip("\n") for line in f if not line.startswith("#")]

    def cli_command(self, *args, sim=None, timing="0"):
        """corvane-cli on the test's part; timing=None leaves out --timing (the fixed count)."""
        sim = self.part if sim is None else sim
        return [self.cli, "--sim", sim] + ([] if timing is None else ["--timing", timing]) + \
            list(args)

    def run_cli(self, *args, sim=None, timing="0"):
        """cli_command run to its end with the test's environment, its output caught."""
        return subprocess.run(self.cli_command(*args, sim=sim, timing=timing), env=self.env,
                              capture_output=True, text=self.text, timeout=120)

    def put(self, name, data):
        """A file of the test's folder with data (str or bytes) as it is; its path."""
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data.encode() if isinstance(data, str) else data)
        return path

    def fresh_part(self):
        """No part file and no trace: the next run starts on an erased part."""
        for path in (self.part, self.trace):
            if os.path.exists(path):
                os.remove(path)
