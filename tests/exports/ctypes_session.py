#!/usr/bin/env python3
"""Drives libcorvlink.so from outside the project, as any program that binds its C ABI would.

First asks WriterLineSet for a byte that is no line byte, which must be refused before anything
is made: no trace file, no lock on the part. Then runs one session on a simulated part:
WriterInit, WriterModeSet, RomCodeWrite x3, RomCodeRead x3, ConfigWrite, ConfigRead, WriterInit;
then checks the trace line by line against the line traffic computed here from the adapter's
protocol, and the part's file for the programmed words. Like a program written before
WriterTimingSet existed, it never calls it: the library then keeps the counting loop. Last, the
pulses the library measured and noted in the trace; and a second run on a part of its own
(WriterPortSelect) with shorter bit waits (WriterBitWaitSet).

usage: ctypes_session.py LIBRARY WORKDIR
"""
import ctypes
import fcntl
import os
import subprocess
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import parity  # noqa: E402

PORT = 0x378
OK = 0xFFFFF
TIMING = 25  # bit waits of 2, pulses of 25


class Expected:
    """The trace a session must leave, built from the adapter's line bytes."""

    def __init__(self):
        self.lines = []

    def w(self, byte):
        self.lines.append("W %04X %02X" % (PORT, byte))

    def p(self, count):
        self.lines.append("P %d" % count)

    def one(self, t):
        self.w(0x0B); self.p(t); self.w(0x09); self.p(t); self.w(0x08)

    def zero(self, t):
        self.w(0x0A); self.p(t); self.w(0x08); self.p(t)

    def command(self, code, t):
        for bit in range(6):
            (self.one if (code >> bit) & 1 else self.zero)(t)

    def frame(self, code, data, t):
        self.command(code, t)
        self.w(0x0C); self.p(t); self.w(0x08)
        self.zero(t)
        for bit in range(16):
            (self.one if (data >> bit) & 1 else self.zero)(t)
        self.zero(t)

    def read(self, word, t):
        self.command(4, t)
        self.w(0x0C); self.p(t)
        self.w(0x0E); self.p(t); self.w(0x0C); self.p(t)
        for bit in range(16):
            self.w(0x0E); self.p(t); self.w(0x0C)
            # The adapter returns the part's data line inverted on bit 7 of the status register.
            self.lines.append("R %04X %02X" % (PORT + 1, 0x7F if (word >> bit) & 1 else 0xFF))
            self.p(t)
        self.w(0x0E); self.p(t); self.w(0x0C); self.p(t)
        self.w(0x08)

    def program(self, encoded, readback, t, pulse):
        self.frame(2, encoded, t)
        self.command(8, t)
        self.p(pulse)
        self.command(14, t)
        self.read(readback, t)


def hex_word(path, a):
    """Word `a` of a part's file, read by an Intel HEX reader of its own: words low byte first at
    2 x address."""
    memory = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            assert line.startswith(":"), line
            raw = bytes.fromhex(line[1:])
            assert sum(raw) & 0xFF == 0, "bad checksum: " + line
            count, address, kind = raw[0], (raw[1] << 8) | raw[2], raw[3]
            if kind == 0:
                for i in range(count):
                    memory[address + i] = raw[4 + i]
    return memory.get(2 * a, 0xFF) | (memory.get(2 * a + 1, 0xFF) << 8)


