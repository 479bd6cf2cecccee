#!/usr/bin/env python3
"""Writes the tree of the kprinstaller benchmark on one large project file.

    make_big_project.py SETTINGS DEST

DEST/inst/ORVEL.INI is a copy of SETTINGS; DEST/samples/Big.KPR a project
file of 100,000 sections "[Section N]" with one entry each after its two
directory sections.
"""

import os
import sys

SECTIONS = 100_000


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    settings, dest = sys.argv[1:]
    os.makedirs(os.path.join(dest, "inst"))
    os.makedirs(os.path.join(dest, "samples"))
    with open(settings, "rb") as source, open(os.path.join(dest, "inst", "ORVEL.INI"), "wb") as copy:
        copy.write(source.read())
    parts = [
        b"[Directories OS/2]\r\nLibrary=D:\\QXOrvel\\OS\\OS2\\Lib\r\nLastEditDir=D:\\Big\r\n",
        b"[Directories Win32]\r\nLibrary=D:\\QXOrvel\\OS\\WIN32\\Lib\r\n",
    ]
    parts += [b"[Section %d]\r\nKey=%d\r\n" % (i, i) for i in range(SECTIONS)]
    with open(os.path.join(dest, "samples", "Big.KPR"), "wb") as file:
        file.write(b"".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
