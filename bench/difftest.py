#!/usr/bin/env python3
"""Differential test of `marbuild --incremental` against whole builds.

    bench/difftest.py [--build DIR] [--tree TREE | --units N] [--seed N]
                      [--steps N] [--target=-OS2|-Win32] [--work DIR]
                      [--kinds K,K,...] [--every-kind] [--results FILE]

Keeps one copy of a source tree that is only ever built with `marbuild
--incremental` (WORK/i/tree). Each step applies one random edit of a kind
below to it, builds it incrementally, copies its sources (output folders left
out, times kept) to WORK/w/tree, a path of the same length, builds that copy
whole, and compares the two: the verdict (exit code; after a failed build also
the error lines) and, after a build that succeeded, the files of Bin/<target>
and OS/<target>. Each difference is

  identical         the same bytes (the path of the whole copy read as that of
                    the incremental one: fpc writes paths into its files);
  order-dependent   only what fpc makes of what else it compiled in the same
                    run: the names of generic specialisations and `$crc...`
                    symbols, symbol positions in unit files (unit files are
                    compared through `ppudump` with those masked, programs and
                    libraries by what they print, export and hold);
  STALE             anything else, and a verdict that differs.

After a stale step the incremental copy is built incrementally once more with
no edit (is it repaired?), then whole, so that the next step starts from a
sound state. The tree is the sample tree (--tree, default samples/tree) or one
made by bench/make_tree.py with N units (--units). Before the first build a
few hooks are added to the tree, the same in both copies, so that edits of
every kind reach what the programs print: System.pas includes an include file
outside the tree ({$I /abs/Extern.inc}) and the value of the environment
variable QXDIFF_TAG ({$I %QXDIFF_TAG%}), and takes a define that an options
file can set (QXDIFF_OPT) into the runtime's name.

The edit kinds (--kinds takes some of them):

  implementation, interface, include   a value in a unit's implementation or
                      interface, or in an include file, changed (its size too)
  options_file        an options file (.fpcopt) written, changed or removed
  remove_unit         a unit that only its make file uses removed, or put back
  rename_unit         a unit renamed, with every source that names it
  case_rename         a unit's file renamed in other letter case
  target_switch       the next builds for the other target
  touch_r             a same-size edit, its old time put back with touch -r
  same_second         two same-size edits with a build between, in one second
  outside_include     the include file outside the tree changed
  outside_same_second the same, as same_second
  environment         the value of QXDIFF_TAG changed (both builds get it)
  delete_o, zero_o    a unit's .o deleted, cut to 0 bytes or zero-filled
  overwrite_ppu       16 bytes of a .ppu overwritten, its time kept
  swap_ppu            a .ppu replaced by another unit's
  edit_kpu            16 bytes of a unit file (.KPU, .KPW) of Library/Output
                      overwritten
  break_build         a unit that does not compile (repaired by the next edit)

The damage kinds touch the incremental copy's output folders only. Edits lie
at least a second after the last build, but for the two kinds about time.

The same seed gives the same edits; --every-kind takes the kinds in turn (in
an order of the seed) instead of by chance, so that as many steps as there are
kinds try each once. The summary goes to standard output, the figures as JSON
to --results; the exit code is 1 when a step was stale, 2 when the harness
itself could not run (marbuild not built, a failed first build), 77 when fpc,
ppudump (fp-utils) or nm (binutils) is not installed.
"""

import argparse
import collections
import json
import os
import random
import re
import shutil
import struct
import resource
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LIBRARIES = ("QXKPD10.DLL", "QXRCD10.DLL", "KPDLL25.DLL", "KPDLL30.DLL")
OUTPUT_FOLDERS = (("Library", "Output"), ("Compiler", "Output"), ("IDE", "Output"))
TARGET_FOLDER = {"-OS2": "OS2", "-Win32": "WIN32"}
ENV_NAME = "QXDIFF_TAG"
OPT_DEFINE = "QXDIFF_OPT"

# Edit kinds and their weights: source edits are the most common, as in use.
KINDS = collections.OrderedDict([
    ("implementation", 6),
    ("interface", 4),
    ("include", 4),
    ("options_file", 3),
    ("remove_unit", 2),
    ("rename_unit", 2),
    ("case_rename", 2),
    ("target_switch", 1),
    ("touch_r", 3),
    ("same_second", 3),
    ("outside_include", 2),
    ("outside_same_second", 2),
    ("environment", 3),
    ("delete_o", 1),
    ("zero_o", 1),
    ("overwrite_ppu", 1),
    ("swap_ppu", 1),
    ("edit_kpu", 1),
    ("break_build", 2),
])


# The kinds that damage the incremental copy's output folders.
DAMAGE = ("delete_o", "zero_o", "overwrite_ppu", "swap_ppu", "edit_kpu")


class Harness(Exception):
    """The harness itself cannot go on (not a finding about marbuild)."""


class MissingTool(Harness):
    """A tool the comparison needs is not installed."""


# --- Edit sites -------------------------------------------------------------
# A site is a file (relative to the tree root, or "@extern" for the include
# file outside the tree) and a pattern whose first group is a value that the
# edit replaces; the values reach what the programs print or hold.

