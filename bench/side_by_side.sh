#!/usr/bin/env bash
# marbuild's own time in a whole build of real units: marbuild with the real
# compiler libraries on a generated tree (bench/make_tree.py), side by side in
# one hyperfine run with a plain shell script that does the same work: the
# same folders cleaned, the same fpc commands in the same order with the same
# environment, the same moves and copies (bench/side_by_side_script.py writes
# it from marbuild's log; its docstring tells what the script does and how).
# The difference of the two means is what marbuild and its libraries spend
# beyond the work itself.
#
#   bench/side_by_side.sh [--build DIR] [--units N] [--runs N] [--results DIR]
#                         [--work DIR] [--no-fpc-share]
#
# --build: the build tree (default out), which holds marbuild, the compiler
# libraries and bench/fpc_timer; --units: the generated units (default 450);
# --runs: the measured runs of each (default 5; on a shared machine the wall
# time of a build varies by a second or more, so the difference of the means
# comes with its standard error);
# --results: where side_by_side.json (hyperfine) and side_by_side_facts.json
# go (default WORK/results); --work: the scratch folder (default
# BUILD/side_by_side), emptied first; --no-fpc-share: without the second
# measurement, three more builds of marbuild with fpc timed by
# bench/fpc_timer (as bench/run.sh measures fpc's share), for a caller that
# measures that share itself.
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
fpc_share=1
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
  --no-fpc-share)
    fpc_share=0
    shift
    ;;
  *)
    echo "usage: bench/side_by_side.sh [--build DIR] [--units N] [--runs N] [--results DIR]" \
      "[--work DIR] [--no-fpc-share]" >&2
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
python3 bench/side_by_side_script.py --log "$work/marbuild.log" --tree "$work/mb/tree" \
  --to "$work/sh/tree" --keep "$work/resources" --script-log "$work/sh/fpc.log" \
  >"$work/sh/build.sh" || fail "could not write the script from $work/marbuild.log"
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
order=()
for ((i = 0; i < runs; i++)); do
  if ((i % 2 == 0)); then
    order+=(--command-name marbuild "$marbuild_command" --command-name script "$script_command")
  else
    order+=(--command-name script "$script_command" --command-name marbuild "$marbuild_command")
  fi
done
note "marbuild and the script side by side (hyperfine, $runs runs each, interleaved)"
hyperfine --style basic --shell=none --runs 1 --export-json "$results/side_by_side.json" \
  "${order[@]}"

# The same results: every file of the two trees, sources and outputs, byte for
# byte. The Pascal library's state files (.QXKPD10.state in each output
# folder) are what marbuild writes beyond the script's work.
diff -r --no-dereference --exclude=.QXKPD10.state "$work/mb/tree" "$work/sh/tree" \
  >"$work/trees.diff" || fail "marbuild and the script left different trees ($work/trees.diff)"
compared=$(find "$work/sh/tree" -type f | wc -l)
state_files=$(find "$work/mb/tree" -name .QXKPD10.state | wc -l)
[[ -z $(find "$work/sh/tree" -name .QXKPD10.state) ]] || fail "the script's tree has state files"
note "the two trees are the same byte for byte: $compared files (and marbuild's" \
  "$state_files state files)"

# --- fpc's share of marbuild's build --------------------------------------------
# As bench/run.sh measures it: bench/fpc_timer stands in for fpc and records
# the wall time of each real fpc run; each build starts a "run" group. No
# warm-up run: the tree and the caches are warm from the builds above.
if ((fpc_share)); then
  note "marbuild with fpc timed by bench/fpc_timer (3 runs)"
  fpc_times=$results/fpc_times_side_by_side.txt
  : >"$fpc_times"
  echo "$fpc_times" >"$build/bin/fpc_timer.log"
  QXKPD_FPC=$build/bin/fpc_timer \
    hyperfine --style basic --shell=none --runs 3 \
    --export-json "$results/side_by_side_fpc.json" \
    --prepare "bash -c $(q "echo run >>$(q "$fpc_times")")" \
    --command-name "marbuild, fpc timed" \
    "$(q "$program/marbuild") --no-wait $(q "$work/mb/tree")"
  rm -f -- "$build/bin/fpc_timer.log"
