#!/usr/bin/env python3
"""The bash completion of corvane-cli, driven in bash as bash-completion drives it: the function
that `complete -p corvane-cli` names, called with COMP_WORDS and COMP_CWORD as bash sets them.
The options it must offer are read here from the program's own help, on their own.

usage: completion_test.py COMPLETION_FILE CORVANE_CLI
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

from installed_tree import help_options, help_subcommands

COMPLETION = None
CLI = None

# Sources the completion, checks that it is registered for corvane-cli, then completes the words
# given as arguments (the last one is the word under the cursor), as bash splits a command line:
# "--port=0x3" is the three words "--port" "=" "0x3".
DRIVER = r"""
set -u
source "$1"
completion=$(complete -p corvane-cli) || exit 3
[[ $completion =~ -F\ ([^ ]+) ]] || exit 4
function=${BASH_REMATCH[1]}
shift
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="${COMP_WORDS[*]}"
COMP_POINT=${#COMP_LINE}
"$function" corvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""


class CompletionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="corvane_completion_")
        for name in ("blink.hex", "blank.hex", "notes.txt"):
            open(os.path.join(cls.work, name), "w").close()
        os.mkdir(os.path.join(cls.work, "parts"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, True)

    def complete(self, *words):
        """What the completion offers after `corvane-cli WORDS`, the last word being completed."""
        # The program as the command line names it: the first word.
        r = subprocess.run(["bash", "--norc", "--noprofile", "-c", DRIVER, "driver", COMPLETION,
                            CLI, *words], capture_output=True, text=True, cwd=self.work,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        return [line for line in r.stdout.splitlines() if line]

    def test_words_before_a_subcommand(self):
        subcommands = help_subcommands(CLI)
        self.assertEqual(set(subcommands), {"write", "batch", "serials", "journal", "verify",
                                            "blank-check", "read-config", "read", "checksum",
                                            "line-test", "ports", "parts"})
        cases = [
            (("",), subcommands),
            (("b",), ["batch", "blank-check"]),
            (("bl",), ["blank-check"]),
            (("read",), ["read-config", "read"]),
            (("-",), help_options(CLI)),
            (("--s",), ["--sim"]),
            # The value of --sim is not the subcommand.
            (("--sim", "write", ""), subcommands),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(self.complete(*words)), sorted(expected))

    def test_every_option_of_every_subcommand_and_of_the_program(self):
        program = help_options(CLI)
        for subcommand in help_subcommands(CLI):
            with self.subTest(subcommand=subcommand):
                expected = set(help_options(CLI, subcommand)) | set(program)
                self.assertEqual(set(self.complete(subcommand, "-")), expected)
                # After options of the program and their values too.
                self.assertEqual(set(self.complete("--port", "0x378", "-q", subcommand, "--")),
                                 {o for o in expected if o.startswith("--")})

    def test_option_values(self):
        ports = ["0x278", "0x378", "0x3BC", "0x40", "0x140"]
        cases = [
            (("--port", ""), ports),
            (("--port", "0x3"), ["0x378", "0x3BC"]),
            (("--port", "=", ""), ports),
            (("--port", "=", "0x2"), ["0x278"]),
            (("write", "--osc", ""), ["HS", "XT", "RC", "LP"]),
            (("--sim", "p.hex", "verify", "--wdt", ""), ["on", "off"]),
            (("write", "--boden", "o"), ["on", "off"]),
            (("write", "--parity", "of"), ["off"]),
            # Numbers and words of the user's own: nothing to offer.
            (("--timing", ""), []),
            (("line-test", "--step-ms", ""), []),
            (("write", "--config", ""), []),
            # The batch's numbers and layouts are the user's own.
            (("batch", "--serial-into", ""), []),
            (("batch", "--serial", ""), []),
            (("batch", "--count", ""), []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(self.complete(*words), expected)

    def test_file_names(self):
        everything = ["blank.hex", "blink.hex", "notes.txt", "parts"]
        cases = [
            (("--sim", ""), everything),
            (("--sim", "bl"), ["blank.hex", "blink.hex"]),
            (("--sim", "=", "n"), ["notes.txt"]),
            (("write", ""), everything),
            (("write", "--rs-mode", "bli"), ["blink.hex"]),
            (("--sim", "part.hex", "verify", "--osc", "HS", "p"), ["parts"]),
            (("read", "--force", "n"), ["notes.txt"]),
            (("batch", "--serial-into", "ids", "bli"), ["blink.hex"]),
            (("batch", "--journal", "n"), ["notes.txt"]),
            # No FILE: nothing to offer.
            (("blank-check", ""), []),
            (("ports", ""), []),
        ]
        for words, expected in cases:
            with self.subTest(words=words):
                self.assertEqual(sorted(self.complete(*words)), expected)

    def test_no_second_subcommand(self):
        # "re" would be read and read-config; no file here starts with it.
        self.assertEqual(self.complete("write", "re"), [])


if __name__ == "__main__":
    COMPLETION, CLI = sys.argv[1], os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1], verbosity=2)