STRING = r"([^']*)"
SAMPLE_SITES = {
    "implementation": [
        ("Library/Source/RTL/OS2/KpOSApi.pas", r"TargetName := '" + STRING + "';"),
        ("Library/Source/RTL/WIN32/KpOSApi.pas", r"TargetName := '" + STRING + "';"),
        ("Library/Source/TP70/KpCrt.pas", r"Write\('" + STRING + r"'\);"),
        ("Library/Source/Compnt/KpCompnt.pas", r"UpperText\(C\.Name\) \+ '" + STRING + "'"),
        ("Library/Source/MultiMedia/KpMedia.pas", r"Rest \+ '" + STRING + "';"),
        ("Library/Source/DB/MySQL/KpMySQL.pas", r"S := '" + STRING + "';"),
        ("Compiler/Source/SHARE/KpShare.pas", r"CompilerVersion \+ '" + STRING + "'"),
        ("IDE/Source/OrvVer.pas", r"IdeName \+ '" + STRING + "'"),
        ("IDE/Source/QXOrvD/QXOrvD.pas", r"InitComponent\(Designer, '" + STRING + "'"),
        ("IDE/Source/QXOrvel.pas", r"ShowMessageBox\('" + STRING + "'"),
    ],
    "interface": [
        ("IDE/Source/OrvVer.pas", r"IdeVersion = '" + STRING + "';"),
        ("Compiler/Source/SHARE/KpShare.pas", r"CompilerVersion = '" + STRING + "';"),
        ("Library/Source/DB/KpDB.pas", r"MaxFields = ([0-9]+);"),
    ],
    "include": [
        ("Library/Source/RTL/System.pas", r"KpRuntimeMinor = ([0-9]+);"),
        ("Library/Source/RTL/System.pas", r"KpRuntimeName = '" + STRING + "'"),
        ("Library/Source/RC/CursorIds.inc", r"IdpWait = ([0-9]+);"),
    ],
    "outside_include": [
        ("@extern", r"KpExternTag = '" + STRING + "';"),
    ],
}
# Units that nothing but their make file uses: they may be removed.
REMOVABLE = ["KpMedia", "KpInet", "KpMySQL", "KpCCRt"]
# Units whose name may change (every source that names them is changed too).
RENAMEABLE = ["KpMedia", "KpInet", "KpMySQL", "KpCCRt", "KpDos", "KpCrt", "KpDialog",
              "KpStrUtl", "KpCompnt", "OrvVer"]
# Options files: main source and the texts they may hold (None: no file).
OPTIONS = [
    ("Library/Source/MakeRTL", [None, "-d" + OPT_DEFINE, "# nothing\n-d" + OPT_DEFINE + "\n-O2",
                                "-O-"]),
    ("IDE/Source/QXOrvel", [None, "-uKP_WINDOWED", "-dQXDIFF_OTHER"]),
    ("Library/Source/MakeDB", [None, "-Sh", "-d" + OPT_DEFINE]),
]


def generated_sites(root):
    """Edit sites in the units of bench/make_tree.py, when the tree has them."""
    sites = {"implementation": [], "interface": [], "include": []}
    source = os.path.join(root, "Library", "Source")
    for folder, _, files in os.walk(source):
        for name in files:
            if not re.match(r"G[A-Z][a-z]{2}[0-9]{3}\.(pas|inc)$", name):
                continue
            rel = os.path.relpath(os.path.join(folder, name), root)
            unit = name[:-4]
            if name.endswith(".inc"):
                sites["include"].append((rel, unit + r"Title = '" + STRING + "';"))
                sites["include"].append((rel, unit + r"Limit = ([0-9]+);"))
            else:
                sites["implementation"].append((rel, r"Item\.Name := '" + STRING + r"-' \+ Text;"))
                sites["implementation"].append((rel, unit + r"Version := ([0-9]+);"))
                sites["interface"].append((rel, r"Values: array\[1\.\.([0-9]+)\] of LongInt;"))
    for kind in sites:
        sites[kind].sort()
    return sites


# --- Small helpers ----------------------------------------------------------

def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def case_blind(folder, name):
    """The entry of `folder` named `name` but for letter case, or None."""
    try:
        for entry in sorted(os.listdir(folder)):
            if entry.lower() == name.lower():
                return os.path.join(folder, entry)
    except FileNotFoundError:
        pass
    return None


def find_source(root, unit):
    """The .pas file of `unit` anywhere in the tree's source folders."""
    for folder, _, files in sorted(os.walk(root)):
        if os.sep + "Output" in folder or folder.endswith("Output"):
            continue
        for name in sorted(files):
            if name.lower() == unit.lower() + ".pas":
                return os.path.join(folder, name)
    return None


def pascal_files(root):
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != "Output"]
        for name in files:
            if name.lower().endswith((".pas", ".inc")):
                yield os.path.join(folder, name)


def copy_sources(source, target):
    """`source` without its output folders, times kept."""
    top = os.path.abspath(source)

    def ignore(folder, names):
        rel = os.path.relpath(folder, top)
        left = []
        for name in names:
            if name == "Output" and rel in ("Library", "Compiler", "IDE"):
                left.append(name)
            elif rel in ("OS", "Bin") and name in TARGET_FOLDER.values():
                left.append(name)
        return left

    shutil.copytree(source, target, symlinks=True, ignore=ignore)


# --- Comparing results ------------------------------------------------------

MASK_NAMES = [
    (rb"\$crc[0-9A-Fa-f]{8}", b"$crc________"),
    (rb"\.qxkpd-[0-9]+-[A-Za-z0-9]{6}", b".qxkpd-*"),
]


def mask_bytes(data):
    for pattern, replacement in MASK_NAMES:
        data = re.sub(pattern, lambda m: replacement.ljust(len(m.group(0)), b"_"), data)
    return data


def elf_sections(data):
    """{name: (flags, type, bytes)} of an ELF64 little-endian file, or None."""
    if data[:4] != b"\x7fELF" or data[4] != 2 or len(data) < 64:
        return None
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    headers = []
    for i in range(shnum):
        at = shoff + i * shentsize
        if at + 64 > len(data):
            return None
        name, kind, flags, _, offset, size = struct.unpack_from("<IIQQQQ", data, at)
        headers.append((name, kind, flags, offset, size))
    if not headers or shstrndx >= len(headers):
        return None
    names = headers[shstrndx]
    table = data[names[3]:names[3] + names[4]]
    sections = {}
    for name, kind, flags, offset, size in headers[1:]:
        end = table.find(b"\0", name)
        label = table[name:end].decode("latin-1")
        body = b"" if kind == 8 else data[offset:offset + size]  # SHT_NOBITS
        sections[label] = (flags, kind, body)
    return sections