def main():
    library, workdir = sys.argv[1], sys.argv[2]
    part = os.path.join(workdir, "p.hex")
    trace = os.path.join(workdir, "t")
    lock = part + ".lock"
    for f in (part, lock, trace):
        if os.path.exists(f):
            os.remove(f)
    os.environ["CORVLINK_PORT"] = "sim:" + part
    os.environ["CORVLINK_TRACE"] = trace

    lib = ctypes.CDLL(library)
    for name in ("MakeParity", "ElseCheck", "RomCodeWrite", "RomCodeRead", "ConfigWrite",
                 "ConfigRead", "WriterInit", "WriterModeSet", "WriterPortOpen", "WriterTimingSet",
                 "WriterPulseStat", "WriterLineSet", "WriterBitWaitSet", "WriterPortSelect"):
        getattr(lib, name).restype = ctypes.c_int
    assert lib.WriterLineSet(PORT, 0x35) == -1
    for f in (trace, lock):
        assert not os.path.exists(f), "a refused line byte made " + f
    reason = ctypes.create_string_buffer(256)
    assert lib.WriterPortOpen(PORT, reason, 256) == 0, reason.value

    words = [0x2805, 0x3FFF, 0x0000]
    lib.WriterInit(PORT)
    lib.WriterModeSet(PORT)
    results = [lib.RomCodeWrite(0, PORT, w, TIMING) for w in words]
    lib.WriterInit(PORT)
    lib.WriterModeSet(PORT)
    reads = [lib.RomCodeRead(PORT, TIMING) for _ in words]
    lib.WriterInit(PORT)
    lib.WriterModeSet(PORT)
    config = lib.ConfigWrite(PORT, 0x3F32, TIMING)
    lib.WriterInit(PORT)
    lib.WriterModeSet(PORT)
    config_read = lib.ConfigRead(PORT, TIMING)
    lib.WriterInit(PORT)

    assert results == [OK, OK, OK], [hex(r) for r in results]
    assert reads == [parity(w) for w in words], [hex(r) for r in reads]
    assert config == OK, hex(config)
    assert config_read == 0xFCCB, hex(config_read)

    t = TIMING // 10
    e = Expected()
    e.w(0x34); e.w(0x10); e.w(0x08)
    for w in words:
        e.program(parity(w), parity(w), t, TIMING)
        e.command(6, t)
    e.w(0x34); e.w(0x10); e.w(0x08)
    for w in words:
        e.read(parity(w), t)
        e.command(6, t)
    e.w(0x34); e.w(0x10); e.w(0x08)
    e.frame(0, 0xFFFF, t)
    for _ in range(7):
        e.command(6, t)
    e.program(parity(0x3F32), parity(0x3F32) | 3, t, TIMING)
    e.w(0x34); e.w(0x10); e.w(0x08)
    e.frame(0, 0xFFFF, t)
    for _ in range(7):
        e.command(6, t)
    e.read(0xFCCB, t)
    e.w(0x34)

    # The trace is flushed at every idle byte, so it is whole now, before the library unloads.
    with open(trace) as f:
        whole = [line.rstrip("\n") for line in f]
    got = [line for line in whole if not line.startswith("#")]
    if got != e.lines:
        for i, (a, b) in enumerate(zip(got, e.lines)):
            if a != b:
                sys.exit("trace differs at line %d: got %r, expected %r" % (i + 1, a, b))
        sys.exit("trace has %d lines, expected %d" % (len(got), len(e.lines)))

    def word(a):
        return hex_word(part, a)
    for a, w in enumerate(words):
        assert word(a) == parity(w), (a, hex(word(a)))
    assert word(3) == 0xFFFF
    assert (word(0x2007) | 3) == 0xFCCB, hex(word(0x2007))
    # Four pulses (three words and the configuration word), each measured and noted right after
    # its wait; the program never said what its TimingCount stands for.
    notes = [i for i, line in enumerate(whole) if line.startswith("# programming pulse ")]
    assert len(notes) == 4, notes
    for i in notes:
        assert whole[i - 1] == "P %d" % TIMING, whole[i - 1]
        assert whole[i].endswith(" us"), whole[i]
    assert lib.WriterPulseStat(0) == 4  # kPulseCount
    shortest, median, longest, p99 = (lib.WriterPulseStat(k) for k in (1, 2, 3, 4))
    assert 0 <= shortest <= median <= p99 <= longest, (shortest, median, p99, longest)
    assert lib.WriterPulseStat(6) == -1 and lib.WriterPulseStat(-1) == -1
    assert lib.WriterPulseStat(5) == 4  # kPulseClear: how many it forgot
    assert lib.WriterPulseStat(0) == 0 and lib.WriterPulseStat(3) == 0
    assert lib.WriterTimingSet(10000) == 0  # the counting loop was in force
    assert lib.WriterTimingSet(0) == 10000

    # The next run on a part of its own, with shorter bit waits: the first part let go at the
    # select, and kept as it was; a malformed setting refused with WriterPortOpen's code.
    assert lib.WriterBitWaitSet(0) == -1 and lib.WriterBitWaitSet(11) == -1
    assert lib.WriterBitWaitSet(2) == 0
    lib.WriterPortSelect.argtypes = [ctypes.c_char_p]
    assert lib.WriterPortSelect(b"lpt1") == 1  # kPortBadSetting
    assert lib.WriterPortOpen(PORT, reason, 256) == 1 and b'"lpt1"' in reason.value, reason.value
    second = os.path.join(workdir, "p2.hex")
    for f in (second, second + ".lock"):
        if os.path.exists(f):
            os.remove(f)
    assert lib.WriterPortSelect(("sim:" + second).encode()) == 0
    with open(lock, "w") as held:
        fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)  # free: raises if still held
        fcntl.flock(held, fcntl.LOCK_UN)
    lib.WriterInit(PORT)
    lib.WriterModeSet(PORT)
    assert lib.RomCodeWrite(0, PORT, 0x1234, 1000) == OK
    lib.WriterInit(PORT)
    with open(trace) as f:
        after = [line.rstrip("\n") for line in f][len(whole):]
    assert {line for line in after if line.startswith("P ")} == {"P 20", "P 1000"}, after[:20]
    assert hex_word(second, 0) == parity(0x1234), hex(hex_word(second, 0))
    assert hex_word(part, 0) == parity(words[0]), hex(hex_word(part, 0))
    # The part: every spelling of a listed part's name is taken, anything else refused with -1
    # and nothing changed (MakeParity still the PIC16C715's).
    lib.WriterPartSelect.argtypes = [ctypes.c_char_p]
    lib.WriterPartSelect.restype = ctypes.c_int
    for name in (b"PIC16C715", b"p16c715", b"16c715", b"pic16C715"):
        assert lib.WriterPartSelect(name) == 0, name
    for name in (b"p16c71", b"", b"16c7150", None):
        assert lib.WriterPartSelect(name) == -1, name
    assert lib.MakeParity(0x1234) == 0x48D3
    contexts(lib, workdir, trace, second)
    print("ok: %d trace lines, words and configuration word in %s, 4 pulses; then %s; two "
          "contexts of their own on two threads" % (len(got), part, second))


