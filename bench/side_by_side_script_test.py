#!/usr/bin/env python3
"""Tests of bench/side_by_side_script.py: the script it writes from a log of marbuild's records,
run for real with a stand-in for fpc, and the logs it refuses."""

import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import side_by_side_script  # noqa: E402

STAMP = "2027.1.4 14:58:3.410: "

# Stands in for fpc: writes the .ppu of the unit it compiles into the -FU folder, or the
# program named by -o, and says where it ran.
FAKE_FPC = """#!/bin/sh
for arg; do
  case $arg in
  -FU*) units=${arg#-FU} ;;
  -o*) program=${arg#-o} ;;
  esac
  source=$arg
done
name=$(basename "$source" .pas)
if [ -n "$program" ]; then echo "program $name" >"$program"; chmod +x "$program"
else echo "unit $name" >"${units}$name.ppu"; fi
echo "ran in $(pwd) with PATH=$PATH LANG=$LANG HOME=${HOME:-unset}"
"""


def write(path, text="x", mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    os.chmod(path, mode)


class SideBySideScriptTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        self.mb = os.path.join(self.root, "mb", "tree")
        self.sh = os.path.join(self.root, "sh", "tree")
        self.program = os.path.join(self.root, "program")
        self.fpc = os.path.join(self.root, "fpcbin", "fpc")
        write(self.fpc, FAKE_FPC, 0o755)
        write(os.path.join(self.program, "KPDLL25.DLL"), "runtime", 0o755)
        # marbuild's tree as its build left it.
        lib = self.mb + "/Library/Output/OS2/"
        comp = self.mb + "/Compiler/Output/OS2/"
        write(lib + "CURSORS.KRF", "cursors")
        write(lib + "KpSystem.ppu", "unit KpSystem")
        write(lib + "KpSystem.KPU", "unit KpSystem")
        write(comp + "QXKPC10.EXE", "program QXKPC10", 0o755)
        for tree in (self.mb, self.sh):
            write(tree + "/Library/Source/KpSystem.pas", "unit")
            write(tree + "/Compiler/Source/QXKPC10.pas", "program")
        self.records = [
            "mkDir:%s/Library/Output/OS2/" % self.mb,
            "DelDir:%s/Library/Output/OS2" % self.mb,
            "mkDir:%s/Compiler/Output/OS2/" % self.mb,
            "mkDir:%s/Bin/OS2/" % self.mb,
            "mkDir:%s/OS/OS2/Lib/" % self.mb,
            "Copy KPDLL-Files",
            "Copy:%s/KPDLL25.DLL --> %s/Bin/OS2/KPDLL25.DLL" % (self.program, self.mb),
            "-----------",
            "Compile: %s/Library/Source/RC/Curs_OS2.RC" % self.mb,
            "6 resources written to %sCurs_OS2.KRF" % lib,
            "----------------------------------------",
            "InvokeKPC:%s/Library/Source/KpSystem" % self.mb,
            "fpc command line: %s -n -FU%s -FE%s.qxkpd-123-abcdef -Fu%s %s/Library/Source/"
            "KpSystem.pas" % (self.fpc, lib, lib, lib, self.mb),
            "KpSystem.pas (0)",
            "Output: %sKpSystem.KPU" % lib,
            "----------------------------------------",
            "fpc command line: %s -n -FU%s -FE%s.qxkpd-123-ghijkl -o%s.qxkpd-123-ghijkl/QXKPC10 %s"
            "/Compiler/Source/QXKPC10.pas" % (self.fpc, comp, comp, comp, self.mb),
            "Linking QXKPC10",
            "Output: %sQXKPC10.EXE" % comp,
            "Copy KPU-Libs in to Output-Dir",
            "Copy:%sKpSystem.KPU --> %s/OS/OS2/Lib/KpSystem.KPU" % (lib, self.mb),
            "Copy QXOrvel in to BIN-Dir",
            "Copy:%sQXKPC10.exe --> %s/Bin/OS2/QXKPC10.exe" % (comp, self.mb),
        ]

    def tearDown(self):
        self.dir.cleanup()

    def script(self, records=None, fpc=None):
        log = os.path.join(self.root, "MARBUILD.LOG")
        with open(log, "w", encoding="utf-8") as file:
            for record in records or self.records:
                file.write(STAMP + record + "\r\n")
        return side_by_side_script.write_script(log, self.mb, self.sh,
                                                os.path.join(self.root, "keep"),
                                                os.path.join(self.root, "fpc.log"), fpc)

    @unittest.skipUnless(shutil.which("perl"), "perl is not installed")
    def test_the_script_does_the_same_work_on_the_other_tree(self):
        text, compiles = self.script()
        self.assertEqual(compiles, 2)
        # Nothing of marbuild's tree is touched.
        self.assertNotIn(self.mb, "".join(l for l in text.splitlines() if l[:1] != "#"))
        path = os.path.join(self.root, "build.sh")
        write(path, text)
        stale = self.sh + "/Library/Output/OS2/stale.o"
        write(stale)
        subprocess.run(["bash", path], check=True)
        sh = self.sh
        self.assertFalse(os.path.exists(stale))  # the cleaned folder lost its files
        with open(sh + "/Library/Output/OS2/CURSORS.KRF", encoding="utf-8") as file:
            self.assertEqual(file.read(), "cursors")  # the kept resource, under its final name
        for name in ("Library/Output/OS2/KpSystem.KPU", "OS/OS2/Lib/KpSystem.KPU"):
            with open(os.path.join(sh, name), encoding="utf-8") as file:
                self.assertEqual(file.read(), "unit KpSystem\n")
        # The program moved out of its work folder, copied under the name marbuild gives it,
        # with its permission bits.
        for name in ("Compiler/Output/OS2/QXKPC10.EXE", "Bin/OS2/QXKPC10.exe"):
            mode = os.stat(os.path.join(sh, name)).st_mode
            self.assertTrue(mode & stat.S_IXUSR, name)
        self.assertTrue(os.path.exists(sh + "/Bin/OS2/KPDLL25.DLL"))
        # No work folder is left; each fpc ran in its own, of the library's name length, with
        # the library's environment alone.
        for folder in ("Library/Output/OS2", "Compiler/Output/OS2"):
            self.assertEqual([n for n in os.listdir(os.path.join(sh, folder)) if n[0] == "."], [])
        with open(os.path.join(self.root, "fpc.log"), encoding="utf-8") as file:
            ran = file.read().splitlines()
        path_list = "%s:/usr/local/bin:/usr/bin:/bin" % os.path.dirname(self.fpc)
        self.assertEqual(ran, [
            "ran in %s/Library/Output/OS2/.sh-0000000000001 with PATH=%s LANG=C HOME=unset"
            % (sh, path_list),
            "ran in %s/Compiler/Output/OS2/.sh-0000000000002 with PATH=%s LANG=C HOME=unset"
            % (sh, path_list),
        ])
        self.assertEqual(len(".sh-0000000000001"), len(".qxkpd-123-abcdef"))

    def test_another_program_runs_in_place_of_fpc_with_its_folder_first_in_path(self):
        timer = os.path.join(self.root, "timerbin", "fpc_timer")
        text, _ = self.script(fpc=timer)
        runs = [line for line in text.splitlines() if line.startswith("env -i ")]
        self.assertEqual(len(runs), 2)
        for line in runs:
            self.assertIn(" PATH=%s:/usr/local/bin:/usr/bin:/bin " % os.path.dirname(timer), line)
            self.assertIn(" TMPDIR=/tmp %s -n " % timer, line)
            self.assertNotIn(self.fpc, line)

    def test_refuses_what_it_cannot_do_alike(self):
        cut = "Copy:%s --> %s/Bin/OS2/%s" % (self.program + "/KPDLL25.DLL", self.mb, "x" * 300)
        cases = [
            ("a relative path", ["mkDir:mb/tree/Bin/OS2/"], "is not in"),
            ("a cut record", [cut[:255]], "cut at 255"),
            ("an up-to-date compile", ["Up to date: %s/IDE/Source/QXOrvel" % self.mb],
             "not of a whole build"),
            ("a missing file", ["Copy:%s/Gone.KPU --> %s/OS/OS2/Lib/Gone.KPU" % (self.mb, self.mb)],
             "not in the tree"),
            ("no fpc command", ["mkDir:%s/Bin/OS2/" % self.mb], "no fpc command"),
        ]
        for what, records, message in cases:
            with self.subTest(what):
                with self.assertRaises(side_by_side_script.Failure) as caught:
                    self.script(records)
                self.assertIn(message, str(caught.exception))
        with self.assertRaises(side_by_side_script.Failure):
            side_by_side_script.Script(self.mb, self.sh + "x", "keep", "log")


if __name__ == "__main__":
    unittest.main()
