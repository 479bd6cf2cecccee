#!/usr/bin/env bash
# marbuild's own time in a whole build of real units: marbuild with the real
# compiler libraries on a generated tree (bench/make_tree.py), side by side in
# one hyperfine run with a plain shell script that does the same work: the
# same folders cleaned, the same fpc commands in the same order with the same
# environment, the same moves and copies (bench/side_by_side_script.py writes
# it from marbuild's log; its docstring tells what the script does and how).
# The difference of the two means is what marbuild and its libraries spend
# beyond the work itself. Both then run again with fpc timed in each, which
# gives that difference without fpc's own variation.
#
#   bench/side_by_side.sh [--build DIR] [--units N] [--runs N] [--results DIR]
#                         [--work DIR]
#
# --build: the build tree (default out), which holds marbuild, the compiler
# libraries and bench/fpc_timer; --units: the generated units (default 450);
# --runs: the measured runs of each, untimed and timed (default 5; on a shared
# machine the wall time of a build varies by a second or more, so each
# difference comes with its standard error);
# --results: where side_by_side.json (hyperfine) and side_by_side_facts.json
# go (default WORK/results); --work: the scratch folder (default
# BUILD/side_by_side), emptied first.
#
# Both build a tree of their own, at paths of the same length, from the same
# sources with the same times. The tree that each leaves is compared byte
# for byte afterwards (the state files of the Pascal library, which only
# marbuild writes, aside); it fails when they differ, and when a build fails.
# Needs fpc, hyperfine, perl and python3.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=out
units=450
runs=5
results=
work=
while (($#)); do
  case $1 in
  --build | --units | --runs | --results | --work)
    (($# >= 2)) || {
      echo "side_by_side: $1 needs a value" >&2
      exit 2
    }
    case $1 in
    --build) build_dir=$2 ;;
    --units) units=$2 ;;
    --runs) runs=$2 ;;
    --results) results=$2 ;;
    --work) work=$2 ;;
    esac
    shift 2
    ;;
  *)
    echo "usage: bench/side_by_side.sh [--build DIR] [--units N] [--runs N] [--results DIR]" \
      "[--work DIR]" >&2
    exit 2
    ;;
  esac
done

started=$SECONDS
note() { echo "side_by_side: [$((SECONDS - started)) s] $*"; }
fail() {
  echo "side_by_side: $*" >&2
  exit 1
}

[[ $units =~ ^[0-9]+$ ]] || fail "--units takes a number: $units"
if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 2)); then
  fail "--runs takes a number of at least 2: $runs"
fi
for tool in fpc hyperfine perl python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
build=$(cd "$build_dir" && pwd) || fail "no build tree $build_dir"
for file in bin/marbuild bin/fpc_timer lib/QXKPD10.DLL lib/QXRCD10.DLL lib/KPDLL25.DLL \
  lib/KPDLL30.DLL; do
  [[ -f $build/$file ]] || fail "$build/$file is missing: build first (make side-by-side)"
done

work=${work:-$build/side_by_side}
mkdir -p -- "$work"
work=$(cd "$work" && pwd)
# Emptied only when it is new, empty or one of ours.
if [[ -n $(ls -A -- "$work") && ! -e $work/.side_by_side ]]; then
  fail "$work holds other files: give a new or empty --work folder"
fi
find "$work" -mindepth 1 -delete
touch -- "$work/.side_by_side"
results=${results:-$work/results}
mkdir -p -- "$results"
results=$(cd "$results" && pwd)
loadavg=$(cut -d' ' -f1-3 /proc/loadavg)

# The commands run without a shell (hyperfine --shell=none splits them into
# words as a shell would), so the names in them are quoted for that.
q() { printf '%q' "$1"; }

# --- The program folder and the two trees ------------------------------------
program=$work/program
mkdir -p -- "$program" "$work/mb" "$work/sh"
cp -- "$build/bin/marbuild" "$build"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL "$program/"
python3 bench/make_tree.py samples/tree "$work/mb/tree" "$units"
# The same sources with the same times: fpc writes their times into the unit
# files, so the two builds can be compared byte for byte.
cp -a -- "$work/mb/tree" "$work/sh/tree"

# --- The script, from the log of a whole build --------------------------------
# The first build makes the output folders; the log of the second shows the
# cleaning of a whole build on a built tree, which is what every measured run
# of either does.
marbuild=("$program/marbuild" --no-wait "$work/mb/tree")
for run in 1 2; do
  note "marbuild, whole build $run of the tree of $units generated units (for the script)"
  "${marbuild[@]}" >"$work/marbuild-$run.txt" 2>&1 </dev/null ||
    fail "marbuild failed ($work/marbuild-$run.txt, $program/MARBUILD.LOG)"
done
cp -- "$program/MARBUILD.LOG" "$work/marbuild.log"
# write_script SCRIPT [--fpc PROGRAM]: the script of that log, for the script's tree.
write_script() {
  local script=$1
  shift
  python3 bench/side_by_side_script.py --log "$work/marbuild.log" --tree "$work/mb/tree" \
    --to "$work/sh/tree" --keep "$work/resources" --script-log "$work/sh/fpc.log" "$@" \
    >"$script" || fail "could not write $script from $work/marbuild.log"
}
write_script "$work/sh/build.sh"
fpc_commands=$(grep -c '^env -i ' "$work/sh/build.sh")

