"""Checks of an installed Corvane tree, shared by the DESTDIR install of the build (install_test.py)
and the extracted Debian package (package_test.py): every file in its place and nothing else,
the library's SONAME and links, the programs' RUNPATH, the programs running from the tree, the
desktop entry, the AppStream metadata, the man pages, and programs built against the installed
library through pkg-config and through its CMake package."""
import configparser
import fnmatch
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from corvane_tests import checksum_line, hex_words, parity  # noqa: E402

APP_ID = "org.quendrel.Corvane"
ICON_SIZES = (16, 32, 48, 128, 256)
HERE = os.path.dirname(os.path.abspath(__file__))


def run(cmd, **kwargs):
    kwargs.setdefault("capture_output", True)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 300)
    return subprocess.run(cmd, **kwargs)


def dynamic_section(path):
    """{tag: [values]} of `readelf -d`: NEEDED, SONAME, RPATH, RUNPATH."""
    out = run(["readelf", "-d", path], check=True).stdout
    tags = {}
    for tag, value in re.findall(r"\((NEEDED|SONAME|RPATH|RUNPATH)\)\s+[^\[]*\[([^\]]*)\]", out):
        tags.setdefault(tag, []).append(value)
    return tags


def expected_files(libdir, version):
    """The tree's files and links relative to the prefix; one entry is a pattern (the build
    type's name in the CMake package's file)."""
    lib = "libcorvlink.so"
    files = [
        "bin/Corvane",
        "bin/corvane-cli",
        "include/corvlink.h",
        "%s/%s" % (libdir, lib),
        "%s/%s.1" % (libdir, lib),
        "%s/%s.%s" % (libdir, lib, version),
        "%s/pkgconfig/corvlink.pc" % libdir,
        "%s/cmake/corvlink/corvlinkConfig.cmake" % libdir,
        "%s/cmake/corvlink/corvlinkConfigVersion.cmake" % libdir,
        "%s/cmake/corvlink/corvlinkTargets.cmake" % libdir,
        "%s/cmake/corvlink/corvlinkTargets-*.cmake" % libdir,
        "share/applications/%s.desktop" % APP_ID,
        "share/metainfo/%s.metainfo.xml" % APP_ID,
        "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
        "share/man/man1/Corvane.1.gz",
        "share/man/man1/corvane-cli.1.gz",
        "share/bash-completion/completions/corvane-cli",
        "share/doc/corvane/copyright",
        "share/doc/corvane/changelog.gz",
        "share/lintian/overrides/corvane",
        "lib/udev/rules.d/60-corvane-ftdi.rules",
    ]
    files += ["share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in ICON_SIZES]
    return files


def tree_files(root):
    """Every file and link under root, relative to it."""
    found = []
    for folder, dirs, files in os.walk(root):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def help_options(cli, *words, env=None):
    """The option names of a CLI11 help text, read here on their own: entries of the Options
    section, which are indented by two spaces."""
    text = run([cli, *words, "--help"], env=env, check=True).stdout
    options, inside = [], False
    for line in text.splitlines():
        if not line.startswith(" "):
            inside = line == "Options:"
        elif inside and re.match(r"  -", line):
            options += line.split()[0].split(",")
    return options


def help_subcommands(cli, env=None):
    text = run([cli, "--help"], env=env, check=True).stdout
    section = text.split("Subcommands:\n", 1)[1]
    return [line.split()[0] for line in section.splitlines() if re.match(r"  \S", line)]


class InstalledTreeChecks:
    """Mixed into a unittest.TestCase whose class sets: root (the prefix inside the tree), libdir
    (relative to it), version, runpath (what the programs' RUNPATH must be; None for none),
    run_env (the environment the tree's programs run in), examples, sanitize_flags (for the
    programs built against the library), and forbidden (folders no path in the tree's dynamic
    sections may name)."""

    sanitize_flags = []

    def path(self, relative):
        return os.path.join(self.root, relative)

    def work_folder(self):
        folder = tempfile.mkdtemp(prefix="corvane_installed_")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def test_holds_every_file_and_nothing_else(self):
        expected = expected_files(self.libdir, self.version)
        found = tree_files(self.root)
        unmatched = [f for f in found if not any(fnmatch.fnmatchcase(f, e) for e in expected)]
        missing = [e for e in expected if not any(fnmatch.fnmatchcase(f, e) for f in found)]
        self.assertEqual((missing, unmatched), ([], []))

    def test_library_soname_and_links(self):
        lib = self.path(os.path.join(self.libdir, "libcorvlink.so"))
        self.assertEqual(os.readlink(lib), "libcorvlink.so.1")
        self.assertEqual(os.readlink(lib + ".1"), "libcorvlink.so." + self.version)
        self.assertFalse(os.path.islink(lib + "." + self.version))
        self.assertEqual(dynamic_section(lib + "." + self.version)["SONAME"], ["libcorvlink.so.1"])

    def test_programs_link_the_soname_with_the_runpath_of_an_installed_tree(self):
        for program in ("Corvane", "corvane-cli"):
            with self.subTest(program=program):
                tags = dynamic_section(self.path("bin/" + program))
                self.assertIn("libcorvlink.so.1", tags["NEEDED"])
                self.assertNotIn("RPATH", tags)
                self.assertEqual(tags.get("RUNPATH"), None if self.runpath is None
                                 else [self.runpath])
                for value in sum(tags.values(), []):
                    for folder in self.forbidden:
                        self.assertNotIn(folder, value)

    def test_cli_from_the_tree_uses_its_own_library(self):
        cli = self.path("bin/corvane-cli")
        r = run(["ldd", cli], env=self.run_env)
        lib = re.search(r"libcorvlink\.so\.1 => (\S+)", r.stdout)
        self.assertIsNotNone(lib, r.stdout)
        self.assertEqual(os.path.realpath(lib.group(1)), os.path.realpath(
            self.path("%s/libcorvlink.so.%s" % (self.libdir, self.version))))
        r = run([cli, "--version"], env=self.run_env)
        self.assertEqual((r.returncode, r.stdout), (0, "corvane-cli %s\n" % self.version))

    def test_cli_from_the_tree_writes_and_verifies_a_simulated_part(self):
        work = self.work_folder()
        part = os.path.join(work, "part.hex")
        program = os.path.join(self.examples, "blink.hex")
        cli = [self.path("bin/corvane-cli"), "--sim", part, "--timing", "0"]
        r = run(cli + ["write", program], env=self.run_env)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (0, "File Name (Write Ok)\n[ blink.hex ]\n" +
                          checksum_line(hex_words(program)), ""))
        written = hex_words(part)
        for address, word in hex_words(program).items():
            if address < 2048:
                self.assertEqual(written[address], parity(word), hex(address))
        r = run(cli + ["verify", program], env=self.run_env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = run(cli + ["blank-check"], env=self.run_env)
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)  # it holds the program now

    def test_corvane_help_and_version_without_a_display_and_without_the_port(self):
        env = {k: v for k, v in self.run_env.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        cases = [
            (["--help"], r"^Usage: \S*Corvane \[options\]\n.*CORVLINK_PORT.*"
                         r"-h, --help .*-v, --version "),
            (["-h"], r"^Usage: "),
            (["--version"], r"^Corvane %s\n\Z" % re.escape(self.version)),
            (["-v"], r"^Corvane %s\n\Z" % re.escape(self.version)),
            (["-platform", "xcb", "--version"], r"^Corvane %s\n\Z" % re.escape(self.version)),
        ]
        for args, pattern in cases:
            with self.subTest(args=args):
                work = self.work_folder()
                env.update(CORVLINK_PORT="sim:" + os.path.join(work, "part.hex"),
                           CORVLINK_TRACE=os.path.join(work, "trace"),
                           XDG_CONFIG_HOME=os.path.join(work, "config"),
                           XDG_RUNTIME_DIR=os.path.join(work, "runtime"), TMPDIR=work)
                r = run([self.path("bin/Corvane")] + args, env=env, cwd=work, timeout=60)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                self.assertRegex(r.stdout, re.compile(pattern, re.S))
                # No lock or file of the simulated part, no trace, no settings, no socket.
                self.assertEqual(os.listdir(work), [])

    def test_corvane_started_without_them_opens_the_port(self):
        # What the test above would see if --help started the program: its port opened, which
        # leaves the simulated part's lock file.
        work = self.work_folder()
        config = os.path.join(work, "config", "Quendrel")
        os.makedirs(config)
        with open(os.path.join(config, "Corvane.conf"), "w") as f:
            f.write("[ConFig%20Data]\nParallel%20Port=2\n")  # no port dialog first
        env = dict(self.run_env, QT_QPA_PLATFORM="offscreen", DISPLAY=":corvane-installed-%d"
                   % os.getpid(), CORVLINK_PORT="sim:" + os.path.join(work, "part.hex"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"), TMPDIR=work)
        env.pop("WAYLAND_DISPLAY", None)
        program = subprocess.Popen([self.path("bin/Corvane")], env=env, cwd=work,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            lock = os.path.join(work, "part.hex.lock")
            for _ in range(1200):
                if os.path.exists(lock) or program.poll() is not None:
                    break
                time.sleep(0.05)  # at most a minute: a slow machine, not a measurement
            self.assertTrue(os.path.exists(lock))
        finally:
            program.kill()
            program.wait(30)

    def test_desktop_entry_is_valid_and_names_what_the_tree_holds(self):
        entry = self.path("share/applications/%s.desktop" % APP_ID)
        r = run(["desktop-file-validate", entry])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(entry)
        keys = parser["Desktop Entry"]
        self.assertTrue(os.access(self.path("bin/" + keys["Exec"].split()[0]), os.X_OK))
        self.assertEqual(keys["Icon"], APP_ID)
        for size in ICON_SIZES:
            icon = self.path("share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
            with open(icon, "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n", icon)
            width, height = int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")
            self.assertEqual((width, height), (size, size), icon)

    def test_metainfo_is_valid_and_matches_the_release_and_the_tree(self):
        metainfo = self.path("share/metainfo/%s.metainfo.xml" % APP_ID)
        r = run(["appstreamcli", "validate", "--no-net", metainfo])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        component = ElementTree.parse(metainfo).getroot()
        self.assertEqual(component.findtext("id"), APP_ID)
        self.assertEqual(component.findtext("project_license"), "MIT")
        self.assertEqual(component.find("launchable").text, APP_ID + ".desktop")
        self.assertEqual(component.find("releases/release").get("version"), self.version)
        for binary in component.findall("provides/binary"):
            self.assertTrue(os.access(self.path("bin/" + binary.text), os.X_OK), binary.text)

    def man_text(self, page):
        """The page as man shows it, and man's warnings (lintian's own way of asking)."""
        env = dict(self.run_env, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
        r = run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                 self.path("share/man/man1/%s.1.gz" % page)], env=env)
        self.assertEqual((r.returncode, r.stderr), (0, ""), page)
        shown = run(["man", "-l", self.path("share/man/man1/%s.1.gz" % page)],
                    env=dict(env, MANPAGER="cat", MAN_KEEP_FORMATTING=""), check=True).stdout
        return re.sub(r".\x08", "", shown).replace("\u2010", "-").replace("\u2011", "-")

    def test_man_pages_show_without_warnings_and_hold_every_subcommand_and_option(self):
        cli = self.path("bin/corvane-cli")
        text = self.man_text("corvane-cli")
        # Top-level sections by heading; COMMANDS by subcommand ("   write" on a line alone).
        sections = dict(re.findall(r"(?m)^([A-Z][A-Z ]+)\n(.*?)(?=^[A-Z][A-Z ]+\n|\Z)",
                                   text + "\n", re.S))
        commands = dict(re.findall(r"(?m)^   (\S+)\n(.*?)(?=^   \S|\Z)",
                                   sections.get("COMMANDS", ""), re.S))
        words = lambda section: set(re.findall(r"-{1,2}[A-Za-z][\w-]*", section))
        self.assertEqual(list(commands), help_subcommands(cli, env=self.run_env))
        for subcommand, section in commands.items():
            self.assertIn("corvane-cli %s [OPTIONS]" % subcommand, section)
            for option in help_options(cli, subcommand, env=self.run_env):
                if option not in ("-h", "--help"):  # the program's OPTIONS tell it once
                    self.assertIn(option, words(section), "%s %s" % (subcommand, option))
        for option in help_options(cli, env=self.run_env):
            self.assertIn(option, words(sections["OPTIONS"]))
        for heading in ("ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "FILES", "SEE ALSO"):
            self.assertIn(heading, sections)
        for variable in ("CORVLINK_PORT", "CORVLINK_TRACE"):
            self.assertIn(variable, sections["ENVIRONMENT"])
        for status in ("0", "1", "2", "128+N"):
            self.assertRegex(sections["EXIT STATUS"], r"(?m)^       %s\s" % re.escape(status))

        text = self.man_text("Corvane")
        for expected in ("-h, --help", "-v, --version", "CORVLINK_PORT", "corvane-cli(1)",
                         "Corvane %s" % self.version):
            self.assertIn(expected, text)

    def test_docs_hold_the_licence_and_the_release(self):
        with open(self.path("share/doc/corvane/copyright")) as f:
            copyright_text = f.read()
        self.assertIn("License: Expat\n Permission is hereby granted", copyright_text)
        with gzip.open(self.path("share/doc/corvane/changelog.gz"), "rt") as f:
            self.assertEqual(f.readline(), "corvane (%s) unstable; urgency=medium\n" % self.version)

    # Programs built against the installed library: through pkg-config and through its CMake
    # package. They program a word on a simulated part and read it back through the C ABI.
    def check_consumer(self, program, work):
        part = os.path.join(work, "part.hex")
        # A program of someone else's has no RUNPATH into the tree: the loader is told.
        env = dict(self.run_env, CORVLINK_PORT="sim:" + part,
                   LD_LIBRARY_PATH=self.path(self.libdir))
        env.pop("CORVLINK_TRACE", None)
        r = run([program], env=env)
        self.assertEqual((r.returncode, r.stdout), (0, "0x1234 read back as 0x48D3\n"),
                         r.stderr)
        self.assertEqual(hex_words(part)[0], parity(0x1234))

    def test_pkg_config_builds_a_program_against_the_library(self):
        work = self.work_folder()
        # The tree as a sysroot; its /usr/include is no system folder of this machine's.
        env = dict(self.run_env, PKG_CONFIG_PATH=self.path(self.libdir + "/pkgconfig"),
                   PKG_CONFIG_LIBDIR="", PKG_CONFIG_SYSROOT_DIR=self.sysroot,
                   PKG_CONFIG_ALLOW_SYSTEM_CFLAGS="1", PKG_CONFIG_ALLOW_SYSTEM_LIBS="1")
        r = run(["pkg-config", "--modversion", "corvlink"], env=env)
        self.assertEqual((r.returncode, r.stdout), (0, self.version + "\n"), r.stderr)
        flags = run(["pkg-config", "--cflags", "--libs", "corvlink"], env=env, check=True).stdout
        self.assertIn("-I" + self.path("include"), flags.split())
        program = os.path.join(work, "consumer")
        r = run(["cc", "-std=c99", "-Wall", "-Werror", *self.sanitize_flags,
                 os.path.join(HERE, "consumer", "consumer.c"), "-o", program, *flags.split()])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_consumer(program, work)

    def test_cmake_package_builds_a_program_against_the_library(self):
        work = self.work_folder()
        build = os.path.join(work, "build")
        configure = ["cmake", "-S", os.path.join(HERE, "consumer"), "-B", build,
                     "-DCMAKE_PREFIX_PATH=" + self.root,
                     "-DCMAKE_C_FLAGS=" + " ".join(self.sanitize_flags)]
        r = run(configure + ["-DCORVLINK_VERSION_WANTED=%s" % self.version], env=self.run_env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = run(["cmake", "--build", build], env=self.run_env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.check_consumer(os.path.join(build, "consumer"), work)
        # A release of another major version is refused.
        shutil.rmtree(build)
        r = run(configure + ["-DCORVLINK_VERSION_WANTED=2.0"], env=self.run_env)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("corvlink", r.stderr)
