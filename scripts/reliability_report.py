#!/usr/bin/env python3
"""Writes docs/RELIABILITY.md from a run of the fault tests (make reliability-report).

The rows come from the properties that the tests record through
tests/support/fault_report.h in their GoogleTest XML reports; the fuzzing rows
from the logs of the last make fuzz. Nothing of the table is written here.
Exits 1 when a row failed or a test binary left no report.
"""
import argparse
import datetime
import os
import re
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(ROOT, "tests/support/fault_report.h")
FUZZING = "fuzzing"


def areas():
    """The areas in the order of fault_report.h."""
    text = open(HEADER, encoding="utf-8").read()
    return re.findall(r'inline constexpr char k\w+\[\] = "([^"]*)";', text)


def shorten(text):
    """Temporary folders as $TMP; long runs of one character counted."""
    text = re.sub(r"(?:/[^/\s\"']+)*/qxorvel_test_[A-Za-z0-9]{6}", "$TMP", text)
    return re.sub(r"(.)\1{15,}", lambda m: f"‹{len(m.group(0))}×{m.group(1)}›", text)


def key(name, row):
    """The property keys of row 1 are plain; row N > 1 adds "_N"."""
    return name if row == 1 else f"{name}_{row}"


def cell(text, limit=600):
    text = shorten(re.sub(r"\s*\n\s*", " ", text.strip()))
    if limit and len(text) > limit:
        text = text[:600] + " …"
    return text.replace("|", "\\|") or "—"


def test_rows(results, binaries):
    """(area, fault, provoked, observed, test, result) of every reported fault."""
    rows, problems, skips = [], [], []
    totals = {"passed": 0, "failed": 0, "skipped": 0}
    for name in binaries:
        path = os.path.join(results, name + ".xml")
        if not os.path.exists(path):
            rc_file = os.path.join(results, name + ".rc")
            rc = open(rc_file).read().strip() if os.path.exists(rc_file) else "unknown"
            problems.append(f"{name} left no report (exit status {rc})")
            continue
        for case in ET.parse(path).getroot().iter("testcase"):
            failure = case.find("failure")
            if failure is not None:
                result = "failed"
            elif case.get("result") == "skipped" or case.get("status") == "notrun":
                result = "skipped"
            else:
                result = "passed"
            totals[result] += 1
            props = {p.get("name"): p.get("value") for p in case.iter("property")}
            test = f"{case.get('classname')}.{case.get('name')}"
            skipped = case.find("skipped")
            why = skipped.get("message", "") if skipped is not None else ""
            # "FILE:LINE", the reason, then perhaps "Google Test trace:" and its lines.
            why = " ".join(why.split("\nGoogle Test trace:")[0].splitlines()[1:]) or "(no reason)"
            if result == "skipped":
                skips.append(f"`{test}` ({why})")
            row = 1
            while props.get("reliability_report") != "omit" and key("fault", row) in props:
                observed = props.get(key("observed", row), "")
                if result == "skipped":
                    observed = f"skipped: {why}" + (f"; before that: {observed}" if observed else "")
                elif result == "failed":
                    first = failure.get("message", "").splitlines()
                    observed += f" (test failed: {' '.join(first[1:3]) if first else ''})"
                rows.append((props.get(key("area", row), ""), props[key("fault", row)],
                             props.get(key("provoked", row), ""), observed, test, result))
                row += 1
    return rows, problems, skips, totals


