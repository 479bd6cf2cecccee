#!/usr/bin/env python3
"""The baseline of the kprinstaller benchmark: the same update of the project
files, written for the benchmark in plain Python.

    kpr_update.py INSTALL-DIR SAMPLES-DIR

Finds ORVEL.INI below INSTALL-DIR, reads its "Standard Directories" and "Win32
Standard Directories", and gives every *.KPR below SAMPLES-DIR those entries in
"Directories OS/2" and "Directories Win32" without their LastEditDir, as
kprinstaller does: the same bytes (the ini text is read and written back in
the installer's layout; a file whose bytes would stay the same is left alone)
and the same durability (a new temporary file beside the project file with
its permission bits and extended attributes, synced, renamed over it, the
folder synced; a file with several names is rewritten in place and synced).
Names are matched without regard to the case of ASCII letters, like the
installer's; the folders are walked in the same order.
"""

import os
import sys

BLANKS = bytes(range(33))
SETTINGS_NAME = b"orvel.ini"
OS2_SETTINGS, WIN32_SETTINGS = b"Standard Directories", b"Win32 Standard Directories"
OS2_PROJECT, WIN32_PROJECT = b"Directories OS/2", b"Directories Win32"
LAST_EDIT_DIR = b"LastEditDir"


class IniFile:
    """Sections in file order, each a list of [key, value]; names and keys are
    bytes, looked up case-blind (bytes.lower() changes A to Z only)."""

    def __init__(self, data: bytes):
        self.sections = []  # [name, entries]
        self.by_name = {}
        self.changed = False
        end = data.find(b"\x1a")
        if end >= 0:
            data = data[:end]
        current = None
        for line in data.splitlines():  # CR LF, LF or CR
            if not line or line[:1] in (b"#", b"%", b";"):
                continue
            if line[:1] == b"[":
                rest = line[1:]
                bracket = rest.find(b"]")
                current = self.section(rest if bracket < 0 else rest[:bracket], True)
                continue
            if current is None:
                current = self.section(b"", True)
            equals = line.find(b"=")
            key, value = (line, b"") if equals < 0 else (line[:equals], line[equals + 1 :])
            current.append([key.strip(BLANKS), value.strip(BLANKS)])

    def section(self, name: bytes, make: bool):
        entries = self.by_name.get(name.lower())
        if entries is None and make:
            entries = []
            self.sections.append([name, entries])
            self.by_name[name.lower()] = entries
        return entries

    @staticmethod
    def key_index(entries, key: bytes):
        folded = key.lower()
        for i, entry in enumerate(entries):
            if entry[0].lower() == folded:
                return i
        return None

    def values(self, name: bytes):
        return [(key, value) for key, value in self.section(name, False) or []]

    def write(self, name: bytes, key: bytes, value: bytes):
        self.changed = True
        entries = self.section(name, True)
        i = self.key_index(entries, key)
        if i is None:
            entries.append([key, value])
        else:
            entries[i][1] = value

    def delete(self, name: bytes, key: bytes):
        entries = self.section(name, False)
        if entries is None:
            return
        i = self.key_index(entries, key)
        if i is not None:
            del entries[i]
            self.changed = True

    def text(self) -> bytes:
        parts = []
        for name, entries in self.sections:
            if name:
                parts += [b"[", name, b"]\r\n\r\n"]
            for key, value in entries:
                parts += [key, b"=", value, b"\r\n"]
            parts.append(b"\r\n")
        return b"".join(parts)


def sorted_entries(path: bytes):
    """The entries of a folder in the installer's listing order: ASCII letters
    as capitals, ties in byte order."""
    with os.scandir(path) as entries:
        return sorted(entries, key=lambda e: (e.name.upper(), e.name))


temp_counter = 0


def rewrite_in_place(path: bytes, data: bytes):
    fd = os.open(path, os.O_RDWR | os.O_CLOEXEC)
    try:
        if data:
            os.posix_fallocate(fd, 0, len(data))
        view, offset = memoryview(data), 0
        while offset < len(data):
            offset += os.pwrite(fd, view[offset:], offset)
        os.ftruncate(fd, len(data))
        os.fsync(fd)
    finally:
        os.close(fd)


def replace_file(path: bytes, data: bytes, existing, source_fd: int):
    global temp_counter
    folder, name = os.path.split(path)
    temp_counter += 1
    temp = os.path.join(folder, b".%s.%d.%d.tmp" % (name[:100], os.getpid(), temp_counter))
    fd = os.open(temp, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o600)
    try:
        view = memoryview(data)
        while view:
            view = view[os.write(fd, view) :]
        try:
            os.fchown(fd, existing.st_uid, existing.st_gid)
        except OSError:
            pass
        for attribute in os.listxattr(source_fd):
            os.setxattr(fd, attribute, os.getxattr(source_fd, attribute))
        os.fchmod(fd, existing.st_mode & 0o7777)
        os.fsync(fd)
    except BaseException:
        os.close(fd)
        os.unlink(temp)
        raise
    os.close(fd)
    os.rename(temp, path)
    folder_fd = os.open(folder or b".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    try:
        os.fsync(folder_fd)
    finally:
        os.close(folder_fd)


def update_project(path: bytes, os2, win32, out):
    out.write(b"proceeding " + path + b"\n")
    with open(path, "rb") as file:
        loaded = file.read()
        project = IniFile(loaded)
        for section, entries in ((OS2_PROJECT, os2), (WIN32_PROJECT, win32)):
            for key, value in entries:
                project.write(section, key, value)
        project.delete(OS2_PROJECT, LAST_EDIT_DIR)
        project.delete(WIN32_PROJECT, LAST_EDIT_DIR)
        if not project.changed:
            return
        text = project.text()
        if text == loaded:
            return
        existing = os.fstat(file.fileno())
        if existing.st_nlink > 1:
            rewrite_in_place(path, text)
        else:
            replace_file(path, text, existing, file.fileno())


def update_tree(folder: bytes, os2, win32, out):
    entries = sorted_entries(folder)
    for entry in entries:
        if entry.name.upper().endswith(b".KPR") and not entry.is_dir():
            update_project(os.path.join(folder, entry.name), os2, win32, out)
    for entry in entries:
        if entry.name.startswith(b".") or entry.is_symlink():
            continue
        if entry.is_dir():
            update_tree(os.path.join(folder, entry.name), os2, win32, out)


def find_settings(folder: bytes):
    entries = sorted_entries(folder)
    for entry in entries:
        if entry.name.lower() == SETTINGS_NAME and not entry.is_dir():
            return os.path.join(folder, entry.name)
    for entry in entries:
        if not entry.name.startswith(b".") and not entry.is_symlink() and entry.is_dir():
            found = find_settings(os.path.join(folder, entry.name))
            if found:
                return found
    return None


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    install, samples = (os.fsencode(arg) for arg in sys.argv[1:])
    settings_path = find_settings(install)
    if settings_path is None:
        print("ini file not found!", file=sys.stderr)
        return 1
    with open(settings_path, "rb") as file:
        settings = IniFile(file.read())
    out = sys.stdout.buffer
    update_tree(samples, settings.values(OS2_SETTINGS), settings.values(WIN32_SETTINGS), out)
    out.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