# --- Side by side -------------------------------------------------------------
# One hyperfine run, the runs of the two taken in the order ABBAABBAAB...: on a shared
# machine the speed drifts over minutes, which would fall on one command alone
# if each took its runs in one block. Each command is listed once a run, so
# hyperfine's warm-up is one run of each before (the script's builds its tree;
# marbuild's tree is built), and every measured run of either is a whole build
# on a built tree.
note "the script's warm-up run"
bash "$work/sh/build.sh" || fail "the script failed ($work/sh/fpc.log)"
marbuild_command="$(q "$program/marbuild") --no-wait $(q "$work/mb/tree")"
script_command="bash $(q "$work/sh/build.sh")"
note "marbuild's warm-up run"
"${marbuild[@]}" >"$work/marbuild-3.txt" 2>&1 </dev/null ||
  fail "marbuild failed ($work/marbuild-3.txt, $program/MARBUILD.LOG)"
# interleave NAME-A COMMAND-A NAME-B COMMAND-B: hyperfine's commands in `order`,
# each listed $runs times, in the order ABBAABBA...
interleave() {
  order=()
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      order+=(--command-name "$1" "$2" --command-name "$3" "$4")
    else
      order+=(--command-name "$3" "$4" --command-name "$1" "$2")
    fi
  done
}
interleave marbuild "$marbuild_command" script "$script_command"
note "marbuild and the script side by side (hyperfine, $runs runs each, interleaved)"
hyperfine --style basic --shell=none --runs 1 --export-json "$results/side_by_side.json" \
  "${order[@]}"

# The same results: every file of the two trees, sources and outputs, byte for
# byte. The Pascal library's state files (.QXKPD10.state in each output
# folder) are what marbuild writes beyond the script's work.
same_trees() {
  diff -r --no-dereference --exclude=.QXKPD10.state "$work/mb/tree" "$work/sh/tree" \
    >"$work/trees.diff" || fail "$1 left different trees ($work/trees.diff)"
}
same_trees "marbuild and the script"
compared=$(find "$work/sh/tree" -type f | wc -l)
state_files=$(find "$work/mb/tree" -name .QXKPD10.state | wc -l)
[[ -z $(find "$work/sh/tree" -name .QXKPD10.state) ]] || fail "the script's tree has state files"
note "the two trees are the same byte for byte: $compared files (and marbuild's" \
  "$state_files state files)"

# --- Both again, fpc timed in each ---------------------------------------------
# Most of the variation of a build's wall time is fpc's. So both run again,
# interleaved as above, with fpc timed by bench/fpc_timer: marbuild's Pascal
# library runs it in place of fpc (QXKPD_FPC), and so does a second script,
# written from the same log. The time outside fpc of a run is its wall time
# less the times fpc_timer recorded; the difference of the two in each pair of
# runs is marbuild's own time without fpc's variation. The two queries of fpc
# that marbuild's library makes (-iVTPTO, -PB), which the script leaves out,
# count as marbuild's own time. Each run starts a "run" group of the record.
write_script "$work/sh/build_timed.sh" --fpc "$build/bin/fpc_timer"
fpc_times=$results/fpc_times_side_by_side.txt
: >"$fpc_times"
echo "$fpc_times" >"$build/bin/fpc_timer.log"
interleave "marbuild, fpc timed" "$marbuild_command" \
  "script, fpc timed" "bash $(q "$work/sh/build_timed.sh")"
note "marbuild and the script with fpc timed (hyperfine, $runs runs each, interleaved)"
QXKPD_FPC=$build/bin/fpc_timer \
  hyperfine --style basic --shell=none --runs 1 --export-json "$results/side_by_side_fpc.json" \
  --prepare "bash -c $(q "echo run >>$(q "$fpc_times")")" "${order[@]}"
rm -f -- "$build/bin/fpc_timer.log"
same_trees "the timed runs of marbuild and the script"

# --- Figures --------------------------------------------------------------------
python3 - "$results" "$units" "$fpc_commands" "$compared" "$state_files" "$loadavg" <<'EOF'
import json, math, os, statistics, sys
sys.path.insert(0, "bench")
from report import fpc_runs  # the fpc times of the runs, as the report reads them

results, units, commands, compared, state_files, loadavg = sys.argv[1:]
commands = int(commands)


def load(name):
    with open(os.path.join(results, name), encoding="utf-8") as file:
        return json.load(file)["results"]


def summary(runs, name):
    """The runs of one command: wall times, and CPU times (user and system, fpc's included)."""
    mine = [run for run in runs if run["command"] == name]
    wall = [t for run in mine for t in run["times"]]
    cpu = [run["user"] + run["system"] for run in mine]
    return {"times": wall, "mean": statistics.mean(wall), "stddev": statistics.stdev(wall),
            "min": min(wall), "max": max(wall), "cpu_mean": statistics.mean(cpu)}


