#!/usr/bin/env python3
"""Makes a large source tree for marbuild: samples/tree with generated units.

    bench/make_tree.py SAMPLE-TREE TARGET [UNITS]

Copies SAMPLE-TREE to TARGET (which must not exist) and adds UNITS units
(default 450) spread over the nine library groups, each group's units in its
own folder (the units of MakeRest beside those of MakeTP70, as in the
layout). Every unit uses the one before it in its group and, from the second
group on, the last unit of the group before, so changes travel along chains
and across groups; every fourth unit keeps constants in an include file
beside it. Each make file uses the units of its group besides its own, and
the IDE program and library use the last unit of the last group. The tree is the same for
the same arguments: nothing depends on the time, the machine or chance.
"""

import os
import shutil
import sys

# Make file, folder below Library/Source, prefix of the unit names.
GROUPS = [
    ("MakeRTL", "RTL", "GRtl"),
    ("MakeTP70", "TP70", "GTpa"),
    ("MakeKPCC", "KPCC", "GKpc"),
    ("MakeDB", "DB", "GDbs"),
    ("MakeCompnt", "Compnt", "GCmp"),
    ("MakeDialog", "Dialog", "GDlg"),
    ("MakeInternet", "Internet", "GNet"),
    ("MakeMultiMedia", "MultiMedia", "GMmd"),
    ("MakeRest", "TP70", "GRst"),
]

ROUTINES = 12  # public routines of each kind per unit
HELPERS = 60  # routines of the implementation alone, as real units have many


def unit_name(prefix, index):
    return "%s%03d" % (prefix, index)


def routines(name, index):
    """The interface and implementation parts of one unit's routines."""
    heads, bodies = [], []
    for r in range(ROUTINES):
        fn = "%sSum%02d" % (name, r)
        heads.append("function %s(const S: string; Seed: LongInt): LongInt;" % fn)
        bodies.append(
            """function %(fn)s(const S: string; Seed: LongInt): LongInt;
var
  I, Acc: LongInt;
begin
  Acc := Seed + %(salt)d;
  for I := 1 to Length(S) do
  begin
    case Ord(S[I]) mod 4 of
      0: Acc := Acc * 31 + Ord(S[I]);
      1: Acc := Acc xor (Ord(S[I]) shl (I mod 7));
      2: Acc := Acc - Ord(S[I]) * %(r)d;
    else
      Acc := (Acc shr 1) + I;
    end;
    if Acc > 1000000 then
      Acc := Acc mod 999983;
  end;
  %(fn)s := Acc;
end;
"""
            % {"fn": fn, "salt": index * 100 + r, "r": r + 1})
        pn = "%sFill%02d" % (name, r)
        heads.append("procedure %s(var Item: T%sItem; Seed: LongInt);" % (pn, name))
        bodies.append(
            """procedure %(pn)s(var Item: T%(name)sItem; Seed: LongInt);
var
  I: LongInt;
  Text: string;
begin
  Item.Id := Seed;
  Str(Seed + %(r)d, Text);
  Item.Name := '%(name)s-' + Text;
  for I := Low(Item.Values) to High(Item.Values) do
    Item.Values[I] := (Seed * I + %(r)d) mod 1009;
  while Length(Item.Name) < 20 do
    Item.Name := Item.Name + '.';
end;
"""
            % {"pn": pn, "name": name, "r": r})
    helpers = []
    for h in range(HELPERS):
        hn = "%sStep%02d" % (name, h)
        helpers.append(
            """function %(hn)s(const Item: T%(name)sItem; Limit: LongInt): LongInt;
var
  I, J, Best: LongInt;
  Line: string;
begin
  Best := 0;
  Line := Item.Name;
  for I := Low(Item.Values) to High(Item.Values) do
  begin
    J := Item.Values[I] * %(h)d + Length(Line);
    if J > Limit then
      J := J - Limit
    else if J < 0 then
      J := -J;
    case J mod 5 of
      0: Best := Best + J;
      1: Best := Best - I;
      2: if Best > J then Best := J;
      3: Line := Line + Chr(65 + J mod 26);
    else
      Best := Best xor J;
    end;
  end;
  if Length(Line) > 30 then
    Delete(Line, 1, 10);
  %(hn)s := Best + Length(Line);
end;
"""
            % {"hn": hn, "name": name, "h": h + 1})
    # The public routines call the helpers, so that none is left out.
    calls = " + ".join("%sStep%02d(Item, %d)" % (name, h, 100 + h) for h in range(HELPERS))
    bodies.append(
        """function %(name)sScore(const Item: T%(name)sItem): LongInt;
begin
  %(name)sScore := %(calls)s;
end;
"""
        % {"name": name, "calls": calls})
    heads.append("function %sScore(const Item: T%sItem): LongInt;" % (name, name))
    return heads, helpers + bodies


