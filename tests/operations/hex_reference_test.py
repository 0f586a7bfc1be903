#!/usr/bin/env python3
"""The HEX loader against Python's intelhex, word for word: every file the loader takes (the fuzz
seeds, the examples, a table of hostile files) gives the image, ID words and configuration word
that intelhex reads from it. The loader's image comes from hex_image_dump.

usage: hex_reference_test.py HEX_IMAGE_DUMP FUZZ_CORPUS_DIR EXAMPLES_DIR
"""
import io
import os
import subprocess
import sys
import unittest

import intelhex

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import END, record  # noqa: E402

DUMP = None
CORPUS = None
EXAMPLES = None


def ours(data):
    """(message, None) when the loader refuses the bytes, (None, image) when it takes them."""
    r = subprocess.run([DUMP, "-"], input=data, capture_output=True, timeout=60, check=True)
    lines = r.stdout.decode().splitlines()
    if lines[0].startswith("error "):
        return lines[0][len("error "):], None
    assert lines[0] == "ok", lines[0]
    image = {"words": {}, "ids": {}, "config": None}
    for line in lines[1:]:
        kind, *numbers = line.split()
        numbers = [int(n, 16) for n in numbers]
        if kind == "word":
            image["words"][numbers[0]] = numbers[1]
        elif kind == "id":
            image["ids"][numbers[0]] = numbers[1]
        else:
            image["config"] = numbers[0]
    return None, image


def as_the_loader_reads(text):
    """The text as far as the loader reads it: blanks after a record's checksum dropped (intelhex
    refuses them, the loader takes them), and nothing after the end record (a DOS end-of-file mark
    there, with or without a line end before it)."""
    lines = []
    for line in text.splitlines(True):
        body = line.rstrip("\r\n")
        ending = line[len(body):]
        end_record = body.upper().startswith(":00000001FF")
        body = body.rstrip(" \t")
        if end_record:
            lines.append(":00000001FF" + ending)
            break
        lines.append(body + ending)
    return "".join(lines)


def intelhex_refuses(data):
    """Whether intelhex refuses the bytes as they stand."""
    try:
        intelhex.IntelHex().loadhex(io.StringIO(data.decode("latin-1"), newline=""))
    except intelhex.IntelHexError:
        return True
    return False


