#!/usr/bin/env python3
"""Writes the tree of the kprinstaller benchmark.

    make_project_tree.py TYPICAL-PROJECT SETTINGS DEST

DEST/inst/ORVEL.INI is a copy of SETTINGS; DEST/samples holds 10 groups of 100
folders, each folder 10 project files made from TYPICAL-PROJECT and one Pascal
source: 10,000 project files in 1,000 folders. The project files differ in
their names and in what the update has to do: section names and keys in other
letter case, a missing Win32 section or LastEditDir entry, the extension in
small letters. The tree is the same on every run.
"""

import os
import sys

GROUPS = 10
FOLDERS_PER_GROUP = 100
PROJECTS_PER_FOLDER = 10


def variant(template: bytes, number: int) -> bytes:
    text = template.replace(b"Inventory", b"Project%05d" % number)
    if number % 3 == 1:
        text = text.replace(b"[Directories OS/2]", b"[DIRECTORIES OS/2]")
        text = text.replace(b"\r\nLibrary=", b"\r\nlibrary=")
    if number % 5 == 2:  # no Win32 section: the update appends one at the end
        start = text.index(b"[Directories Win32]")
        end = text.index(b"[Options]")
        text = text[:start] + text[end:]
    if number % 7 == 3:
        text = text.replace(b"LastEditDir=", b"LastEditDirectory=")
    return text


def main() -> int:
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    typical, settings, dest = sys.argv[1:]
    with open(typical, "rb") as file:
        template = file.read()
    with open(settings, "rb") as file:
        settings_text = file.read()
    os.makedirs(os.path.join(dest, "inst"))
    with open(os.path.join(dest, "inst", "ORVEL.INI"), "wb") as file:
        file.write(settings_text)
    number = 0
    for group in range(GROUPS):
        for folder in range(FOLDERS_PER_GROUP):
            path = os.path.join(dest, "samples", "Group%02d" % group, "Folder%03d" % folder)
            os.makedirs(path)
            with open(os.path.join(path, "Main.pas"), "wb") as file:
                file.write(b"program Main;\r\nbegin\r\nend.\r\n")
            for _ in range(PROJECTS_PER_FOLDER):
                extension = "kpr" if number % 4 == 0 else "KPR"
                name = "Project%05d.%s" % (number, extension)
                with open(os.path.join(path, name), "wb") as file:
                    file.write(variant(template, number))
                number += 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