def unit_source(name, index, uses, with_include):
    heads, bodies = routines(name, index)
    lines = ["unit %s;" % name, "", "{ Generated unit %d. }" % index, "", "interface", ""]
    if uses:
        lines += ["uses", "  " + ", ".join(uses) + ";", ""]
    if with_include:
        lines += ["{$I %s.inc}" % name, ""]
    lines += [
        "type",
        "  T%sItem = record" % name,
        "    Id: LongInt;",
        "    Name: string[40];",
        "    Values: array[1..8] of LongInt;",
        "  end;",
        "",
        "function %sVersion: LongInt;" % name,
    ]
    lines += heads
    lines += ["", "implementation", ""]
    version = "%sLimit - %d" % (name, 99 + index) if with_include else "1"
    lines += ["function %sVersion: LongInt;" % name, "begin",
              "  %sVersion := %s;" % (name, version), "end;", ""]
    for body in bodies:
        lines.append(body)
    lines += ["end.", ""]
    return "\n".join(lines)


def include_source(name, index):
    return ("{ Constants of %s. }\nconst\n  %sLimit = %d;\n  %sTitle = 'Unit %d';\n"
            % (name, name, 100 + index, name, index))


def add_uses(path, units, first=False):
    """Adds `units` to the uses clause of a source: at its end, or at its start."""
    with open(path) as f:
        text = f.read()
    start = text.index("uses\n  ") + len("uses\n  ")
    if first:
        text = text[:start] + "".join(u + ", " for u in units) + text[start:]
    else:
        end = text.index(";", start)
        text = text[:end] + "".join(",\n  " + u for u in units) + text[end:]
    with open(path, "w") as f:
        f.write(text)


def main(argv):
    if len(argv) not in (3, 4):
        sys.stderr.write(__doc__)
        return 2
    sample, target = argv[1], argv[2]
    count = int(argv[3]) if len(argv) == 4 else 450
    if os.path.exists(target):
        sys.stderr.write("make_tree.py: %s exists already\n" % target)
        return 1
    shutil.copytree(sample, target)
    source = os.path.join(target, "Library", "Source")
    per_group = [count // len(GROUPS) + (1 if g < count % len(GROUPS) else 0)
                 for g in range(len(GROUPS))]
    last_of_group = None
    for g, (make, folder, prefix) in enumerate(GROUPS):
        names = []
        for i in range(per_group[g]):
            name = unit_name(prefix, i)
            uses = []
            if i > 0:
                uses.append(unit_name(prefix, i - 1))
            elif last_of_group:
                uses.append(last_of_group)
            if i == per_group[g] // 2 and last_of_group and last_of_group not in uses:
                uses.append(last_of_group)
            with_include = i % 4 == 3
            directory = os.path.join(source, folder)
            with open(os.path.join(directory, name + ".pas"), "w") as f:
                f.write(unit_source(name, i, uses, with_include))
            if with_include:
                with open(os.path.join(directory, name + ".inc"), "w") as f:
                    f.write(include_source(name, i))
            names.append(name)
        if names:
            last_of_group = names[-1]
        if names:
            add_uses(os.path.join(source, make + ".pas"), names)
    if last_of_group:
        for program in (("IDE", "Source", "QXOrvel.pas"), ("IDE", "Source", "QXOrvD", "QXOrvD.pas")):
            add_uses(os.path.join(target, *program), [last_of_group], first=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
