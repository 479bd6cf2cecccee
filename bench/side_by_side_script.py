#!/usr/bin/env python3
"""Writes the script of bench/side_by_side.sh: the work of one marbuild whole build, read from
its log, as a plain shell script.

    side_by_side_script.py --log MARBUILD.LOG --tree TREE --to OTHER-TREE --keep DIR
                           --script-log FILE [--fpc PROGRAM] >SCRIPT

The log is that of `marbuild --no-wait TREE` (TREE absolute) on a tree it had built before, so
that it shows which folders a build cleans. The script does the same to OTHER-TREE, a copy of
the sources at a path of the same length (the paths fpc reads and writes have the same
lengths), in the order of the log:

- the folders made (one mkdir -p) and the plain files of the folders marbuild cleans deleted
  (one find);
- the copies of marbuild: one cp for the files that keep their names in one folder, the rest
  (a name in other letter case) one process for all of them;
- the resource step: the resource compiler is marbuild's own (QXRCD10.DLL, in its process),
  so the script copies the files it wrote, kept aside in DIR from TREE after the build, under
  the names they end with (marbuild renames Curs_<target> to CURSORS without a record);
- each fpc command as the log has it, in a fresh work folder of its own in place of the
  library's `.qxkpd-...` one (a name of the same length, all made by the one mkdir and
  removed at the end), run in that folder with the library's environment, standard input
  from /dev/null and its output appended to FILE; with --fpc, PROGRAM runs in place of the
  log's fpc (bench/fpc_timer, to time fpc in the script as in marbuild), its folder first in
  PATH as the library puts the folder of the fpc it runs;
- after each compile the program or library moved out of the work folder, and the copy of
  each `.ppu` that fpc wrote under the name of the log's "Output:" record, one process for
  the copies of a compile (a cp a file would cost about a millisecond each, more than half
  a second for the tree of 450 units).

Names are looked up in TREE as it is after the build, case-blind as marbuild resolves them.
Anything that does not fit (a record cut at 255 characters, an up-to-date compile, a path with
characters the script would have to quote) ends this with a message and status 1.
"""

import argparse
import os
import re
import shutil
import sys

RECORD = re.compile(r"^\d+\.\d+\.\d+ \d+:\d+:\d+\.\d+: (.*)$")
SAFE = re.compile(r"^[A-Za-z0-9_./+-]+$")
MAX_RECORD = 255  # marbuild's own records are cut there
COMPILE_RULE = "-" * 40
RESOURCE_RULE = "-" * 11
WRITTEN = re.compile(r"^\d+ resources written to (.*)$")

# Copies a list of (source, target) pairs in one process, keeping each file's permission bits,
# as marbuild's copies do. Plain perl without modules: loading File::Copy alone costs about
# 7 ms a process, more than the copies of a compile.
COPY_PAIRS = ("copy_pairs() {\n"
              "  perl -e 'while (@ARGV) { my ($from, $to) = splice(@ARGV, 0, 2);"
              " open(my $in, \"<:raw\", $from) or die \"$from: $!\\n\";"
              " my @status = stat($in); local $/; my $data = <$in>;"
              " open(my $out, \">:raw\", $to) or die \"$to: $!\\n\";"
              " print $out $data or die \"$to: $!\\n\"; close($out) or die \"$to: $!\\n\";"
              " chmod($status[2] & 07777, $to) or die \"$to: $!\\n\" }' \"$@\"\n"
              "}\n")


class Failure(Exception):
    pass


def records(path):
    """The texts of the log's records, without their time stamps."""
    texts = []
    with open(path, encoding="utf-8", errors="surrogateescape") as file:
        for line in file:
            line = line.rstrip("\r\n")
            match = RECORD.match(line)
            if match:
                texts.append(match.group(1))
            elif texts:
                texts[-1] += "\n" + line  # a message of several lines
    return texts


def resolve(path):
    """PATH as it exists, its components matched case-blind as marbuild matches them."""
    if os.path.lexists(path):
        return path
    parent, name = os.path.split(path.rstrip("/"))
    parent = resolve(parent) if parent and parent != "/" else parent
    if parent is None or not os.path.isdir(parent):
        return None
    matches = sorted(entry for entry in os.listdir(parent) if entry.lower() == name.lower())
    return os.path.join(parent, matches[0]) if matches else None