def contexts(lib, workdir, process_trace, process_part):
    """Two contexts of their own, each driven from a thread of its own at the same time: each
    part gets its own words, each context's trace and pulses are its own, and the process's
    context (still on `process_part`) is untouched."""
    lib.WriterContextOpen.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    for name in ("WriterContextOpen", "WriterContextUse", "WriterContextClose"):
        getattr(lib, name).restype = ctypes.c_int
    with open(process_trace) as f:
        process_lines = f.read()
    sockets = []
    for n in (1, 2):
        part = os.path.join(workdir, "socket%d.hex" % n)
        trace = os.path.join(workdir, "socket%d.trace" % n)
        for f in (part, part + ".lock", trace):
            if os.path.exists(f):
                os.remove(f)
        handle = lib.WriterContextOpen(("sim:" + part).encode(), trace.encode())
        assert handle > 0, handle
        sockets.append((handle, part, trace))
    assert sockets[0][0] != sockets[1][0]
    assert lib.WriterContextUse(987654) == -1  # no such context: nothing changes
    results = {}

    def run(handle, word):
        assert lib.WriterContextUse(handle) == 0  # the thread came from the process's context
        lib.WriterTimingSet(1000)
        assert lib.WriterPulseStat(0) == 0
        lib.WriterInit(PORT)
        lib.WriterModeSet(PORT)
        got = [lib.RomCodeWrite(0, PORT, word + i, TIMING) for i in range(8)]
        lib.WriterInit(PORT)
        results[handle] = (got, lib.WriterPulseStat(0))
        assert lib.WriterContextUse(0) == handle

    threads = [threading.Thread(target=run, args=(handle, 0x100 * n))
               for n, (handle, _, _) in enumerate(sockets, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for n, (handle, part, trace) in enumerate(sockets, 1):
        got, pulses = results[handle]
        assert got == [OK] * 8, [hex(r) for r in got]
        assert pulses == 8, pulses
        for i in range(8):
            assert hex_word(part, i) == parity(0x100 * n + i), (part, i, hex(hex_word(part, i)))
        with open(trace) as f:
            accesses = [line for line in f if line[0] in "WR"]
        assert accesses[0] == "W 0378 34\n" and accesses[-1] == "W 0378 34\n", accesses[:2]
        assert lib.WriterContextClose(handle) == 0
        assert lib.WriterContextClose(handle) == -1
        with open(part + ".lock", "w") as held:  # closed: its lock let go
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
            fcntl.flock(held, fcntl.LOCK_UN)
    # The process's context: its part, its trace and its pulses as they were.
    with open(process_trace) as f:
        assert f.read() == process_lines
    assert hex_word(process_part, 0) == parity(0x1234)
    assert hex_word(process_part, 1) == 0xFFFF
    assert lib.WriterPulseStat(0) == 1


if __name__ == "__main__":
    main()
