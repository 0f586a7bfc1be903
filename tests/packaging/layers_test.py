#!/usr/bin/env python3
"""The layers of the code include downward only.

Each folder may include headers of the folders below it and its own, never one above it nor one
beside it: the programs (app/shell, app/cli) over the batch and the settings (app/batch,
app/settings), over the runs (app/operations), over the library's doors (device/internal,
device/include); the library's own code (device/src) over its doors alone. A header is found by its
name among the folders' headers (every name stands in one folder only, which the test holds too).
"""
import os
import re
import sys
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DOORS = {"device/internal", "device/include"}
RUNS = {"app/operations"} | DOORS
BELOW = {
    "app/shell": {"app/batch", "app/settings"} | RUNS,
    "app/cli": {"app/batch", "app/settings"} | RUNS,
    "app/batch": RUNS,
    "app/settings": RUNS,
    "app/operations": DOORS,
    "device/src": DOORS,
    "device/internal": {"device/include"},
    "device/include": set(),
}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def sources(folder):
    for directory, _, names in os.walk(os.path.join(ROOT, folder)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(directory, name)


def header_folders():
    found = {}
    for folder in BELOW:
        for path in sources(folder):
            if path.endswith(".h"):
                found.setdefault(os.path.basename(path), set()).add(folder)
    return found


def upward_includes(below=BELOW):
    """Every include of a header from a folder the including folder may not reach."""
    headers = header_folders()
    wrong = []
    for folder, reachable in below.items():
        for path in sources(folder):
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    for owner in headers.get(os.path.basename(match.group(1)), ()):
                        if owner != folder and owner not in reachable:
                            wrong.append("%s:%d includes %s (%s)" % (
                                os.path.relpath(path, ROOT), number, match.group(1), owner))
    return wrong


class Layers(unittest.TestCase):
    def test_every_header_name_stands_in_one_folder(self):
        twice = {name: sorted(folders) for name, folders in header_folders().items()
                 if len(folders) > 1}
        self.assertEqual(twice, {})

    def test_no_folder_includes_a_header_above_or_beside_it(self):
        self.assertEqual(upward_includes(), [])

    def test_the_check_sees_the_includes_it_judges(self):
        # With the runs' folder forbidden the library's doors, its includes of them are found.
        forbidden = dict(BELOW, **{"app/operations": set()})
        found = upward_includes(forbidden)
        self.assertTrue(any(line.startswith("app/operations/") and "(device/internal)" in line
                            for line in found), found[:5])


if __name__ == "__main__":
    sys.exit(unittest.main())