fi

# --- Figures --------------------------------------------------------------------
python3 - "$results" "$units" "$fpc_commands" "$compared" "$state_files" "$loadavg" \
  "$fpc_share" <<'EOF'
import json, math, os, statistics, sys
sys.path.insert(0, "bench")
from report import fpc_runs  # the fpc times of the last runs, as the report reads them

results, units, commands, compared, state_files, loadavg, fpc_share = sys.argv[1:]
with open(os.path.join(results, "side_by_side.json"), encoding="utf-8") as file:
    runs = json.load(file)["results"]


def summary(name):
    """The runs of one command: wall times, and CPU times (user and system, fpc's included)."""
    mine = [run for run in runs if run["command"] == name]
    wall = [t for run in mine for t in run["times"]]
    cpu = [run["user"] + run["system"] for run in mine]
    return {"times": wall, "mean": statistics.mean(wall), "stddev": statistics.stdev(wall),
            "min": min(wall), "max": max(wall), "cpu_mean": statistics.mean(cpu)}


marbuild, script = summary("marbuild"), summary("script")
difference = marbuild["mean"] - script["mean"]
# The standard error of the difference of the two means.
error = math.sqrt(marbuild["stddev"] ** 2 / len(marbuild["times"])
                  + script["stddev"] ** 2 / len(script["times"]))
facts = {"units": int(units), "fpc_commands": int(commands), "compared_files": int(compared),
         "state_files": int(state_files), "loadavg": loadavg, "marbuild": marbuild,
         "script": script, "difference_s": difference, "difference_error_s": error,
         "share": difference / marbuild["mean"],
         "cpu_difference_s": marbuild["cpu_mean"] - script["cpu_mean"]}
for name, result in (("marbuild:  ", marbuild), ("the script:", script)):
    print("%s %.3f s mean (sd %.3f s, %d runs, %.3f s to %.3f s), CPU %.3f s"
          % (name, result["mean"], result["stddev"], len(result["times"]), result["min"],
             result["max"], result["cpu_mean"]))
print("difference: %.0f ms (standard error %.0f ms), %.2f %% of marbuild's mean; CPU time %.0f ms"
      % (1000 * difference, 1000 * error, 100 * facts["share"],
         1000 * facts["cpu_difference_s"]))
if fpc_share == "1":
    with open(os.path.join(results, "side_by_side_fpc.json"), encoding="utf-8") as file:
        timed = json.load(file)["results"][0]["times"]
    groups = fpc_runs(os.path.join(results, "fpc_times_side_by_side.txt"), len(timed))
    fpc = [sum(group) for group in groups]
    outside = [t - f for t, f in zip(timed, fpc)]
    share = sum(o / t for o, t in zip(outside, timed)) / len(timed)
    facts.update({"fpc_timed_mean_s": sum(timed) / len(timed),
                  "fpc_mean_s": sum(fpc) / len(fpc),
                  "outside_fpc_mean_s": sum(outside) / len(outside),
                  "outside_fpc_share": share,
                  "fpc_runs": sorted({len(group) for group in groups})})
    print("with fpc timed: %.3f s mean, fpc %.3f s, outside fpc %.0f ms, %.2f %% (%d runs, "
          "%s fpc runs each)" % (facts["fpc_timed_mean_s"], facts["fpc_mean_s"],
                                 1000 * facts["outside_fpc_mean_s"], 100 * share, len(timed),
                                 ", ".join(str(c) for c in facts["fpc_runs"])))
print("fpc commands of the script: %s; load average at the start: %s" % (commands, loadavg))
with open(os.path.join(results, "side_by_side_facts.json"), "w", encoding="utf-8") as file:
    json.dump(facts, file, indent=1)
EOF
note "done ($results)"