untimed = load("side_by_side.json")
marbuild, script = summary(untimed, "marbuild"), summary(untimed, "script")
difference = marbuild["mean"] - script["mean"]
# The standard error of the difference of the two means.
error = math.sqrt(marbuild["stddev"] ** 2 / len(marbuild["times"])
                  + script["stddev"] ** 2 / len(script["times"]))
facts = {"units": int(units), "fpc_commands": commands, "compared_files": int(compared),
         "state_files": int(state_files), "loadavg": loadavg, "marbuild": marbuild,
         "script": script, "difference_s": difference, "difference_error_s": error,
         "share": difference / marbuild["mean"],
         "cpu_difference_s": marbuild["cpu_mean"] - script["cpu_mean"]}

# The timed runs, in the order they ran, each with its group of fpc times.
timed = load("side_by_side_fpc.json")
groups = fpc_runs(os.path.join(results, "fpc_times_side_by_side.txt"), len(timed))
if len(groups) != len(timed):
    raise SystemExit("side_by_side: %d timed runs but %d groups of fpc times"
                     % (len(timed), len(groups)))
sides = {"marbuild": [], "script": []}
for run, group in zip(timed, groups):
    side = "marbuild" if run["command"].startswith("marbuild") else "script"
    extra = len(group) - commands  # marbuild's queries of fpc, before its first compile
    if extra < 0 or (side == "script" and extra != 0):
        raise SystemExit("side_by_side: %d fpc runs in a timed run of the %s, %d commands"
                         % (len(group), side, commands))
    wall = run["times"][0]
    work = sum(group[extra:])
    sides[side].append({"wall": wall, "fpc": work, "queries": sum(group[:extra]),
                        "outside": wall - work})
pairs = [m["outside"] - s["outside"] for m, s in zip(sides["marbuild"], sides["script"])]
# fpc's own time in the same pairs: whether fpc runs slower under marbuild than in the script.
fpc_pairs = [m["fpc"] - s["fpc"] for m, s in zip(sides["marbuild"], sides["script"])]
mean = statistics.mean
mb_wall = mean(r["wall"] for r in sides["marbuild"])
facts["timed"] = {
    "runs": len(pairs),
    "marbuild_wall_s": mb_wall,
    "marbuild_fpc_s": mean(r["fpc"] for r in sides["marbuild"]),
    "marbuild_queries_s": mean(r["queries"] for r in sides["marbuild"]),
    "marbuild_outside_s": mean(r["outside"] for r in sides["marbuild"]),
    "marbuild_outside_share": mean(r["outside"] / r["wall"] for r in sides["marbuild"]),
    "script_wall_s": mean(r["wall"] for r in sides["script"]),
    "script_fpc_s": mean(r["fpc"] for r in sides["script"]),
    "script_outside_s": mean(r["outside"] for r in sides["script"]),
    "difference_s": mean(pairs),
    "difference_error_s": statistics.stdev(pairs) / math.sqrt(len(pairs)),
    "share": mean(pairs) / mb_wall,
    "fpc_difference_s": mean(fpc_pairs),
    "fpc_difference_error_s": statistics.stdev(fpc_pairs) / math.sqrt(len(fpc_pairs)),
}

for name, result in (("marbuild:  ", marbuild), ("the script:", script)):
    print("%s %.3f s mean (sd %.3f s, %d runs, %.3f s to %.3f s), CPU %.3f s"
          % (name, result["mean"], result["stddev"], len(result["times"]), result["min"],
             result["max"], result["cpu_mean"]))
print("difference: %.0f ms (standard error %.0f ms), %.2f %% of marbuild's mean; CPU time %.0f ms"
      % (1000 * difference, 1000 * error, 100 * facts["share"],
         1000 * facts["cpu_difference_s"]))
t = facts["timed"]
print("fpc timed, %d runs each: marbuild %.3f s, outside fpc %.0f ms (%.2f %%, its queries of fpc "
      "%.0f ms); the script %.3f s, outside fpc %.0f ms"
      % (t["runs"], t["marbuild_wall_s"], 1000 * t["marbuild_outside_s"],
         100 * t["marbuild_outside_share"], 1000 * t["marbuild_queries_s"], t["script_wall_s"],
         1000 * t["script_outside_s"]))
print("marbuild's own time, fpc's variation taken out: %.0f ms (standard error %.0f ms), %.2f %%"
      % (1000 * t["difference_s"], 1000 * t["difference_error_s"], 100 * t["share"]))
print("fpc's own time, marbuild's less the script's: %.0f ms (standard error %.0f ms)"
      % (1000 * t["fpc_difference_s"], 1000 * t["fpc_difference_error_s"]))
print("fpc commands of the script: %d; load average at the start: %s" % (commands, loadavg))
with open(os.path.join(results, "side_by_side_facts.json"), "w", encoding="utf-8") as file:
    json.dump(facts, file, indent=1)
EOF
note "done ($results)"
