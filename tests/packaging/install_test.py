#!/usr/bin/env python3
"""The build installed as `DESTDIR=... cmake --install` does it, checked file by file, with its
programs run from there: installed_tree.py holds the checks. Also the icons against their SVG.

usage: install_test.py BUILD_DIR SOURCE_DIR PREFIX LIBDIR VERSION RUNPATH [SANITIZE_FLAGS]
RUNPATH is the programs' expected RUNPATH, or "" for none.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from installed_tree import APP_ID, ICON_SIZES, InstalledTreeChecks, run


class DestdirInstallTest(InstalledTreeChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.destdir = tempfile.mkdtemp(prefix="corvane_destdir_")
        env = dict(os.environ, DESTDIR=cls.destdir)
        r = run(["cmake", "--install", BUILD], env=env)
        if r.returncode != 0:
            shutil.rmtree(cls.destdir, True)
            raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
        cls.sysroot = cls.destdir
        cls.root = cls.destdir + PREFIX
        # The tree's programs run as a user's would: no help from the environment to find the
        # library, so the RUNPATH must do it.
        cls.run_env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.destdir, True)

    def test_installs_under_the_prefix_only(self):
        top = os.path.relpath(PREFIX, "/").split(os.sep)[0]
        self.assertEqual(os.listdir(self.destdir), [top])

    def test_icons_are_what_the_svg_renders_to(self):
        source = os.path.join(SOURCE, "packaging", "icons", "hicolor")
        svg = os.path.join(source, "scalable", "apps", APP_ID + ".svg")
        work = tempfile.mkdtemp(prefix="corvane_icons_")
        self.addCleanup(shutil.rmtree, work, True)
        for size in ICON_SIZES:
            with self.subTest(size=size):
                rendered = os.path.join(work, "%d.png" % size)
                subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), svg, "-o",
                                rendered], check=True, timeout=60)
                installed = self.path("share/icons/hicolor/%dx%d/apps/%s.png"
                                      % (size, size, APP_ID))
                # The number of pixels that differ; packaging/icons/render makes them anew.
                r = run(["compare", "-metric", "AE", rendered, installed, "null:"])
                self.assertEqual(r.stderr.strip(), "0",
                                 "%s differs from the SVG: run packaging/icons/render" % installed)


if __name__ == "__main__":
    (BUILD, SOURCE, PREFIX, LIBDIR, VERSION, RUNPATH), rest = sys.argv[1:7], sys.argv[7:]
    DestdirInstallTest.libdir = LIBDIR
    DestdirInstallTest.version = VERSION
    DestdirInstallTest.runpath = RUNPATH or None
    DestdirInstallTest.examples = os.path.join(SOURCE, "examples")
    DestdirInstallTest.sanitize_flags = rest[0].split() if rest else []
    DestdirInstallTest.forbidden = [os.path.realpath(BUILD), os.path.realpath(SOURCE)]
    unittest.main(argv=sys.argv[:1], verbosity=2)