class Script:
    def __init__(self, tree, to, keep, script_log, fpc=None):
        self.fpc = fpc  # run in place of the log's fpc, when given
        self.tree = tree.rstrip("/")
        self.to = to.rstrip("/")
        if len(self.tree) != len(self.to):
            raise Failure("the two trees need paths of the same length: %s, %s" % (tree, to))
        self.keep = keep
        self.script_log = script_log
        self.folders = []
        self.cleaned = []
        self.work = []
        self.steps = []
        self.copies = []  # the pending copies, (source, target) as the script names them
        self.compiles = 0

    def word(self, path):
        """A path of the log as the script writes it."""
        if not SAFE.match(path):
            raise Failure("a word the script would have to quote: %r" % path)
        if path == self.tree or path.startswith(self.tree + "/"):
            return '"$tree"' + path[len(self.tree):]
        return path

    def inside(self, path):
        """PATH, which the script writes: it must lie in the tree."""
        if not path.startswith(self.tree + "/"):
            raise Failure("%s, which the build writes, is not in %s (give the tree as an "
                          "absolute path)" % (path, self.tree))
        return path

    def existing(self, path):
        found = resolve(path)
        if found is None:
            raise Failure("%s is not in the tree after the build" % path)
        return found

    def copy(self, source, target):
        self.copies.append((self.existing(source), self.inside(target)))

    def flush_copies(self):
        """The pending copies: one cp a target folder for the files that keep their names, one
        process for the others."""
        groups = {}
        pairs = []
        targets = {target for _, target in self.copies}
        for source, target in self.copies:
            if source in targets:
                raise Failure("%s is copied after it was written in the same step" % source)
            if os.path.basename(source) == os.path.basename(target):
                groups.setdefault(os.path.dirname(target), []).append(source)
            else:
                pairs += [source, target]
        for folder, sources in groups.items():
            self.steps.append("cp %s %s/" % (" ".join(self.word(s) for s in sources),
                                             self.word(folder)))
        if pairs:
            self.steps.append("copy_pairs %s" % " ".join(self.word(p) for p in pairs))
        self.copies = []

    def resource(self, written):
        """The file a resource compile wrote, copied from the files kept aside."""
        final = resolve(self.inside(written))
        if final is None:
            folder, name = os.path.split(written)
            stem, ext = os.path.splitext(name)
            if not stem.startswith("Curs_"):
                raise Failure("the resource file %s is not in the tree after the build" % written)
            final = self.existing(os.path.join(folder, "CURSORS" + ext))
        kept = os.path.join(self.keep, os.path.relpath(final, self.tree))
        os.makedirs(os.path.dirname(kept), exist_ok=True)
        shutil.copy2(final, kept)
        self.copies.append((kept, final))

    def argument(self, word):
        """One word of an fpc command as the script writes it: an option's path mapped too."""
        if word.startswith("-") and "/" in word:
            at = word.index("/")
            return word[:at] + self.word(word[at:])
        return self.word(word)

    def compile(self, line, outputs):
        words = line.split(" ")
        work = [w[3:] for w in words if w.startswith("-FE")]
        if len(work) != 1 or not os.path.basename(work[0]).startswith(".qxkpd-"):
            raise Failure("no work folder -FE.../.qxkpd-... in: %s" % line)
        work = self.inside(work[0])
        self.compiles += 1
        name = os.path.basename(work)
        fresh = os.path.join(os.path.dirname(work),
                             ".sh-" + str(self.compiles).zfill(len(name) - 4))
        self.work.append(fresh)
        if self.fpc:
            words[0] = self.fpc
        args = []
        program = None
        for w in words:
            if w.startswith("-FE"):
                w = "-FE" + fresh
            elif w.startswith("-o"):
                if not w.startswith("-o" + work + "/"):
                    raise Failure("an output outside the work folder in: %s" % line)
                program = fresh + w[2 + len(work):]
                w = "-o" + program
            args.append(self.argument(w))
        # The library's environment: fpc's folder first, then the standard ones.
        fpc = words[0]
        path = [os.path.dirname(fpc)] if "/" in fpc else []
        path += [f for f in ("/usr/local/bin", "/usr/bin", "/bin") if f not in path]
        self.steps.append('env -i -C %s PATH=%s LANG=C LC_ALL=C TMPDIR=/tmp %s '
                          '</dev/null >>"$log" 2>&1'
                          % (self.word(fresh), ":".join(path), " ".join(args)))
        for output in outputs:
            if program is not None:
                self.steps.append("mv %s %s" % (self.word(program), self.word(output)))
                program = None
                continue
            folder, name = os.path.split(output)
            ppu = self.existing(os.path.join(folder, os.path.splitext(name)[0] + ".ppu"))
            self.copies.append((ppu, output))
        if program is not None:
            raise Failure("no Output: record for the program of: %s" % line)
        self.flush_copies()

    def text(self):
        head = [
            "#!/usr/bin/env bash",
            "# Written by bench/side_by_side_script.py from marbuild's log of a whole build of",
            "# %s: the same work on %s as a plain script." % (self.tree, self.to),
            "set -euo pipefail",
            "tree=%s" % self.to,
            "log=%s" % self.script_log,
            COPY_PAIRS,
            ': >"$log"',
            "mkdir -p %s" % " ".join(self.word(f) for f in self.folders + self.work),
        ]
        if self.cleaned:
            head.append("find %s -maxdepth 1 -type f -delete"
                        % " ".join(self.word(f) for f in self.cleaned))
        tail = ["rm -rf %s" % " ".join(self.word(w) for w in self.work)] if self.work else []
        return "\n".join(head + self.steps + tail) + "\n"


