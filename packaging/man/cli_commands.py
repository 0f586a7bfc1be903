#!/usr/bin/env python3
"""Writes the COMMANDS section of corvane-cli.1, for help2man's --include, from the program's own
help: each subcommand of `corvane-cli --help` with its usage line, its description, its FILE and
every option of `corvane-cli SUBCOMMAND --help`. So the man page lists what the program takes.

usage: cli_commands.py CORVANE_CLI OUTPUT
"""
import re
import subprocess
import sys


def run_help(cli, *words):
    r = subprocess.run([cli, *words, "--help"], capture_output=True, text=True, timeout=60,
                       check=True)
    return r.stdout


def entries(text, section):
    """(head, description) of each entry in a section ("Options:") of CLI11's help: a head line
    indented by two spaces, its description after two or more spaces or on lines indented
    further."""
    found, inside = [], False
    for line in text.splitlines():
        if not line.startswith(" "):
            inside = line == section
            continue
        if not inside or not line.strip():
            continue
        if re.match(r"  \S", line):
            head, _, description = line.strip().partition("  ")
            found.append([head, description.strip()])
        elif found:
            found[-1][1] = (found[-1][1] + " " + line.strip()).strip()
    return found


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def option_item(head, description):
    """.TP entry: names in bold, the value's type in italics, then what it excludes or needs."""
    usage = re.split(r"\s(?=(?:Excludes|Needs):)", head, maxsplit=1)[0]
    relations = re.findall(r"(Excludes|Needs):((?:\s+-\S+)+)", head)
    words = usage.split()
    names = ", ".join("\\fB%s\\fR" % roff(n) for n in words[0].split(","))
    value = " ".join(words[1:])
    lines = [".TP", names + (" \\fI%s\\fR" % roff(value) if value else "")]
    text = description[:1].upper() + description[1:] if description else ""
    for kind, options in relations:
        text += "%s %s %s." % ("." if text and not text.endswith(".") else "",
                               "Not with" if kind == "Excludes" else "Needs",
                               ", ".join(options.split()))
    lines.append(roff(text.strip()))
    return lines


def main():
    cli, output = sys.argv[1], sys.argv[2]
    top = run_help(cli)
    out = ["[COMMANDS]"]
    for head, summary in entries(top, "Subcommands:"):
        name = head.split()[0]
        text = run_help(cli, name)
        usage = next(l for l in text.splitlines() if l.startswith("Usage: "))[len("Usage: "):]
        out += [".SS %s" % roff(name), ".B %s" % roff(usage), ".PP",
                roff(summary[:1].upper() + summary[1:] + ".")]
        for positional, description in entries(text, "Positionals:"):
            out += [".TP", "\\fI%s\\fR" % roff(positional.split()[0]), roff(description)]
        for option, description in entries(text, "Options:"):
            if option.split()[0] == "-h,--help":
                continue  # every subcommand takes it; OPTIONS above says so once
            out += option_item(option, description)
    with open(output, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
