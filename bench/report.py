#!/usr/bin/env python3
"""Writes docs/PERFORMANCE.md from the results of bench/run.sh.

    report.py --results DIR --before FILE --build DIR --work DIR --seconds N --output FILE

DIR holds micro.json (Google Benchmark), marbuild.json, kprinstaller.json,
kprinstaller_big.json, demo.json, generated_build.json, incremental_sample.json,
incremental_generated.json, win32.json and side_by_side.json (hyperfine),
side_by_side_facts.json (bench/side_by_side.sh), fpc_times.txt and
fpc_times_generated.txt (the records of bench/fpc_timer), incremental.txt
(bench/incremental.sh), difftest_sample.json and difftest_generated.json
(bench/difftest.py) and skipped.txt; a part whose file is missing is
reported as not measured.
"""

import argparse
import datetime
import json
import os
import platform
import re
import statistics
import textwrap
import subprocess


def load(path):
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def run(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def seconds(value):
    """A time in seconds, in the unit that suits it."""
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if value >= scale:
            return "%.3g %s" % (value / scale, unit)
    return "%.3g ns" % (value / 1e-9)


def signed(value):
    """A time that may be negative (a difference)."""
    return ("-" if value < 0 else "") + seconds(abs(value))


def ratio(value):
    text = "%.3g" % value
    if value < 0.01:
        text += " (1/%s)" % format(round(1 / value), ",")
    return text


def rate(bytes_per_second):
    return "%s MB/s" % ("%.3g" % (bytes_per_second / 1e6) if bytes_per_second < 1e8
                        else "%.0f" % (bytes_per_second / 1e6))


# --- The machine ----------------------------------------------------------------------------


def cpu_model():
    with open("/proc/cpuinfo", encoding="utf-8", errors="replace") as file:
        for line in file:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def memory():
    with open("/proc/meminfo", encoding="utf-8") as file:
        for line in file:
            if line.startswith("MemTotal:"):
                return "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
    return "unknown"


def first_line(text):
    return text.splitlines()[0] if text else "not installed"


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as file:
            for line in file:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "(none)"
    except OSError:
        pass
    return "unknown"


def machine_rows(args):
    fpc_version = run(["fpc", "-iV"])
    gbench = run(["dpkg-query", "-W", "-f=${Version}", "libbenchmark-dev"])
    return [
        ("nproc", str(len(os.sched_getaffinity(0)))),
        ("CPU", cpu_model()),
        ("Kernel", platform.release()),
        ("System", distribution()),
        ("Memory", memory()),
        ("File system of the scratch folder", scratch_file_system(args.work)),
        ("Build type", build_type(args.build)),
        ("Compiler", first_line(run(["g++", "--version"]))),
        (
            "Tools",
            "%s, Google Benchmark %s, Python %s, Free Pascal %s"
            % (
                first_line(run(["hyperfine", "--version"])),
                gbench or "not installed",
                platform.python_version(),
                fpc_version or "not installed",
            ),
        ),
        ("Load average (1, 5, 15 min) at the start", load_average(args.results)),
        ("make bench took", "%d s" % args.seconds),
    ]


def scratch_file_system(work):
    """The type of the file system that holds `work`, with its mount options."""
    found = run(["findmnt", "-n", "-o", "FSTYPE,OPTIONS", "--target", work]).split()
    if len(found) == 2:
        return "%s (%s)" % (found[0], found[1].replace(",", ", "))
    return run(["df", "--output=fstype", work]).split()[-1]


def load_average(results):
    try:
        with open(os.path.join(results, "loadavg.txt"), encoding="utf-8") as file:
            return ", ".join(file.read().split()[:3])
    except OSError:
        return "unknown"


def distribution():
    try:
        with open("/etc/os-release", encoding="utf-8") as file:
            for line in file:
                if line.startswith("PRETTY_NAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return "unknown"


# --- Whole programs -------------------------------------------------------------------------

WHOLE = [
    (
        "marbuild.json",
        "`marbuild` on `samples/tree`, compiler libraries that compile nothing",
        "`bench/marbuild_baseline.sh`: the same folders, copies, log records and output lines",
    ),
    (
        "kprinstaller.json",
        "`kprinstaller` on 10,000 project files in 1,000 folders",
        "`bench/kpr_update.py`: the same bytes, the same durability",
    ),
    (
        "kprinstaller_big.json",
        "`kprinstaller` on one project file of 100,000 sections",
        "`bench/kpr_update.py` on the same file",
    ),
    (
        "win32.json",
        "`marbuild SAMPLE-TREE -Win32`: a whole build with the Win32 cross toolchain",
        "the OS/2 whole build of the same tree",
    ),
]


def whole_rows(results):
    rows = []
    for name, what, baseline in WHOLE:
        data = load(os.path.join(results, name))
        if data is None:
            rows.append((what, "not measured", baseline, "", ""))
            continue
        program, base = data["results"][0], data["results"][1]
        rows.append(
            (
                what,
                "%s (%d runs, %s to %s)"
                % (seconds(program["median"]), len(program["times"]), seconds(program["min"]),
                   seconds(program["max"])),
                baseline,
                "%s (%d runs, %s to %s)"
                % (seconds(base["median"]), len(base["times"]), seconds(base["min"]),
                   seconds(base["max"])),
                ratio(program["median"] / base["median"]),
            )
        )
    return rows


def fpc_runs(path, count):
    """The fpc times of the last `count` runs of a build: a list of lists of seconds."""
    groups = []
    with open(path, encoding="utf-8") as file:
        for line in file:
            line = line.strip()
            if line == "run":
                groups.append([])
            elif line and groups:
                groups[-1].append(int(line) / 1e9)
    return groups[-count:] if count else []


def build_share(results, name, times_name):
    """Wall times of the runs of a build (hyperfine's `name`.json) and fpc's own time in each
    (fpc_timer's record `times_name`): a dict of lists, or None when not measured."""
    data = load(os.path.join(results, name + ".json"))
    if data is None:
        return None
    times = data["results"][0]["times"]
    groups = fpc_runs(os.path.join(results, times_name), len(times))
    if len(groups) != len(times):
        raise SystemExit("report: %d runs of %s but %d fpc records" % (len(times), name, len(groups)))
    fpc = [sum(group) for group in groups]
    outside = [t - f for t, f in zip(times, fpc)]
    return {"times": times, "fpc": fpc, "outside": outside,
            "share": [o / t for o, t in zip(outside, times)],
            "ratio": [t / f for t, f in zip(times, fpc)],
            "calls": sorted({len(group) for group in groups})}


def share_rows(builds):
    """One column a build of `builds` ((heading, share or None), ...)."""
    def each(what, format_value):
        return tuple([what] + ["not measured" if b is None else format_value(b) for _, b in builds])

    def median(key):
        return lambda b: statistics.median(b[key])

    return [
        each("Wall time of the build (median)", lambda b: seconds(median("times")(b))),
        each("Baseline: fpc's own wall time in it (median)", lambda b: seconds(median("fpc")(b))),
        each("Outside fpc (median)", lambda b: seconds(median("outside")(b))),
        each("Share of the wall time outside fpc (median)",
             lambda b: "%.2f %%" % (100 * median("share")(b))),
        each("Ratio build / fpc (median)", lambda b: ratio(median("ratio")(b))),
        each("fpc runs per build", lambda b: ", ".join(str(c) for c in b["calls"])),
        each("Runs", lambda b: str(len(b["times"]))),
    ]


# --- The goals ------------------------------------------------------------------------------


def ini_peak(results):
    """(bytes read, peak resident bytes) of bench/ini_peak, or None."""
    path = os.path.join(results, "ini_peak.txt")
    if not os.path.exists(path):
        return None
    read = peak = None
    with open(path, encoding="utf-8") as file:
        for line in file:
            words = line.split()
            if words[:1] == ["read"]:
                read = int(words[1])
            elif words[:2] == ["peak", "resident"]:
                peak = int(words[2])
    return (read, peak) if read and peak else None


def goal_rows(results, medians, generated):
    def verdict(met):
        return "met" if met else "**not met**"

    rows = []
    kpr = load(os.path.join(results, "kprinstaller.json"))
    if kpr:
        program, base = kpr["results"][0], kpr["results"][1]
        times = base["median"] / program["median"]
        rows.append(("`kprinstaller` on 10,000 project files: at least 5 times faster than the "
                     "Python script",
                     "%.1f times (the inverse of its ratio below)" % times, verdict(times >= 5)))
    big = load(os.path.join(results, "kprinstaller_big.json"))
    if big:
        median = big["results"][0]["median"]
        rows.append(("A project file of 100,000 sections updated in under 1 second",
                     "Whole programs, third row", verdict(median < 1)))
    load_40 = (medians or {}).get("BM_ParseIniText/large_40mb")
    write_40 = (medians or {}).get("BM_FormatIniText/large_40mb")
    if load_40 and write_40 and load_40["bytes_per_second"] and write_40["bytes_per_second"]:
        both = 1 / (1 / load_40["bytes_per_second"] + 1 / write_40["bytes_per_second"])
        rows.append(("Ini load and write-back of the 40 MB file: at least 400 MB/s of CPU time",
                     "%s (the file's bytes over the CPU time of the load and the write-back "
                     "together)" % rate(both), verdict(both >= 400e6)))
    peak = ini_peak(results)
    if peak:
        rows.append(("Peak memory of that load and write-back: at most 3 times the file",
                     "%.1f MB resident at most, %.2f times the file (`bench/ini_peak`, VmHWM)"
                     % (peak[1] / 1e6, peak[1] / peak[0]), verdict(peak[1] <= 3 * peak[0])))
    mb = load(os.path.join(results, "marbuild.json"))
    if mb:
        share = mb["results"][0]["median"] / mb["results"][1]["median"]
        rows.append(("`marbuild` with a library that compiles nothing: at most 0.2 of the shell "
                     "script's time", "Whole programs, first row", verdict(share <= 0.2)))
    targets = load(os.path.join(results, "win32.json"))
    if targets:
        share = targets["results"][0]["median"] / targets["results"][1]["median"]
        rows.append(("A Win32 whole build of the sample tree: at most 1.5 times the OS/2 one",
                     "%.2f times (median against median)" % share, verdict(share <= 1.5)))
    runs = [data for data in difftest_runs(results) if data]
    if runs:
        stale = sum(data["stale_steps"] for data in runs)
        rows.append(("No stale output over random edits on both trees",
                     "%d stale steps in %d" % (stale, sum(data["steps"] for data in runs)),
                     verdict(stale == 0 and len(runs) == 2)))
    if generated:
        share = statistics.median(generated["share"])
        rows.append(("All the time outside fpc in a real build, the cleaning, copies and starts of "
                     "fpc that any tool doing the work spends included: at most 1.5 %",
                     "Real builds, 450 generated units", verdict(share <= 0.015)))
    both = side_by_side(results)
    if both:
        # Judged by the timed pairs, where fpc's variation is taken out, and only where the
        # difference is at least two standard errors from the goal.
        timed = both["timed"]
        error = timed["difference_error_s"] / timed["marbuild_wall_s"]
        if abs(timed["share"] - 0.015) < 2 * error:
            judged = "undecided: the runs vary more than the goal"
        else:
            judged = verdict(timed["share"] <= 0.015)
        rows.append(("marbuild's own time beyond a plain script of the same work, side by side "
                     "with fpc timed in each: at most 1.5 %",
                     "%.2f %% (standard error %.2f %%), Real builds, side by side"
                     % (100 * timed["share"], 100 * error), judged))
    return rows


def side_by_side(results):
    """What bench/side_by_side.sh measured (side_by_side_facts.json), or None."""
    return load(os.path.join(results, "side_by_side_facts.json"))


def side_by_side_section(both):
    timed = both["timed"]

    def mean(result):
        return "%s (sd %s, %d runs, %s to %s)" % (
            seconds(result["mean"]), seconds(result["stddev"]), len(result["times"]),
            seconds(result["min"]), seconds(result["max"]))

    out = [
        "Side by side (`bench/side_by_side.sh`, `make side-by-side`): `marbuild --no-wait` on "
        "the tree of %d generated units and a shell script that does the same work on a copy, "
        "in one hyperfine run, their runs interleaved (ABBA), after one warm-up run each; "
        "means of the wall time, with CPU time (user and system, fpc's included).\n"
        % both["units"],
        table(("", "Wall time", "CPU time"), [
            ("`marbuild`", mean(both["marbuild"]), seconds(both["marbuild"]["cpu_mean"])),
            ("The script: the same cleaning, the same %d fpc commands, moves and copies"
             % both["fpc_commands"], mean(both["script"]), seconds(both["script"]["cpu_mean"])),
            ("marbuild's own time: the difference",
             "%s (standard error %s), %.2f %% of marbuild's mean"
             % (signed(both["difference_s"]), seconds(both["difference_error_s"]),
                100 * both["share"]), signed(both["cpu_difference_s"])),
        ]),
        "",
        "The same two again, their runs interleaved as above, with fpc timed in each by "
        "`bench/fpc_timer` (told above): the time outside fpc of a run is its wall time less fpc's; "
        "the difference of the two in each pair of runs is marbuild's own time with fpc's "
        "variation taken out. The two queries of fpc that marbuild's Pascal library makes "
        "(`-iVTPTO`, `-PB`), which the script leaves out, count as marbuild's own time; means "
        "of %d runs each.\n" % timed["runs"],
        table(("", "Wall time", "fpc", "Outside fpc"), [
            ("`marbuild`", seconds(timed["marbuild_wall_s"]), seconds(timed["marbuild_fpc_s"]),
             "%s (%.2f %%; its queries of fpc %s)"
             % (seconds(timed["marbuild_outside_s"]), 100 * timed["marbuild_outside_share"],
                seconds(timed["marbuild_queries_s"]))),
            ("The script", seconds(timed["script_wall_s"]), seconds(timed["script_fpc_s"]),
             seconds(timed["script_outside_s"])),
            ("marbuild's own time: the difference", "", "",
             "%s (standard error %s), %.2f %% of marbuild's wall time"
             % (signed(timed["difference_s"]), seconds(timed["difference_error_s"]),
                100 * timed["share"])),
        ]),
        "",
        "- fpc's own time in the same pairs, marbuild's less the script's: %s (standard error "
        "%s). It varies by a second or more from one build to the next, in either; nothing "
        "shows fpc running slower under marbuild. That variation is what the wall times of the "
        "first table carry."
        % (signed(timed["fpc_difference_s"]), seconds(timed["fpc_difference_error_s"])),
        "- `bench/side_by_side_script.py` writes the script from marbuild's log of a whole "
        "build: one `mkdir -p` and one `find -delete` for the folders, each fpc command of the "
        "log in a fresh work folder with the Pascal library's environment (`env -i -C`) and "
        "its output appended to a file, a `mv` for each program, one process a compile for "
        "the `.ppu` copies under the unit extension, one `cp` a folder for the copies that keep "
        "their names. The resource files, which marbuild compiles in its own process, are "
        "copied from its first build.\n"
        "- What marbuild does beyond that: its two queries of fpc (`-iVTPTO`, `-PB`), reading "
        "fpc's output into its log, the state files of the library's reuse of earlier compiles "
        "(`.QXKPD10.state` in each output folder), the checks of the output folders.\n"
        "- Same results: after the runs the two trees (sources with the same times, at paths "
        "of the same length) are compared byte for byte, %d files, the %d state files aside; "
        "the bench fails if they differ.\n" % (both["compared_files"], both["state_files"]),
    ]
    return out


# --- Incremental builds ---------------------------------------------------------------------


def incremental_facts(results):
    """What bench/incremental.sh noted: per tree its unit files and whether the results were
    the same, and the units and the changed unit of the generated tree."""
    path = os.path.join(results, "incremental.txt")
    if not os.path.exists(path):
        return None
    facts = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            words = line.split()
            if len(words) == 5 and words[1] == "units":
                facts["units"], facts["changed"] = words[2], words[4]
            elif len(words) == 3:
                facts[words[0]] = (words[1], words[2] == "same")
    return facts


def incremental_rows(results, facts):
    def runs(result):
        return "%s (%d runs, %s to %s)" % (seconds(result["median"]), len(result["times"]),
                                           seconds(result["min"]), seconds(result["max"]))

    rows = []
    trees = (("sample", "`samples/tree`"),
             ("generated", "`samples/tree` and %s generated units" % facts.get("units", "?")))
    for key, what in trees:
        data = load(os.path.join(results, "incremental_%s.json" % key))
        if data is None or key not in facts:
            rows.append((what, "not measured", "", "", "", "", ""))
            continue
        whole, unchanged, changed = data["results"]
        rows.append((what, facts[key][0], runs(whole), runs(unchanged), runs(changed),
                     "%.0f %%" % (100 * changed["median"] / whole["median"]),
                     "yes" if facts[key][1] else "no"))
    return rows


# --- Random edits ---------------------------------------------------------------------------


def difftest_runs(results):
    return [load(os.path.join(results, "difftest_%s.json" % key))
            for key in ("sample", "generated")]


def counts(mapping):
    return ", ".join("%s %d" % item for item in sorted(mapping.items())) or "none"


def difftest_section(results):
    runs = difftest_runs(results)
    if not any(runs):
        return ["Not measured in this run.\n"]
    out = [
        "`bench/difftest.py` (`make difftest`): one copy of a tree built only with "
        "`marbuild --incremental`; each step a random edit, an incremental build, and a whole "
        "build of a copy of the sources at a path of the same length, compared: verdicts, "
        "and the files of `Bin/<target>` and `OS/<target>` (unit files through `ppudump`, "
        "programs by what they print, export and hold). Order-dependent: only the names and "
        "positions fpc derives from what else it compiled in the run differ. Times are "
        "medians of the steps.\n",
    ]
    rows = []
    for data, what in zip(runs, ("`samples/tree`", "generated tree")):
        if data is None:
            rows.append((what, "not measured", "", "", "", "", "", ""))
            continue
        if data.get("units"):
            what = "`samples/tree` and %d generated units" % data["units"]
        rows.append((what, "%d (seed %d, %s)" % (data["steps"], data["seed"], data["target"]),
                     "%d, %d failed alike" % (data["built_and_compared"], data["failed_alike"]),
                     "%d (%d files)" % (data["stale_steps"], data["stale_files"]),
                     str(data["order_dependent_files"]), seconds(data["median_incremental_s"]),
                     seconds(data["median_whole_s"]), seconds(data["total_s"])))
    out.append(table(("Tree", "Steps", "Compared", "Stale steps", "Order-dependent files",
                      "Incremental", "Whole", "Run"), rows))
    out.append("")
    for data, what in zip(runs, ("Sample tree", "Generated tree")):
        if data:
            out.append("- %s, edits: %s." % (what, counts(data["edits"])))
            if data["stale_by_kind"]:
                out.append("- %s, stale after: %s." % (what, counts(data["stale_by_kind"])))
    out.append("")
    return out


# --- Micro benchmarks -----------------------------------------------------------------------

UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def micro_medians(data):
    medians = {}
    for bench in data["benchmarks"]:
        if bench.get("aggregate_name", "median") != "median":
            continue
        name = bench.get("run_name", bench["name"])
        medians[name] = {
            "time": bench["real_time"] * UNITS[bench["time_unit"]],
            "bytes_per_second": bench.get("bytes_per_second"),
            "items_per_second": bench.get("items_per_second"),
        }
    return medians


def figure(result):
    text = seconds(result["time"])
    if result.get("bytes_per_second"):
        text += ", " + rate(result["bytes_per_second"])
    return text


# (benchmark, what, baseline benchmark, what the baseline is); a baseline of
# None means the same benchmark before the section index.
MICRO = [
    ("BM_ParseIniText/typical_2kb", "Load ini text: typical 2 KB project file", None, ""),
    ("BM_FormatIniText/typical_2kb", "Write back ini text: typical 2 KB project file", None, ""),
    ("BM_ParseIniText/large_40mb", "Load ini text: generated 40 MB file (5,176 sections of 150 entries)", None, ""),
    ("BM_FormatIniText/large_40mb", "Write back ini text: generated 40 MB file", None, ""),
    ("BM_ParseManySections/100000", "Load a file of 100,000 sections", None, ""),
    ("BM_FindSection/exact_of_100k", "Find a section among 100,000, as spelled", None, ""),
    ("BM_FindSection/other_case_of_100k", "Find a section among 100,000, other case", None, ""),
    ("BM_FindSection/missing_of_100k", "Find a section among 100,000, missing", None, ""),
    ("BM_FindKey", "Find a key among 10,000 of one section, other case", None, ""),
    (
        "BM_Resolve/other_case/real_time",
        "Resolve a path of 4 levels spelled in other case (60 names a folder)",
        "BM_Resolve/exact/real_time",
        "the same path spelled as on disk",
    ),
    (
        "BM_CompilerMessageToLog/real_time",
        "Form one compiler message and append it to the build log",
        "BM_FormatCompilerMessage",
        "forming it only",
    ),
    (
        "BM_CopyFile/real_time",
        "CopyFile of a 1 MB file",
        "BM_PlainReadWrite/real_time",
        "plain read and write in place",
    ),
]


def micro_rows(medians, before):
    rows = []
    for name, what, base_name, base_what in MICRO:
        result = medians.get(name)
        if result is None:
            rows.append((what, "not measured", base_what, "", ""))
            continue
        if base_name is None:
            base = before.get(name) if before else None
            if base is not None:
                base = {"time": base["real_time_ns"] * 1e-9,
                        "bytes_per_second": base.get("bytes_per_second")}
            base_what = "before the index (kept figure)"
        else:
            base = medians.get(base_name)
        rows.append(
            (
                what,
                figure(result),
                base_what,
                figure(base) if base else "not measured",
                ratio(result["time"] / base["time"]) if base else "",
            )
        )
    return rows


# Benchmarks whose code has not changed since the kept figures: how their
# times now compare with the kept ones tells how far the machine's state
# differs. (The write-back has since been given its size beforehand.)
UNCHANGED = ["BM_FormatCompilerMessage"]


def machine_drift(medians, before):
    ratios = [medians[name]["time"] / (before[name]["real_time_ns"] * 1e-9)
              for name in UNCHANGED if name in medians and before and name in before]
    return statistics.geometric_mean(ratios) if ratios else None


WIDTH = 96


def wrapped(line):
    """A line of prose broken at WIDTH; headings and table rows stay whole."""
    if len(line) <= WIDTH or line.startswith(("|", "#")):
        return line
    indent = "  " * ((len(line) - len(line.lstrip(" "))) // 2)
    bullet = line.lstrip(" ").startswith("- ")
    follow = indent + ("  " if bullet else "")
    return textwrap.fill(line.strip(), WIDTH, initial_indent=indent, subsequent_indent=follow,
                         break_long_words=False, break_on_hyphens=False)


def table(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in rows]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--results", "--before", "--build", "--work", "--output"):
        parser.add_argument(option, required=True)
    parser.add_argument("--seconds", type=int, required=True)
    args = parser.parse_args()

    before_data = load(args.before)
    before = before_data["benchmarks"] if before_data else None
    skipped_path = os.path.join(args.results, "skipped.txt")
    skipped = []
    if os.path.exists(skipped_path):
        with open(skipped_path, encoding="utf-8") as file:
            skipped = [line.strip() for line in file if line.strip()]
    now = datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z")

    out = []
    out.append("# Performance\n")
    out.append(
        "Written by `make bench` (`bench/run.sh`) on %s; every figure is from that run unless "
        "it says otherwise. No test checks any of them: they describe one machine at one time. "
        "Ratios are times: the figure's time over its baseline's, so below 1 is faster than the "
        "baseline.\n" % now
    )
    if skipped:
        out.append("Not measured in this run:\n")
        out += ["- %s" % line for line in skipped]
        out.append("")

    out.append("## Machine\n")
    out.append(table(("", ""), machine_rows(args)))
    out.append("")

    micro_data = load(os.path.join(args.results, "micro.json"))
    generated_build = build_share(args.results, "generated_build", "fpc_times_generated.txt")
    out.append("## The goals\n")
    out.append("Each goal with its figure from this run; how each is measured is told below.\n")
    out.append(table(("Goal", "Figure", ""),
                     goal_rows(args.results, micro_medians(micro_data) if micro_data else None,
                               generated_build)))
    out.append("")

    out.append("## Whole programs\n")
    out.append(
        "Each program and its baseline in the same hyperfine run, each on a fresh copy of its "
        "input made before every run (not timed); the median of the runs after the warm-up "
        "runs, with the fastest and the slowest.\n"
    )
    out.append(table(("What", "Program", "Baseline", "Baseline figure", "Ratio"),
                     whole_rows(args.results)))
    out.append("")
    out.append(
        "- `marbuild`: the stand-in compiler libraries of the tests (`tests/plugins`) steered by "
        "`bench/marbuild_rules.txt` compile nothing and only leave the file that each compile "
        "would leave. The baseline makes each folder with one `mkdir`, copies each file with one "
        "`cp`, renames with `mv` and writes the log records and output files with shell "
        "builtins, one append a record as `marbuild` does. After the runs the two trees are "
        "compared, and so are the log records without their timestamps; the bench fails if "
        "they differ.\n"
        "- `kprinstaller`: `bench/make_project_tree.py` makes 10 groups of 100 folders with 10 "
        "project files (from `bench/typical_project.kpr`, about 2 KB, with other letter case, "
        "a missing section or entry here and there) and one source file each. "
        "`bench/kpr_update.py` does the same update with the same durability: a new temporary "
        "file beside each project file with its permission bits, fsync, rename, fsync of the "
        "folder. The copies are synced before each run. After the runs the two trees are "
        "compared byte for byte; the bench fails if they differ.\n"
    )

    out.append("## Real builds: the time outside fpc\n")
    demo = build_share(args.results, "demo", "fpc_times.txt")
    generated = build_share(args.results, "generated_build", "fpc_times_generated.txt")
    if demo is None and generated is None:
        out.append("Not measured in this run.\n")
    else:
        out.append(
            "`marbuild` with the real compiler libraries, which run Free Pascal for every Pascal "
            "compile; the time outside fpc is the build's wall time less fpc's: what the driver "
            "and its libraries spend, with the work that any tool doing the build spends besides "
            "fpc (the clean, the copies, the starts of fpc). The side-by-side builds below tell "
            "the two apart.\n"
        )
        out.append(table(("", "The demo build (`samples/tree`, 21 units)",
                          "A whole build of `samples/tree` and 450 generated units"),
                         share_rows((("demo", demo), ("generated", generated)))))
        out.append("")
        out.append(
            "- The demo build is `scripts/demo.sh` as `make demo` runs it after the build: the "
            "program folder and a fresh copy of `samples/tree` laid out (counted as outside "
            "fpc), then `marbuild`. Its 20 compiles are small, so the cost a compile has outside "
            "fpc (starting it, reading its messages, placing its outputs) weighs much more than "
            "in a real tree.\n"
            "- The generated tree is the one of the incremental builds below (`bench/make_tree.py`, "
            "450 units over the nine library groups); `marbuild --no-wait` runs on it directly, "
            "one whole build after the other (each empties the output folders first), after one "
            "warm-up build.\n"
            "- fpc's own time is measured by a stand-in: `QXKPD10.DLL` runs the compiler named by "
            "`QXKPD_FPC`, which the bench points at `bench/fpc_timer` (built with the project). "
            "It spawns the real `fpc` with the same arguments, environment and streams, waits "
            "for it and appends the wall time from its own start to fpc's end (fpc's own compiler "
            "process, linker and strip included) to a record; each run starts a new group there. "
            "Its own exec and start stand where fpc's would be without it and are counted as "
            "fpc's (the CPU time it has used when it reads the clock is counted back from the "
            "start). A compiled program rather than a shell wrapper, so that the rest of its cost "
            "(one spawn and its exit a compile, well under a millisecond) stays small; that counts "
            "as time outside fpc. Process accounting (`/proc`, `acct`) was not used: it needs a kernel option and "
            "a package, and it records times in coarse ticks.\n"
            "- Emptying the output folders at the start is a plain loop of unlinks on marbuild's "
            "thread. Where the scratch folder's file system is mounted with `discard`, each unlink "
            "of a file that holds blocks waits until the disk is told of them, and the clean of "
            "the generated tree's 1,900 files takes about 200 ms instead of about 50 ms; "
            "`bench/profiles.md` has the whole builds on an ordinary ext4 mount beside those on "
            "this one.\n"
        )

    both = side_by_side(args.results)
    if both:
        out += side_by_side_section(both)

    out.append("## Incremental builds\n")
    facts = incremental_facts(args.results)
    if facts is None:
        out.append("Not measured in this run.\n")
    else:
        out.append(
            "`bench/incremental.sh`: `marbuild` with the real compiler libraries on a built tree, "
            "in one hyperfine run a tree: a whole build, `marbuild --incremental` with nothing "
            "changed, and `marbuild --incremental` after one changed unit; the median of the runs "
            "(no warm-up), with the fastest and the slowest. The share is the incremental build "
            "after one changed unit over the whole build; the goal is at most 15 % on a tree of "
            "several hundred units.\n"
        )
        out.append(table(("Tree", "Unit files", "Whole build", "Incremental, nothing changed",
                          "Incremental, one unit changed", "Share", "Same results"),
                         incremental_rows(args.results, facts)))
        out.append("")
        out.append(
            "- The changed unit is one of the runtime group, which the programs and the IDE "
            "link: its implementation is changed before each run (hyperfine's preparation, a "
            "second after the last change, since fpc compares times in whole seconds): "
            "`KpOSApi` in the sample tree, `%s` in the generated one.\n"
            "- The generated tree (`bench/make_tree.py`, the same for the same number of units) "
            "is the sample tree with the units spread over the nine library groups, in chains "
            "that run from group to group, every fourth with an include file, each of about "
            "2,100 lines (most of them routines of the implementation alone, as in real units); "
            "the IDE and its library use the last unit of the last group.\n"
            "- Same results: after the runs the tree is built whole once more, and the unit "
            "files of `OS/OS2/Lib` and the programs and libraries of `Bin/OS2` are compared "
            "with those of the last incremental build byte for byte; the bench fails if they "
            "differ.\n"
            "- What an incremental build still costs: fpc compiles the changed unit and links "
            "the nine programs and libraries anew, each group whose sources and used units are "
            "unchanged is found up to date without running fpc, and the copies of the build "
            "into `OS/OS2/Lib` and `Bin/OS2` are those of a whole build.\n"
            % facts.get("changed", "?")
        )

    out.append("## Random edits: incremental against whole builds\n")
    out += difftest_section(args.results)

    out.append("## Micro benchmarks\n")
    micro = load(os.path.join(args.results, "micro.json"))
    if micro is None:
        out.append("Not measured in this run.\n")
    else:
        out.append(
            "Google Benchmark (`%s`), the median of 3 repetitions; times are real time a call; "
            "MB/s are 10^6 bytes a second, of CPU time for the ini text (work for the CPU "
            "alone), of real time for the file copy. The ini figures are compared with the "
            "same benchmarks before sections and keys had their index (`bench/before_index.json`: "
            "measured once, %s, %s; not measured again).\n"
            % ("bench/ini_bench.cc, bench/file_bench.cc",
               before_data["date"][:10] if before_data else "-",
               before_data["machine"] if before_data else "-")
        )
        medians = micro_medians(micro)
        out.append(table(("What", "Figure", "Baseline", "Baseline figure", "Ratio"),
                         micro_rows(medians, before)))
        out.append("")
        drift = machine_drift(medians, before)
        if drift is not None:
            out.append(
                "The kept figures come from another moment of a shared machine. The code of the "
                "message forming has not changed since, and it took %.2g times its kept time "
                "in this run: ratios to kept figures near that are no change.\n" % drift
            )
        if micro.get("context", {}).get("library_build_type") == "debug":
            out.append(
                "Google Benchmark warns that its library is a debug build (Debian's package): "
                "that concerns its own timing loop, not the code measured, which is built as "
                "above.\n"
            )
    if before_data and "kprinstaller_one_file_of_100000_sections_s" in before_data:
        out.append(
            "Before the index, the whole `kprinstaller` run on the file of 100,000 sections "
            "took %s (measured once, %s).\n"
            % (seconds(before_data["kprinstaller_one_file_of_100000_sections_s"]),
               before_data["date"][:10])
        )

    out.append("## Profiles\n")
    out.append("What profiling showed, and what each change it led to measured, is told in "
               "`bench/profiles.md`.\n")

    text = "\n".join(wrapped(line) for line in "\n".join(out).split("\n")).rstrip() + "\n"
    text = re.sub(r"\n{3,}", "\n\n", text)
    os.makedirs(os.path.dirname(args.output) or ".", exist_ok=True)
    with open(args.output, "w", encoding="utf-8") as file:
        file.write(text)


if __name__ == "__main__":
    main()