def write_script(log, tree, to, keep, script_log, fpc=None):
    script = Script(tree, to, keep, script_log, fpc)
    texts = records(log)
    i = 0
    while i < len(texts):
        text = texts[i]
        i += 1
        if len(text) >= MAX_RECORD and text.startswith(("mkDir:", "DelDir:", "Copy:")):
            raise Failure("a record cut at %d characters: %s (use a shorter tree path)"
                          % (MAX_RECORD, text))
        if text.startswith("Up to date: "):
            raise Failure("the log is not of a whole build: %s" % text)
        if text.startswith(("mkDir:", "DelDir:", "fpc command line: ")):
            script.flush_copies()  # the copies before it come first
        if text.startswith("mkDir:"):
            script.folders.append(script.inside(text[len("mkDir:"):].rstrip("/")))
        elif text.startswith("DelDir:"):
            script.cleaned.append(script.inside(text[len("DelDir:"):]))
        elif text.startswith("Copy:"):
            source, _, target = text[len("Copy:"):].partition(" --> ")
            script.copy(source, target)
        elif WRITTEN.match(text):
            script.resource(WRITTEN.match(text).group(1))
        elif text.startswith("fpc command line: "):
            line = text[len("fpc command line: "):]
            outputs = []
            while i < len(texts) and not texts[i].startswith((COMPILE_RULE, RESOURCE_RULE)) \
                    and not texts[i].startswith(("Compile CompilerPas-Files", "Copy KPU-Libs")):
                if texts[i].startswith("Output: "):
                    outputs.append(script.inside(texts[i][len("Output: "):]))
                i += 1
            script.compile(line, outputs)
    script.flush_copies()
    if script.compiles == 0:
        raise Failure("no fpc command in %s" % log)
    return script.text(), script.compiles


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    for option in ("--log", "--tree", "--to", "--keep", "--script-log"):
        parser.add_argument(option, required=True)
    parser.add_argument("--fpc", help="the program to run in place of the log's fpc")
    args = parser.parse_args()
    try:
        text, compiles = write_script(args.log, os.path.abspath(args.tree),
                                      os.path.abspath(args.to), os.path.abspath(args.keep),
                                      args.script_log,
                                      os.path.abspath(args.fpc) if args.fpc else None)
    except (Failure, OSError) as error:
        print("side_by_side_script: %s" % error, file=sys.stderr)
        return 1
    sys.stdout.write(text)
    print("side_by_side_script: %d fpc commands" % compiles, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