def pe_sections(data):
    """{name: (loaded, 0, bytes)} of a PE file (the Win32 programs), or None."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    at, = struct.unpack_from("<I", data, 0x3C)
    if data[at:at + 4] != b"PE\0\0" or at + 24 > len(data):
        return None
    count, = struct.unpack_from("<H", data, at + 6)
    optional, = struct.unpack_from("<H", data, at + 20)
    table = at + 24 + optional
    sections = {}
    for i in range(count):
        entry = table + 40 * i
        if entry + 40 > len(data):
            return None
        name = data[entry:entry + 8].rstrip(b"\0").decode("latin-1")
        size, offset = struct.unpack_from("<II", data, entry + 16)
        flags, = struct.unpack_from("<I", data, entry + 36)
        discardable = flags & 0x02000000  # IMAGE_SCN_MEM_DISCARDABLE: debug data
        sections[name] = (0 if discardable else 2, 0, data[offset:offset + size])
    return sections


def is_executable(data):
    e_type, = struct.unpack_from("<H", data, 16)
    return e_type == 2  # ET_EXEC; the libraries are ET_DYN


OUTPUT_LIMIT = 16 << 20


def run_capped(command, cwd=None):
    """(exit code, output) of a command whose output may be endless (a damaged unit file
    sends ppudump round a loop; a stale program may print forever): the output goes to a
    file that the child may not grow beyond OUTPUT_LIMIT, and it has 60 seconds."""

    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (OUTPUT_LIMIT, OUTPUT_LIMIT))

    with tempfile.TemporaryFile() as out:
        try:
            code = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, cwd=cwd, timeout=60,
                                  preexec_fn=limit).returncode
        except subprocess.TimeoutExpired:
            code = "timed out"
        except OSError as e:
            return "could not run", str(e).encode()
        out.seek(0)
        return code, out.read(OUTPUT_LIMIT)


def run_program(path):
    return run_capped([path], cwd=os.path.dirname(path))


def exported_symbols(path):
    result = subprocess.run(["nm", "-D", "--defined-only", path], capture_output=True)
    names = []
    for line in result.stdout.decode("latin-1").splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in "TtDdBbRrWwVvi":
            names.append(parts[2])
    return sorted(mask_bytes(n.encode()).decode() for n in names)


def printable_strings(data):
    return collections.Counter(mask_bytes(m) for m in re.findall(rb"[\x20-\x7e]{4,}", data))


def compare_program(inc_path, inc_data, whole_path, whole_data):
    """(class, evidence) of a program or library whose bytes differ."""
    if mask_bytes(inc_data) == mask_bytes(whole_data):
        return "order-dependent", "only masked symbol names differ"
    evidence = []
    if inc_data[:2] == b"MZ":
        # A Win32 program: not run (that takes Wine); its sections and strings say
        # what it holds, its export table among them.
        inc_elf, whole_elf = pe_sections(inc_data), pe_sections(whole_data)
    else:
        inc_elf, whole_elf = elf_sections(inc_data), elf_sections(whole_data)
    if inc_elf is None or whole_elf is None:
        return "STALE", "bytes differ (not an ELF or PE file)"
    if inc_data[:2] == b"MZ":
        pass
    elif is_executable(inc_data) or is_executable(whole_data):
        if run_program(inc_path) != run_program(whole_path):
            evidence.append("prints differently")
    else:
        if exported_symbols(inc_path) != exported_symbols(whole_path):
            evidence.append("exports differ")
    if printable_strings(inc_data) != printable_strings(whole_data):
        evidence.append("holds other strings")
    if sorted(inc_elf) != sorted(whole_elf):
        evidence.append("other sections")
    for name in sorted(set(inc_elf) & set(whole_elf)):
        flags, kind, body = inc_elf[name]
        if flags & 2 and mask_bytes(body) != mask_bytes(whole_elf[name][2]):  # SHF_ALLOC
            evidence.append("section %s differs" % name)
    if evidence:
        return "STALE", ", ".join(evidence)
    return "order-dependent", "only sections that are not loaded differ (symbol tables)"


UNIT_MASKS = [
    (r"\$crc[0-9A-Fa-f]{8}", "$crc*"),
    (r"File Pos : .*", "File Pos : *"),
    (r"\(\d+\)", "(*)"),
    (r"\b(Id|DefId|SymId|Unit) \d+", r"\1 *"),
    (r"Derefdata length: \d+", "Derefdata length: *"),
    (r"DerefMap\[\d+\]", "DerefMap[*]"),
]
CHECKSUM_MASKS = [
    (r"(Checksum\s*:) [0-9A-F]+", r"\1 *"),
    (r"(Crc|IntfcCrc|IndCrc): [0-9A-F]+", r"\1: *"),
    (r"(FileSize \(w/o header\)\s*:) \d+", r"\1 *"),
    (r"(Definitions stored|Symbols stored|DerefMapsize|Symtable count)\s*: ?\d+", r"\1 *"),
]
CHECKSUM_LINE = re.compile(r"Checksum|Crc:")


def ppudump(path, root):
    text = run_capped(["ppudump", path])[1].decode("latin-1")
    lines = [line for line in text.splitlines() if not line.startswith("Analyzing ")]
    return "\n".join(lines).replace(root, "<root>")


def masked(text, masks):
    for pattern, replacement in masks:
        text = re.sub(pattern, replacement, text)
    return text


def compare_unit(inc_path, inc_root, whole_path, whole_root):
    inc_dump, whole_dump = ppudump(inc_path, inc_root), ppudump(whole_path, whole_root)
    if inc_dump == whole_dump:
        return "STALE", "bytes differ where ppudump shows nothing"
    if masked(inc_dump, UNIT_MASKS) == masked(whole_dump, UNIT_MASKS):
        return "order-dependent", "only masked names and positions differ"
    both = UNIT_MASKS + CHECKSUM_MASKS
    if masked(inc_dump, both) == masked(whole_dump, both):
        # Checksums follow the names: they are explained only when names or
        # positions differ too.
        changed = [a for a, b in zip(inc_dump.splitlines(), whole_dump.splitlines())
                   if a != b and not CHECKSUM_LINE.search(a)]
        if changed:
            return "order-dependent", "masked names and the checksums that follow them differ"
    first = next(((a, b) for a, b in zip(inc_dump.splitlines(), whole_dump.splitlines())
                  if a != b), ("", ""))
    return "STALE", "ppudump differs: %r vs %r" % (first[0].strip(), first[1].strip())


def list_files(root, folders):
    files = {}
    for folder in folders:
        top = os.path.join(root, folder)
        for base, _, names in os.walk(top):
            for name in names:
                full = os.path.join(base, name)
                files[os.path.relpath(full, root)] = full
    return files


def compare_trees(inc_root, whole_root, target):
    """[(file, class, evidence)] of every file of Bin/T and OS/T."""
    t = TARGET_FOLDER[target]
    folders = [os.path.join("Bin", t), os.path.join("OS", t)]
    inc_files, whole_files = list_files(inc_root, folders), list_files(whole_root, folders)
    inc_key, whole_key = inc_root.encode(), whole_root.encode()
    out = []
    for rel in sorted(set(inc_files) | set(whole_files)):
        if rel not in whole_files:
            out.append((rel, "STALE", "only in the incremental build"))
            continue
        if rel not in inc_files:
            out.append((rel, "STALE", "missing from the incremental build"))
            continue
        inc_data = read(inc_files[rel])
        whole_data = read(whole_files[rel]).replace(whole_key, inc_key)
        if inc_data == whole_data:
            out.append((rel, "identical", ""))
        elif rel.lower().endswith((".kpu", ".kpw", ".ppu")):
            out.append((rel,) + compare_unit(inc_files[rel], inc_root, whole_files[rel],
                                             whole_root))
        elif inc_data[:4] == b"\x7fELF" or inc_data[:2] == b"MZ":
            out.append((rel,) + compare_program(inc_files[rel], inc_data, whole_files[rel],
                                                whole_data))
        else:
            out.append((rel, "STALE", "bytes differ"))
    return out


PROGRESS = re.compile(r"^(Copy-File:|Compile:|Up to date:|Incremental build|QXOrvel Marbuild"
                      r"|-{10,}|\s*$)")
# A unit that is reused is not compiled, so its warnings are not given again:
# the count of warnings after the verdict is no difference of the results.
WARNING_COUNT = re.compile(r"^marbuild: \d+ warnings? \(see the build log")


def messages(output, root):
    """The lines of a build's output that are no progress lines."""
    return [line.replace(root, "<root>") for line in output.splitlines()
            if not PROGRESS.match(line) and not WARNING_COUNT.match(line)]