def theirs(data):
    """What intelhex reads from the bytes, as the loader's image: program words of the image
    (0..8191) that are not 0xFFFF, ID words, configuration word; or the exception it raised."""
    h = intelhex.IntelHex()
    try:
        h.loadhex(io.StringIO(as_the_loader_reads(data.decode("latin-1")), newline=""))
    except intelhex.IntelHexError as e:
        return e, None
    buf = {a: v for a, v in h.todict().items() if isinstance(a, int)}
    half = [a for a in buf if a ^ 1 not in buf]
    words = {a // 2: buf[a] | (buf[a + 1] << 8) for a in buf if a % 2 == 0 and a + 1 in buf}
    return None, {
        "half": half,
        "words": {a: w for a, w in words.items() if a < 8192 and w != 0xFFFF},
        "ids": {i: words[0x2000 + i] for i in range(4) if 0x2000 + i in words},
        "config": words.get(0x2007),
    }


class HexReferenceTest(unittest.TestCase):
    def assert_same_as_intelhex(self, data):
        """The loader's image when it takes the bytes, compared word for word; None if refused."""
        message, image = ours(data)
        if image is None:
            return message
        error, reference = theirs(data)
        self.assertIsNone(error, "the loader took a file that intelhex refuses")
        self.assertEqual(reference["half"], [], "the loader took a file with half a word")
        self.assertEqual(image["words"], reference["words"])
        self.assertEqual(image["ids"], reference["ids"])
        self.assertEqual(image["config"], reference["config"])
        return None

    def test_seeds_and_examples_load_as_intelhex_reads_them(self):
        taken = 0
        seeds = sorted(os.listdir(CORPUS))
        for name in seeds:
            with self.subTest(seed=name):
                with open(os.path.join(CORPUS, name), "rb") as f:
                    taken += self.assert_same_as_intelhex(f.read()) is None
        self.assertGreater(taken, len(seeds) // 2)  # the seeds are mostly real programs
        for name in sorted(n for n in os.listdir(EXAMPLES) if n.endswith(".hex")):
            with self.subTest(example=name):
                with open(os.path.join(EXAMPLES, name), "rb") as f:
                    self.assertIsNone(self.assert_same_as_intelhex(f.read()))

    def test_hostile_files_load_as_intelhex_reads_them_or_are_refused(self):
        words01 = record(0, [0x01, 0x28, 0x02, 0x30])
        config = record(0x400E, [0x32, 0x3F])
        cases = [
            # Taken, and the image is intelhex's.
            ("the end record alone", END, None),
            ("a segment base inside the program memory",
             record(0, [0x00, 0x10], kind=2) + record(0, [0x05, 0x28]) + END, None),
            ("a linear base of 0, then a segment base",
             record(0, [0, 0], kind=4) + words01 + record(0, [0x00, 0x20], kind=2) +
             record(4, [0x11, 0x00]) + END, None),
            ("a linear base above the image, and back",
             words01 + record(0, [0, 1], kind=4) + record(0, [0x55, 0x05]) +
             record(0, [0, 0], kind=4) + record(8, [0x66, 0x06]) + END, None),
            ("a segment base that reaches the configuration word",
             words01 + record(0, [0x04, 0x00], kind=2) + record(0x0E, [0x32, 0x3F]) + END, None),
            ("records in any order", record(0x20, [0x0D, 0x0D]) + words01 + END, None),
            ("the erased words of a fill tool",
             words01 + record(4, [0xFF, 0xFF] * 8) + record(0xFFE, [0xFF, 0xFF]) + END, None),
            ("ID words and configuration word",
             words01 + record(0x4000, [1, 0, 2, 0, 0xFF, 0xFF, 0x0F, 0]) + config + END, None),
            ("lower-case digits", words01.lower() + END.lower(), None),
            ("bare LF line ends", (words01 + config + END).replace("\r\n", "\n"), None),
            ("empty lines", words01 + "\r\n\n" + config + END, None),
            ("blanks after the checksum", words01.replace("\r\n", " \t \r\n") + END, None),
            ("a DOS end-of-file mark right after the end record", words01 + END[:-2] + "\x1a",
             None),
            ("a DOS end-of-file mark after the end record's line end", words01 + END + "\x1a", None),
            ("a DOS end-of-file mark after the end record's CR", words01 + END[:-1] + "\x1a",
             None),
            ("a start address record", record(0, [0, 0, 0, 0], kind=3) + words01 + END, None),
            ("lines after the end record", words01 + END + "garbage\r\n", None),
            # Refused: half words, a word twice, words the part cannot hold, a file cut short.
            ("an odd byte address", record(1, [0x34, 0x12]) + END, "[奇数アドレス 1行目]"),
            ("an odd byte address from a segment base",
             record(0, [0x00, 0x01], kind=2) + record(1, [0x34, 0x12]) + END,
             "[奇数アドレス 2行目]"),
            ("an odd byte count", words01 + record(4, [0x34, 0x12, 0x56]) + END,
             "[奇数バイト数 2行目]"),
            ("one byte", record(0, [0x34]) + END, "[奇数バイト数 1行目]"),
            ("word 0 twice", record(0, [0x05, 0x28]) + record(0, [0x06, 0x28]) + END,
             "[アドレス重複 2行目]"),
            ("word 5 twice", record(10, [0x05, 0x28]) + record(10, [0x05, 0x28]) + END,
             "[アドレス重複 2行目]"),
            ("a word twice through a segment base",
             record(0x10, [0x05, 0x28]) + record(0, [0x00, 0x01], kind=2) +
             record(0, [0x06, 0x28]) + END, "[アドレス重複 3行目]"),
            ("the configuration word twice", words01 + config + config + END,
             "[アドレス重複 3行目]"),
            ("a word of 15 bits", record(0, [0x00, 0x40]) + END, "[14ビット超 1行目]"),
            ("a word beyond the part", record(0x1000, [0x00, 0x10]) + END,
             "[データが多すぎます 2]"),
            ("a copy cut short", words01 + config, "[終了レコード無し]"),
            ("an end record with data", words01 + record(0, [0], kind=1), "[レコード種別異常]"),
            ("a linear base record with an address",
             record(2, [0, 0], kind=4) + words01 + END, "[レコード種別異常]"),
            ("two start address records",
             record(0, [0, 0, 0, 0], kind=3) + words01 + record(0, [0, 0, 0, 0], kind=5) + END,
             "[レコード種別異常]"),
            ("a wrong checksum", words01[:-4] + "00\r\n" + END, "[チェックサム異常]"),
        ]
        for name, text, message in cases:
            with self.subTest(name):
                self.assertEqual(self.assert_same_as_intelhex(text.encode("latin-1")), message)

    def test_a_record_ends_at_its_checksum_as_intelhex_has_it(self):
        """Both refuse what stands after a record's checksum: a byte count that lost digits (whose
        shortened record happens to end at a valid checksum), a second record on the line, letters;
        blanks alone are the loader's tolerance."""
        # The record of four bytes at 0 with its byte count cut to 02: its first two bytes, then
        # its third byte, which is their checksum, then the rest.
        whole = record(0, [0x01, 0x28, 0xD5, 0x30])
        cut = ":02" + whole[3:]
        self.assertEqual(cut.rstrip("\r\n")[9:15], "0128D5")
        cases = [
            ("a byte count that lost digits", cut + END),
            ("two records on one line",
             record(0, [0x01, 0x28]).rstrip("\r\n") + record(2, [0x02, 0x30]) + END),
            ("letters after the checksum", record(0, [0x01, 0x28]).replace("\r\n", "ZZ\r\n") + END),
            ("a DOS end-of-file mark after a data record",
             record(0, [0x01, 0x28]).replace("\r\n", "\x1a\r\n") + END),
        ]
        for name, text in cases:
            with self.subTest(name):
                data = text.encode("latin-1")
                self.assertTrue(intelhex_refuses(data))
                message, _ = ours(data)
                self.assertEqual(message, "[ファイル異常 10]")


if __name__ == "__main__":
    DUMP, CORPUS, EXAMPLES = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