def fuzz_rows(fuzz_dir, targets):
    cache = os.path.join(fuzz_dir, "CMakeCache.txt")
    fuzz_on = os.path.exists(cache) and "FUZZ:BOOL=ON" in open(cache).read()
    build = "libFuzzer with AddressSanitizer and UBSan (FUZZ=ON)" if fuzz_on else "libFuzzer"
    rows = []
    for target in targets:
        source = open(os.path.join(ROOT, f"tests/fuzz/{target}.cc"), encoding="utf-8").read()
        comment = " ".join(re.match(r"((?://.*\n)+)", source).group(1).replace("//", " ").split())
        fault = re.match(r"(.*?\.)(\s|$)", comment).group(1)
        provoked = f"{build}, run by tests/fuzz/run.sh on the seeds of tests/fuzz/corpus/{target}"
        log = os.path.join(fuzz_dir, target + ".log")
        if not os.path.exists(log):
            rows.append((FUZZING, fault, provoked, "not run (no make fuzz in " + fuzz_dir + ")",
                         target, "not run"))
            continue
        text = open(log, errors="replace").read()
        when = datetime.datetime.fromtimestamp(os.path.getmtime(log)).astimezone().strftime(
            "%Y-%m-%d %H:%M %Z")
        artifacts = os.path.join(fuzz_dir, "artifacts")
        found = [a for a in os.listdir(artifacts) if a.startswith(target + "-")] \
            if os.path.isdir(artifacts) else []
        done = re.search(r"^Done (\d+) runs in (\d+) second", text, re.M)
        seeds = re.search(r"^INFO: seed corpus: files: (\d+)", text, re.M)
        seeds = f"{seeds.group(1)} seed files, " if seeds else ""
        error = re.search(r"^(==\d+== ?ERROR: .*|SUMMARY: .*)$", text, re.M)
        if found or error or not done:
            what = error.group(1) if error else "no end of the run in its log"
            rows.append((FUZZING, fault, provoked, f"make fuzz of {when}: {what}; inputs: "
                         + (", ".join(found) or "none"), target, "failed"))
        else:
            rows.append((FUZZING, fault, provoked, f"make fuzz of {when}: {seeds}{done.group(1)} "
                         f"runs in {done.group(2)} s, nothing found", target, "passed"))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tests", required=True, help="NAME BINARY FOLDER lines")
    parser.add_argument("--results", required=True, help="the NAME.xml reports and machine.txt")
    parser.add_argument("--fuzz", required=True, help="the build folder of make fuzz")
    parser.add_argument("--fuzz-targets", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()

    binaries = [line.split()[0] for line in open(args.tests) if line.strip()]
    rows, problems, skips, totals = test_rows(args.results, binaries)
    rows += fuzz_rows(args.fuzz, args.fuzz_targets.split())
    machine = dict(line.rstrip("\n").split("=", 1) for line in open(
        os.path.join(args.results, "machine.txt")))
    uid = int(machine["uid"])
    who = "as root" if uid == 0 else f"as uid {uid}, not root: the tests that need root are skipped"

    out = ["# Reliability", "",
           "Written by `make reliability-report` from a run of the fault tests; do not edit by hand.",
           "Each row is a fault that a test provokes; the observation is what that test saw,",
           "in the words the test recorded (tests/support/fault_report.h).", "",
           f"- Run: {machine['date']}", f"- Machine: {machine['kernel']}, tests run {who}",
           f"- Test binaries: {', '.join(binaries)}; all their tests: {totals['passed']} passed, "
           f"{totals['failed']} failed, {totals['skipped']} skipped",
           "- Fault rows: " + ", ".join(f"{sum(r[5] == s for r in rows)} {s}" for s in
                                          ("passed", "failed", "skipped", "not run"))]
    out.append("- Skipped tests: " + (cell("; ".join(skips), limit=0) if skips else "none"))
    out += [f"- {problem}" for problem in problems]
    out += ["", "| fault | how the test provokes it | what was observed | test | result |",
            "|---|---|---|---|---|"]
    order = areas()
    order += sorted({r[0] for r in rows} - set(order))
    for area in order:
        out.append(f"| **{cell(area)}** | | | | |")
        mine = [r for r in rows if r[0] == area]
        if not mine:
            out.append(f"| {cell(area)}: (not yet in the suite) | | | | |")
        for _, fault, provoked, observed, test, result in mine:
            out.append(f"| {cell(fault)} | {cell(provoked)} | {cell(observed)} | `{test}` | "
                       f"{result} |")
    os.makedirs(os.path.dirname(args.out) or ".", exist_ok=True)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    return 1 if problems or any(r[5] == "failed" for r in rows) else 0


if __name__ == "__main__":
    raise SystemExit(main())
