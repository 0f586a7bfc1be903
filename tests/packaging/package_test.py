#!/usr/bin/env python3
"""The Debian package that `cpack -G DEB` made (packaging/check-deb builds it): its control data,
no maintainer scripts, lintian's verdict, and the extracted tree checked as an install is
(installed_tree.py), its programs run from it on simulated parts.

usage: package_test.py DEB SOURCE_DIR VERSION
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from installed_tree import InstalledTreeChecks, run


class DebianPackageTest(InstalledTreeChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tree = tempfile.mkdtemp(prefix="corvane_deb_")
        subprocess.run(["dpkg-deb", "--extract", DEB, cls.tree], check=True, timeout=120)
        cls.sysroot = cls.tree
        cls.root = os.path.join(cls.tree, "usr")
        multiarch = run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True).stdout.strip()
        cls.libdir = "lib/" + multiarch
        # Installed, the library is in a folder the loader searches; extracted here, it is told.
        cls.run_env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(cls.root, cls.libdir))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tree, True)

    def field(self, name):
        return run(["dpkg-deb", "--field", DEB, name], check=True).stdout.strip()

    def test_file_name_and_control_fields(self):
        self.assertEqual(os.path.basename(DEB), "corvane_%s_amd64.deb" % self.version)
        self.assertEqual([self.field(f) for f in ("Package", "Version", "Architecture",
                                                  "Section", "Priority")],
                         ["corvane", self.version, "amd64", "electronics", "optional"])
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        description = self.field("Description").splitlines()
        self.assertEqual(description[0], "program, verify and blank-check PIC16C715 parts")
        self.assertGreater(len(description), 3)
        # From dpkg-shlibdeps: what the programs and the library are linked with.
        depends = [d.split()[0] for d in self.field("Depends").split(", ")]
        # libpq5: the batch journal in PostgreSQL (the package is built with libpq-dev there).
        for package in ("libc6", "libstdc++6", "libqt6core6", "libqt6widgets6", "libpq5"):
            self.assertIn(package, depends)
        # Qt's own translations, which the Japanese face loads.
        self.assertIn("qt6-translations-l10n", depends)
        self.assertNotIn("corvane", depends)

    def test_no_maintainer_scripts_but_the_ldconfig_trigger_and_shlibs(self):
        control = tempfile.mkdtemp(prefix="corvane_deb_control_")
        self.addCleanup(shutil.rmtree, control, True)
        subprocess.run(["dpkg-deb", "--control", DEB, control], check=True, timeout=60)
        self.assertEqual(sorted(os.listdir(control)), ["control", "md5sums", "shlibs", "triggers"])
        with open(os.path.join(control, "triggers")) as f:
            triggers = [l.strip() for l in f if l.strip() and not l.startswith("#")]
        self.assertEqual(triggers, ["activate-noawait ldconfig"])
        with open(os.path.join(control, "shlibs")) as f:
            self.assertEqual(f.read().strip(), "libcorvlink 1 corvane (>= %s)" % self.version)

    def test_lintian_reports_no_error_and_no_warning(self):
        r = run(["lintian", "--fail-on", "error,warning", "--display-info", DEB], timeout=600)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotRegex(r.stdout, r"(?m)^[EW]: ")
        print("\nlintian:\n" + (r.stdout or "(nothing)\n"), end="", file=sys.stderr)


if __name__ == "__main__":
    DEB, SOURCE, VERSION = os.path.abspath(sys.argv[1]), sys.argv[2], sys.argv[3]
    DebianPackageTest.version = VERSION
    DebianPackageTest.runpath = None
    DebianPackageTest.examples = os.path.join(SOURCE, "examples")
    DebianPackageTest.forbidden = [os.path.dirname(DEB), SOURCE]
    unittest.main(argv=sys.argv[:1], verbosity=2)