# --- The test ---------------------------------------------------------------

WORK_MARK = ".difftest-work"


def empty_work(work):
    """Empties the scratch folder, which must be one of ours (or new, or empty)."""
    if os.path.isdir(work) and os.listdir(work) and not os.path.exists(
            os.path.join(work, WORK_MARK)):
        raise Harness("%s is not empty and not a scratch folder of difftest.py: "
                      "name another with --work" % work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    write(os.path.join(work, WORK_MARK), b"")


class DiffTest:
    def __init__(self, args):
        self.args = args
        self.random = random.Random(args.seed)
        self.work = os.path.abspath(args.work)
        self.program = os.path.join(self.work, "program")
        self.inc = os.path.join(self.work, "i", "tree")
        self.whole = os.path.join(self.work, "w", "tree")
        self.extern = os.path.join(self.work, "x", "Extern.inc")
        self.target = args.target
        self.env_value = "e0"
        self.counter = 0
        self.removed = {}  # unit -> (path, text, make file path, make file text)
        self.names = {}  # current name of each renameable unit
        self.broken = None  # (path, text before) of a unit made to fail
        self.damage = []  # (step, target, what) of damage no whole build has cleared yet
        self.repaired = ""
        self.steps = []
        self.kinds = list(KINDS)
        if args.kinds:
            self.kinds = [k for k in args.kinds.split(",") if k]
            for k in self.kinds:
                if k not in KINDS:
                    raise Harness("unknown edit kind %s (kinds: %s)" % (k, ", ".join(KINDS)))

    # --- set-up
    def setup(self):
        build = os.path.abspath(self.args.build)
        empty_work(self.work)
        os.makedirs(self.program)
        for source in [os.path.join(build, "bin", "marbuild")] + [
                os.path.join(build, "lib", name) for name in LIBRARIES]:
            if not os.path.isfile(source):
                raise Harness("%s is missing; build first (make difftest does)" % source)
            shutil.copy2(source, self.program)
        for tool in ("fpc", "ppudump", "nm"):
            if shutil.which(tool) is None:
                raise MissingTool("%s is not installed (fpc: fp-compiler, ppudump: fp-utils, "
                              "nm: binutils)" % tool)
        os.makedirs(os.path.dirname(self.inc))
        os.makedirs(os.path.dirname(self.whole))
        os.makedirs(os.path.dirname(self.extern))
        tree = os.path.abspath(self.args.tree)
        if self.args.units:
            subprocess.run([sys.executable, os.path.join(REPO, "bench", "make_tree.py"), tree,
                            self.inc, str(self.args.units)], check=True)
        else:
            shutil.copytree(tree, self.inc, symlinks=True)
        self.add_hooks()
        self.sites = {k: list(v) for k, v in SAMPLE_SITES.items()}
        for kind, sites in generated_sites(self.inc).items():
            self.sites[kind] += sites
        self.names = {unit: unit for unit in RENAMEABLE}
        start = time.monotonic()
        code, out = self.marbuild(self.inc, incremental=True, log="first")
        if code != 0:
            raise Harness("the first build of %s failed:\n%s" % (self.inc, out))
        self.first_build = time.monotonic() - start

    def add_hooks(self):
        write(self.extern, b"{ Outside the tree, included by System.pas. }\nconst\n"
                           b"  KpExternTag = ' x0';\n")
        path = os.path.join(self.inc, "Library", "Source", "RTL", "System.pas")
        text = read(path).decode()
        hook = ("{$I '%s'}\n\nconst\n  KpEnvTag = {$I %%%s%%};\n{$IFDEF %s}\n"
                "  KpOptTag = ' opt';\n{$ELSE}\n  KpOptTag = '';\n{$ENDIF}\n\n"
                % (self.extern, ENV_NAME, OPT_DEFINE))
        text = text.replace("const\n", hook + "const\n", 1)
        text = text.replace("KpRuntimeName = 'QXOrvel runtime';",
                            "KpRuntimeName = 'QXOrvel runtime' + KpExternTag + KpEnvTag + "
                            "KpOptTag;", 1)
        if "KpEnvTag" not in text or "+ KpOptTag" not in text:
            raise Harness("%s is not the sample tree's System.pas" % path)
        write(path, text.encode())

    def marbuild(self, root, incremental, log):
        command = [os.path.join(self.program, "marbuild"), "--no-wait"]
        if incremental:
            command.append("--incremental")
        logs = os.path.join(self.work, "logs")
        os.makedirs(logs, exist_ok=True)
        command += ["--log", os.path.join(logs, log + ".log"), root, self.target]
        env = dict(os.environ)
        env[ENV_NAME] = self.env_value
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                env=env, timeout=1800)
        return result.returncode, (result.stdout + result.stderr).decode("utf-8", "replace")

    # --- edits
    def next_value(self, old, same_size):
        """Another value for a site: of the same length when asked."""
        self.counter += 1
        if old.isdigit():
            if same_size:
                digits = "123456789" if len(old) == 1 else "0123456789"
                options = [d for d in digits if d != old[-1]]
                return old[:-1] + self.random.choice(options)
            return str(int(old) % 7 + 1 + self.counter % 5) if int(old) < 20 else str(
                int(old) + 1)
        if same_size:
            if not old:
                return None
            letters = [c for c in "abcdefghijklmnopqrstuvwxyz" if c != old[-1]]
            return old[:-1] + self.random.choice(letters)
        base = re.sub(r" #[0-9]+$", "", old)
        return "%s #%d" % (base, self.counter)

    def site_path(self, rel):
        return self.extern if rel == "@extern" else os.path.join(self.inc, rel)

    def live_sites(self, kinds, same_size=False):
        """Sites whose file is there and whose pattern matches."""
        found = []
        for kind in kinds:
            for rel, pattern in self.sites.get(kind, []):
                path = self.site_path(rel)
                if not os.path.isfile(path):
                    path = self.renamed_path(rel)
                if path is None or not os.path.isfile(path):
                    continue
                m = re.search(pattern, read(path).decode("latin-1"))
                if m is None or (same_size and not m.group(1)):
                    continue
                found.append((path, pattern))
        return found

    def renamed_path(self, rel):
        """Where a site's file lies now that its unit may be renamed or its file re-cased."""
        folder = os.path.dirname(os.path.join(self.inc, rel))
        base = os.path.basename(rel)
        stem, ext = os.path.splitext(base)
        stem = self.names.get(stem, stem)
        return case_blind(folder, stem + ext)

    def edit_site(self, path, pattern, same_size):
        text = read(path).decode("latin-1")
        m = re.search(pattern, text)
        value = self.next_value(m.group(1), same_size)
        if value is None:
            value = m.group(1)
        text = text[:m.start(1)] + value + text[m.end(1):]
        write(path, text.encode("latin-1"))
        return "%s: %r -> %r" % (self.rel(path), m.group(1), value)

    def rel(self, path):
        if path.startswith(self.inc + os.sep):
            return os.path.relpath(path, self.inc)
        return path

    def pick_site(self, kinds, same_size=False):
        sites = self.live_sites(kinds, same_size)
        if not sites:
            return None
        return self.random.choice(sites)

    def edit_of_kind(self, kind):
        """Applies one edit; returns its description (None: no edit of this kind fits now)."""
        if self.broken is not None:
            path, text = self.broken
            write(path, text)
            self.broken = None
            self.repaired = "repaired %s; " % self.rel(path)
        what = getattr(self, "edit_" + kind)()
        if what is None:
            return None
        what, self.repaired = self.repaired + what, ""
        return what

    def edit_implementation(self):
        site = self.pick_site(["implementation"])
        return site and self.edit_site(site[0], site[1], False)

    def edit_interface(self):
        site = self.pick_site(["interface"])
        return site and self.edit_site(site[0], site[1], False)

    def edit_include(self):
        site = self.pick_site(["include"])
        return site and self.edit_site(site[0], site[1], False)

    def edit_outside_include(self):
        site = self.pick_site(["outside_include"])
        return site and self.edit_site(site[0], site[1], False)

    def edit_options_file(self):
        main, texts = self.random.choice(OPTIONS)
        folder, stem = os.path.split(os.path.join(self.inc, main))
        if case_blind(folder, stem + ".pas") is None:
            return None
        path = os.path.join(folder, stem + ".fpcopt")
        now = read(path).decode() if os.path.exists(path) else None
        choices = [t for t in texts if t != now]
        text = self.random.choice(choices)
        if text is None:
            os.remove(path)
            return "removed %s" % self.rel(path)
        write(path, text.encode())
        return "%s: %r" % (self.rel(path), text)

    def make_file_of(self, unit_path):
        """The make file whose uses clause names the unit of `unit_path`."""
        unit = os.path.splitext(os.path.basename(unit_path))[0]
        source = os.path.join(self.inc, "Library", "Source")
        for name in sorted(os.listdir(source)):
            if name.startswith("Make") and name.endswith(".pas"):
                path = os.path.join(source, name)
                if re.search(r"\b%s\b" % re.escape(unit), read(path).decode(), re.I):
                    return path
        return None

    def edit_remove_unit(self):
        if self.removed and (self.random.random() < 0.5 or len(self.removed) == len(REMOVABLE)):
            unit = self.random.choice(sorted(self.removed))
            path, text, make, make_text = self.removed.pop(unit)
            write(path, text)
            write(make, make_text)
            return "put back unit %s (%s)" % (unit, self.rel(path))
        candidates = []
        for unit in REMOVABLE:
            if unit in self.removed:
                continue
            path = find_source(self.inc, self.names.get(unit, unit))
            if path:
                candidates.append((unit, path))
        if not candidates:
            return None
        unit, path = self.random.choice(candidates)
        make = self.make_file_of(path)
        if make is None:
            return None
        make_text = read(make)
        name = os.path.splitext(os.path.basename(path))[0]
        text = make_text.decode()
        uses = re.search(r"uses\n\s+([^;]*);\n", text)
        listed = [u.strip() for u in uses.group(1).split(",")]
        rest = [u for u in listed if u.lower() != name.lower()]
        replacement = "uses\n  %s;\n" % ", ".join(rest) if rest else ""
        text = text[:uses.start()] + replacement + text[uses.end():]
        self.removed[unit] = (path, read(path), make, make_text)
        os.remove(path)
        write(make, text.encode())
        return "removed unit %s (%s, and from %s)" % (name, self.rel(path), self.rel(make))

    def edit_rename_unit(self):
        unit = self.random.choice([u for u in RENAMEABLE if u not in self.removed])
        old = self.names[unit]
        path = find_source(self.inc, old)
        if path is None:
            return None
        self.counter += 1
        new = "%sR%d" % (unit, self.counter)
        word = re.compile(r"\b%s\b" % re.escape(old), re.I)
        for source in pascal_files(self.inc):
            text = read(source).decode("latin-1")
            if word.search(text):
                write(source, word.sub(new, text).encode("latin-1"))
        os.rename(path, os.path.join(os.path.dirname(path), new + ".pas"))
        self.names[unit] = new
        return "renamed unit %s to %s (%s)" % (old, new, self.rel(path))

    def edit_case_rename(self):
        unit = self.random.choice([u for u in RENAMEABLE if u not in self.removed])
        path = find_source(self.inc, self.names[unit])
        if path is None:
            return None
        name = os.path.basename(path)
        stem = name[:-4]
        new = stem.lower() + ".pas" if stem != stem.lower() else self.names[unit] + ".pas"
        target = os.path.join(os.path.dirname(path), new)
        os.rename(path, target)
        return "renamed %s to %s" % (self.rel(path), new)

    def edit_target_switch(self):
        self.target = "-Win32" if self.target == "-OS2" else "-OS2"
        return "target %s" % self.target

    def edit_touch_r(self):
        site = self.pick_site(["implementation", "interface", "include", "outside_include"],
                              same_size=True)
        if site is None:
            return None
        path, pattern = site
        reference = os.path.join(self.work, "touch-reference")
        shutil.copy2(path, reference)
        what = self.edit_site(path, pattern, True)
        subprocess.run(["touch", "-r", reference, path], check=True)
        os.remove(reference)
        return what + " (same size, touch -r to the old time)"

    def edit_same_second(self):
        return self.same_second(["implementation", "interface", "include", "outside_include"])

    def edit_outside_same_second(self):
        return self.same_second(["outside_include"])

    def same_second(self, kinds):
        """Two same-size edits with an incremental build between them, in one second."""
        site = self.pick_site(kinds, same_size=True)
        if site is None:
            return None
        path, pattern = site
        # Start near the beginning of a second: the first edit, the build and the second edit
        # then fall into one second when the build is quick.
        time.sleep(1 - time.time() % 1 + 0.01)
        first = self.edit_site(path, pattern, True)
        first_time = os.stat(path).st_mtime_ns
        code, _ = self.marbuild(self.inc, True, "same-second-%d" % len(self.steps))
        what = self.edit_site(path, pattern, True)
        second_time = os.stat(path).st_mtime_ns
        if first_time // 10**9 == second_time // 10**9:
            how = "in the same second as the first edit and the build"
        else:
            # The build took too long: the time is set into the second of the first edit.
            moved = first_time // 10**9 * 10**9 + 999000000
            os.utime(path, ns=(moved, moved))
            how = "the build took over a second: time set into the second of the first edit"
        return "%s; built (exit %d); %s (same size, %s)" % (first, code, what, how)

    def edit_environment(self):
        self.counter += 1
        old = self.env_value
        self.env_value = "e%d" % self.counter
        return "%s=%s (was %s)" % (ENV_NAME, self.env_value, old)

    def output_files(self, suffix):
        t = TARGET_FOLDER[self.target]
        found = []
        for parts in OUTPUT_FOLDERS:
            folder = os.path.join(self.inc, *parts, t)
            if os.path.isdir(folder):
                for name in sorted(os.listdir(folder)):
                    if name.lower().endswith(suffix) and os.path.isfile(
                            os.path.join(folder, name)):
                        found.append(os.path.join(folder, name))
        return found

    def unit_objects(self):
        """The .o files of units (beside their .ppu): what reuse keeps across builds."""
        return [f for f in self.output_files(".o") if os.path.exists(f[:-2] + ".ppu")]

    def edit_delete_o(self):
        files = self.unit_objects()
        if not files:
            return None
        path = self.random.choice(files)
        os.remove(path)
        return "deleted %s" % self.rel(path)

    def edit_zero_o(self):
        files = self.unit_objects()
        if not files:
            return None
        path = self.random.choice(files)
        if self.random.random() < 0.5:
            open(path, "wb").close()
            return "cut %s to 0 bytes" % self.rel(path)
        stat = os.stat(path)
        write(path, bytes(stat.st_size))
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
        return "zero-filled %s (size and time kept)" % self.rel(path)

    def edit_overwrite_ppu(self):
        files = self.output_files(".ppu")
        if not files:
            return None
        path = self.random.choice(files)
        data = bytearray(read(path))
        stat = os.stat(path)
        at = self.random.randrange(0, max(1, len(data) - 16))
        data[at:at + 16] = bytes(self.random.randrange(256) for _ in range(16))
        write(path, bytes(data))
        os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
        return "overwrote 16 bytes at %d of %s (time kept)" % (at, self.rel(path))

    def edit_swap_ppu(self):
        files = self.output_files(".ppu")
        if len(files) < 2:
            return None
        path, other = self.random.sample(files, 2)
        shutil.copyfile(other, path)
        return "%s now holds %s" % (self.rel(path), os.path.basename(other))

    def edit_edit_kpu(self):
        t = TARGET_FOLDER[self.target]
        extension = ".kpu" if t == "OS2" else ".kpw"
        files = [f for f in self.output_files(extension) if "Library" + os.sep in f]
        if not files:
            return None
        path = self.random.choice(files)
        data = bytearray(read(path))
        at = self.random.randrange(0, max(1, len(data) - 16))
        data[at:at + 16] = b"edited by a user"
        write(path, bytes(data))
        return "overwrote 16 bytes at %d of %s" % (at, self.rel(path))

    def edit_break_build(self):
        units = []
        for unit in self.names.values():
            path = find_source(self.inc, unit)
            if path:
                units.append(path)
        if not units:
            return None
        path = self.random.choice(sorted(units))
        text = read(path)
        body = text.decode("latin-1")
        end = body.rstrip().rfind("end.")
        if end < 0:
            return None
        body = body[:end] + "begin\n  QxDiffUndefined;\n" + body[end:]
        self.broken = (path, text)
        write(path, body.encode("latin-1"))
        return "%s: an undefined identifier in its initialisation" % self.rel(path)

    # --- steps
    def build_whole_copy(self, label):
        shutil.rmtree(os.path.dirname(self.whole))
        os.makedirs(os.path.dirname(self.whole))
        copy_sources(self.inc, self.whole)
        return self.marbuild(self.whole, False, label)

    def verdict(self, inc, whole):
        """(class, evidence) of the two builds' verdicts and messages."""
        (inc_code, inc_out), (whole_code, whole_out) = inc, whole
        if inc_code != whole_code:
            return "STALE", "verdicts differ: exit %d incrementally, %d whole; incremental " \
                "output:\n%s" % (inc_code, whole_code, "\n".join(messages(inc_out, self.inc)))
        if inc_code != 0:
            a, b = messages(inc_out, self.inc), messages(whole_out, self.whole)
            if a != b:
                return "STALE", "both failed with other messages:\n  %s\nagainst\n  %s" % (
                    "\n  ".join(a), "\n  ".join(b))
        return "identical", ""

    def choose_kind(self, number, attempt):
        if self.args.every_kind:
            if not hasattr(self, "order"):
                self.order = list(self.kinds)
                self.random.shuffle(self.order)
            return self.order[(number - 1 + attempt) % len(self.order)]
        return self.random.choices(self.kinds, [KINDS[k] for k in self.kinds])[0]

    def step(self, number):
        for attempt in range(20):
            kind = self.choose_kind(number, attempt)
            # An edit lies at least a second after the last build: only same_second and
            # touch_r are about the time granularity.
            time.sleep(max(0.0, 1.0 - (time.time() - self.last_build_end)))
            what = self.edit_of_kind(kind)
            if what is not None:
                break
        else:
            raise Harness("no edit fits the tree any more")
        if kind in DAMAGE:
            self.damage.append((number, self.target, what))
        started = time.monotonic()
        inc = self.marbuild(self.inc, True, "step-%d-incremental" % number)
        inc_time = time.monotonic() - started
        self.last_build_end = time.time()
        started = time.monotonic()
        whole = self.build_whole_copy("step-%d-whole" % number)
        whole_time = time.monotonic() - started
        started = time.monotonic()
        verdict = self.verdict(inc, whole)
        files = []
        if verdict[0] == "identical" and inc[0] == 0:
            files = compare_trees(self.inc, self.whole, self.target)
        compare_time = time.monotonic() - started
        stale = [f for f in files if f[1] == "STALE"]
        order = [f for f in files if f[1] == "order-dependent"]
        record = {
            "step": number, "kind": kind, "edit": what, "target": self.target,
            "incremental_exit": inc[0], "whole_exit": whole[0],
            "verdict": verdict[0], "verdict_evidence": verdict[1],
            "stale": [list(f) for f in stale], "order_dependent": [list(f) for f in order],
            "incremental_s": round(inc_time, 3), "whole_s": round(whole_time, 3),
            "compare_s": round(compare_time, 3),
        }
        if stale or verdict[0] == "STALE":
            # Damage of earlier steps may show only now, when a compile reads the file.
            record["earlier_damage"] = ["step %d (%s): %s" % d for d in self.damage
                                        if d[0] != number]
            self.damage = [d for d in self.damage if d[1] != self.target]
            record["repaired_by_next_incremental"] = self.retry(number, whole)
            # A whole build of the incremental copy, so that the next step starts sound.
            code, out = self.marbuild(self.inc, False, "step-%d-reset" % number)
            self.last_build_end = time.time()
            record["reset_exit"] = code
        self.steps.append(record)
        self.print_step(record)

    def retry(self, number, whole):
        """Whether an incremental build with no edit gives the whole build's results."""
        inc = self.marbuild(self.inc, True, "step-%d-retry" % number)
        if self.verdict(inc, whole)[0] != "identical":
            return False
        if inc[0] != 0:
            return True
        return not any(f[1] == "STALE" for f in compare_trees(self.inc, self.whole, self.target))

    def print_step(self, r):
        stale = len(r["stale"]) + (1 if r["verdict"] == "STALE" else 0)
        state = "STALE" if stale else ("order-dependent" if r["order_dependent"] else "identical")
        built = "built" if r["incremental_exit"] == 0 else "failed"
        print("step %3d %-16s %-15s %s (%s, incremental %.2f s, whole %.2f s)" % (
            r["step"], r["kind"], state, r["edit"], built, r["incremental_s"], r["whole_s"]))
        if r["verdict"] == "STALE":
            print("    " + r["verdict_evidence"].replace("\n", "\n    "))
        for rel, _, evidence in r["stale"]:
            print("    STALE %s: %s" % (rel, evidence))
        for rel, _, evidence in r["order_dependent"]:
            print("    order-dependent %s: %s" % (rel, evidence))
        for damage in r.get("earlier_damage", []):
            print("    earlier damage that no whole build has cleared since: %s" % damage)
        if "repaired_by_next_incremental" in r:
            print("    the next incremental build with no edit %s" % (
                "repairs it" if r["repaired_by_next_incremental"] else "does NOT repair it"))
        sys.stdout.flush()

    def run(self):
        started = time.monotonic()
        self.setup()
        self.last_build_end = time.time()
        print("difftest: %s, seed %d, %d steps, target %s, work %s (first build %.2f s)" % (
            "generated tree of %d units" % self.args.units if self.args.units else self.args.tree,
            self.args.seed, self.args.steps, self.target, self.work, self.first_build))
        sys.stdout.flush()
        for number in range(1, self.args.steps + 1):
            self.step(number)
        return self.summary(time.monotonic() - started)

    def summary(self, seconds):
        kinds = collections.Counter(s["kind"] for s in self.steps)
        stale_steps = [s for s in self.steps if s["stale"] or s["verdict"] == "STALE"]
        stale_kinds = collections.Counter(s["kind"] for s in stale_steps)
        order = sum(len(s["order_dependent"]) for s in self.steps)
        compared = sum(1 for s in self.steps if s["incremental_exit"] == 0 and
                       s["verdict"] == "identical")
        failed_alike = sum(1 for s in self.steps if s["incremental_exit"] != 0 and
                           s["verdict"] == "identical")

        def median(key):
            values = sorted(s[key] for s in self.steps)
            return values[len(values) // 2] if values else 0.0

        result = {
            "tree": "generated" if self.args.units else os.path.basename(self.args.tree),
            "units": self.args.units, "seed": self.args.seed, "steps": len(self.steps),
            "target": self.args.target, "edits": dict(sorted(kinds.items())),
            "stale_steps": len(stale_steps), "stale_by_kind": dict(sorted(stale_kinds.items())),
            "stale_files": sum(len(s["stale"]) for s in self.steps),
            "order_dependent_files": order, "built_and_compared": compared,
            "failed_alike": failed_alike,
            "median_incremental_s": median("incremental_s"), "median_whole_s": median("whole_s"),
            "median_compare_s": median("compare_s"), "first_build_s": round(self.first_build, 3),
            "total_s": round(seconds, 1), "records": self.steps,
        }
        print()
        print("difftest summary: %d steps (%d built and compared, %d failed alike), "
              "%d stale steps, %d stale files, %d order-dependent files, %.0f s" % (
                  len(self.steps), compared, failed_alike, len(stale_steps),
                  result["stale_files"], order, seconds))
        print("  edits: " + ", ".join("%s %d" % kv for kv in sorted(kinds.items())))
        if stale_kinds:
            print("  stale after: " + ", ".join("%s %d" % kv for kv in sorted(stale_kinds.items())))
        print("  median per step: incremental %.2f s, whole %.2f s, comparison %.2f s" % (
            result["median_incremental_s"], result["median_whole_s"],
            result["median_compare_s"]))
        if self.args.results:
            with open(self.args.results, "w") as f:
                json.dump(result, f, indent=1)
        return 1 if stale_steps else 0


# --- The classes on a real case ---------------------------------------------
# Two units that specialise the same generic: which of them fpc compiles first
# decides the position that the shared specialisation gets in both unit files.
GENERIC_UNITS = {
    "GenA": "unit GenA;\n{$mode objfpc}\ninterface\ntype\n  generic TBox<T> = record\n"
            "    Value: T;\n  end;\nimplementation\nend.\n",
    "GenB": "unit GenB;\n{$mode objfpc}\ninterface\nuses GenA;\ntype\n"
            "  TIntBox = specialize TBox<LongInt>;\nconst\n  BoxStart = @VALUE@;\n"
            "function BoxB: LongInt;\nimplementation\nfunction BoxB: LongInt;\n"
            "var B: specialize TBox<LongInt>;\nbegin\n  B.Value := BoxStart;\n"
            "  BoxB := B.Value;\nend;\nend.\n",
}


# The time of the sources of check_classes.
SOURCE_TIME = 1_700_000_000


def check_classes(work):
    """Compiles the units above in both orders and with a changed constant, and checks
    that the comparison of unit files calls each difference what it is."""
    for tool in ("fpc", "ppudump"):
        if shutil.which(tool) is None:
            raise MissingTool("%s is not installed" % tool)
    empty_work(work)

    def compile_units(name, order, value):
        folder = os.path.join(work, name)
        os.makedirs(folder)
        sources = dict(GENERIC_UNITS)
        sources["GenC"] = sources["GenB"].replace("GenB", "GenC").replace("BoxB", "BoxC")
        for unit, text in sources.items():
            text = text.replace("@VALUE@", value if unit == "GenC" else "3")
            write(os.path.join(folder, unit + ".pas"), text.encode())
        write(os.path.join(folder, "Main.pas"),
              ("program Main;\nuses %s;\nbegin\nend.\n" % ", ".join(order)).encode())
        # fpc writes each source's time into the unit file: the same time in every
        # folder, so that folders written in different seconds compare alike.
        for name in os.listdir(folder):
            os.utime(os.path.join(folder, name), (SOURCE_TIME, SOURCE_TIME))
        result = subprocess.run(["fpc", "-FU" + folder, "-FE" + folder,
                                 os.path.join(folder, "Main.pas")], capture_output=True)
        if result.returncode != 0:
            raise Harness("fpc failed on %s:\n%s" % (folder, result.stdout.decode()))
        return folder

    first = compile_units("b-then-c", ["GenB", "GenC"], "3")
    other = compile_units("c-then-b", ["GenC", "GenB"], "3")
    changed = compile_units("changed", ["GenB", "GenC"], "4")
    cases = [
        ("GenA.ppu, either order", first, other, "GenA.ppu", ("identical",)),
        ("GenC.ppu, the other order", first, other, "GenC.ppu", ("order-dependent",)),
        ("GenC.ppu, another constant in its interface", first, changed, "GenC.ppu",
         ("STALE",)),
        ("GenC.ppu, the other order and another constant", other, changed, "GenC.ppu",
         ("STALE",)),
    ]
    failures = 0
    for what, a, b, name, expected in cases:
        pa, pb = os.path.join(a, name), os.path.join(b, name)
        got = ("identical", "") if read(pa) == read(pb).replace(b.encode(), a.encode()) \
            else compare_unit(pa, a, pb, b)
        ok = got[0] in expected
        failures += 0 if ok else 1
        print("%s %s: %s (%s)" % ("ok  " if ok else "FAIL", what, got[0], got[1]))
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(REPO, "out"),
                        help="build folder with bin/marbuild and lib/*.DLL (default: out)")
    parser.add_argument("--tree", default=os.path.join(REPO, "samples", "tree"))
    parser.add_argument("--units", type=int, default=0,
                        help="a tree of bench/make_tree.py with this many units instead")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--steps", type=int, default=None,
                        help="default 30, or with --every-kind the number of kinds")
    parser.add_argument("--target", choices=sorted(TARGET_FOLDER), default="-OS2",
                        help="the first target, written --target=-Win32")
    parser.add_argument("--work", default=None,
                        help="scratch folder, emptied first (default BUILD/difftest; a folder "
                        "that is not empty must be one that difftest.py made)")
    parser.add_argument("--kinds", default="", help="only these edit kinds, by comma")
    parser.add_argument("--every-kind", action="store_true",
                        help="take the edit kinds in turn rather than by chance")
    parser.add_argument("--results", default="", help="write the figures as JSON here")
    parser.add_argument("--check-classes", action="store_true",
                        help="only check the comparison on units compiled in two orders")
    args = parser.parse_args()
    if args.steps is None:
        args.steps = len(args.kinds.split(",") if args.kinds else KINDS) if args.every_kind \
            else 30
    if args.work is None:
        args.work = os.path.join(os.path.abspath(args.build), "difftest")
    try:
        if args.check_classes:
            return check_classes(os.path.abspath(args.work))
        return DiffTest(args).run()
    except MissingTool as e:
        sys.stderr.write("difftest: skipped: %s\n" % e)
        return 77
    except Harness as e:
        sys.stderr.write("difftest: %s\n" % e)
        return 2


if __name__ == "__main__":
    sys.exit(main())
