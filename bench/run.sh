#!/usr/bin/env bash
# make bench: builds everything, runs every benchmark and writes
# docs/PERFORMANCE.md from what they measured.
#
#   bench/run.sh [BUILD-DIR]      (default: out)
#
# 1. The micro benchmarks (Google Benchmark, BUILD-DIR/bin/micro_bench).
# 2. The whole programs with hyperfine, each against its baseline in the same
#    hyperfine run: marbuild on the sample tree with compiler libraries that
#    compile nothing against bench/marbuild_baseline.sh; kprinstaller on
#    10,000 generated project files, and on one file of 100,000 sections,
#    against bench/kpr_update.py (the trees are compared byte for byte
#    afterwards); the real demo build and a whole build of a generated tree of
#    450 units, each with the share of its wall time that is not spent in fpc,
#    and the latter side by side with a plain script of the same fpc commands
#    and copies (bench/side_by_side.sh; the trees compared byte for byte).
# 3. Incremental builds against whole builds, on the sample tree and on a
#    generated tree of 450 units (bench/incremental.sh, bench/make_tree.py);
#    the results are compared with a whole build byte for byte afterwards.
# 4. Random edits, each incremental build compared with a whole build of a
#    copy (bench/difftest.py, fixed seeds): 60 steps on the sample tree, 12 on
#    a generated tree of 300 units. Stale output fails the run, after the
#    report is written.
#
# hyperfine, libbenchmark-dev and fp-utils (ppudump) are installed with
# apt-get when they are missing and this runs as root; otherwise, and without
# fpc, the parts that need them are skipped with a message and the report
# says so. Scratch data
# lies in BUILD-DIR/bench/. No figure is checked against a limit: a run fails
# only when a program fails or does other work than its baseline.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build_dir=${1:-out}
mkdir -p "$build_dir"
build=$(cd "$build_dir" && pwd)
work=$build/bench
results=$work/results
started=$SECONDS

note() { echo "bench: [$((SECONDS - started)) s] $*"; }
fail() {
  echo "bench: $*" >&2
  exit 1
}

# --- Tools ------------------------------------------------------------------
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=()
command -v hyperfine >/dev/null || missing+=(hyperfine)
command -v fpc >/dev/null && ! command -v ppudump >/dev/null && missing+=(fp-utils)
if command -v dpkg-query >/dev/null && ! installed libbenchmark-dev; then
  missing+=(libbenchmark-dev)
fi
if ((${#missing[@]})); then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
    note "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}" ||
      note "could not install ${missing[*]}"
  else
    note "missing: ${missing[*]} (apt-get install ${missing[*]}); what needs it is skipped"
  fi
fi

# --- Build ------------------------------------------------------------------
# Configured again, so that a Google Benchmark installed just now is found.
if [[ -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" >/dev/null
else
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null || fail "the build failed"

rm -rf -- "$work"
mkdir -p -- "$results"
cp /proc/loadavg "$results/loadavg.txt"
skipped=$results/skipped.txt
: >"$skipped"
skip() {
  note "skipped: $*"
  echo "$*" >>"$skipped"
}

# --- Micro benchmarks -------------------------------------------------------
if [[ -x $build/bin/micro_bench ]]; then
  note "micro benchmarks"
  "$build/bin/micro_bench" --benchmark_repetitions=3 --benchmark_min_time=0.25 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/micro.json" --benchmark_out_format=json
else
  skip "micro benchmarks: Google Benchmark (libbenchmark-dev) is not installed"
fi

# Peak memory of one load and write-back of the 40 MB ini text.
"$build/bin/ini_peak" >"$results/ini_peak.txt"

have_hyperfine=0
if command -v hyperfine >/dev/null; then
  have_hyperfine=1
else
  skip "whole-program benchmarks: hyperfine is not installed"
fi

# The commands run without a shell (hyperfine --shell=none, which splits
# them into words as a shell would); names in them are quoted for that, and
# a preparation that needs a shell gets one of its own.
q() { printf '%q' "$1"; }
with_shell() { printf 'bash -c %q' "$1"; }

# --- marbuild against a shell script ----------------------------------------
if ((have_hyperfine)); then
  note "marbuild against bench/marbuild_baseline.sh"
  mb=$work/marbuild
  mkdir -p "$mb/marbuild/prog" "$mb/script/prog"
  cp "$build/bin/marbuild" "$mb/marbuild/prog/"
  cp "$build/lib/test_plugins/libtest_kpd.so" "$mb/marbuild/prog/QXKPD10.DLL"
  cp "$build/lib/test_plugins/libtest_rcd.so" "$mb/marbuild/prog/QXRCD10.DLL"
  cp "$build/lib/KPDLL25.DLL" "$mb/marbuild/prog/"
  cp "$build/lib/KPDLL25.DLL" "$mb/script/prog/"
  # Without a shell between hyperfine and the programs (a run takes a few
  # milliseconds): env -C starts each in its folder, where the root "tree" is
  # short enough for every directory list of the build; standard input is
  # empty, which ends marbuild's closing wait.
  reset_tree() { with_shell "rm -rf $1/tree && cp -r $(q "$repo/samples/tree") $1/tree"; }
  (
    cd "$mb"
    export KPTEST_SCRIPT=$repo/bench/marbuild_rules.txt
    hyperfine --style basic --shell=none --warmup 3 --runs 30 \
      --export-json "$results/marbuild.json" \
      --prepare "$(reset_tree marbuild)" \
      --command-name marbuild "env -C marbuild ./prog/marbuild tree" \
      --prepare "$(reset_tree script)" \
      --command-name "shell script" \
      "env -C script $(q "$repo/bench/marbuild_baseline.sh") tree $(q "$mb/script/prog")"
  )
  # The same work: the same tree, and the same records (timestamps and the
  # program directory aside).
  records() { sed -e 's/^[0-9.]* [0-9:.]*: //' -e "s|$2|{PROG}|g" "$1"; }
  diff -r "$mb/marbuild/tree" "$mb/script/tree" >"$work/marbuild.diff" ||
    fail "marbuild and the shell script left different trees ($work/marbuild.diff)"
  diff <(records "$mb/marbuild/prog/MARBUILD.LOG" "$mb/marbuild/prog") \
    <(records "$mb/script/prog/MARBUILD.LOG" "$mb/script/prog") >"$work/marbuild.diff" ||
    fail "marbuild and the shell script logged different records ($work/marbuild.diff)"
fi

# --- kprinstaller against a Python script -----------------------------------
# Runs both on fresh copies of the tree in DIR/pristine, then compares what
# they made. The copies are synced before each run, so that their write-back
# does not fall into the measured time.
compare_installer() {
  local dir=$1 name=$2 warmup=$3 runs=$4
  (
    cd "$dir"
    hyperfine --style basic --shell=none --warmup "$warmup" --runs "$runs" \
      --export-json "$results/$name.json" \
      --prepare "$(with_shell "rm -rf kprinstaller && cp -a pristine kprinstaller && sync")" \
      --command-name kprinstaller \
      "$(q "$build/bin/kprinstaller") kprinstaller/inst kprinstaller/samples" \
      --prepare "$(with_shell "rm -rf python && cp -a pristine python && sync")" \
      --command-name "Python script" \
      "python3 $(q "$repo/bench/kpr_update.py") python/inst python/samples"
  )
  diff -r "$dir/kprinstaller" "$dir/python" >"$dir.diff" ||
    fail "kprinstaller and the Python script wrote different bytes ($dir.diff)"
  local changed
  changed=$({ diff -rq "$dir/pristine" "$dir/kprinstaller" || true; } | wc -l)
  ((changed > 0)) || fail "kprinstaller changed nothing in $dir"
  note "the trees of kprinstaller and the Python script are the same byte for byte" \
    "($changed files rewritten)"
}

if ((have_hyperfine)); then
  note "kprinstaller against bench/kpr_update.py: 10,000 project files"
  mkdir -p "$work/projects"
  python3 bench/make_project_tree.py bench/typical_project.kpr samples/installation/ORVEL.INI \
    "$work/projects/pristine"
  compare_installer "$work/projects" kprinstaller 0 3

  note "kprinstaller against bench/kpr_update.py: one file of 100,000 sections"
  mkdir -p "$work/big"
  python3 bench/make_big_project.py samples/installation/ORVEL.INI "$work/big/pristine"
  compare_installer "$work/big" kprinstaller_big 1 10
fi

# --- The demo build, and fpc's share of it ----------------------------------
# fpc_timer stands in for fpc (QXKPD10.DLL runs $QXKPD_FPC) and appends the
# wall time of each real fpc run to the record that fpc_timer.log beside it
# names (fpc runs with an environment of its own, so no variable reaches it);
# each run of the demo starts with a "run" line there.
if ((have_hyperfine)) && command -v fpc >/dev/null; then
  note "the demo build with fpc"
  fpc_times=$results/fpc_times.txt
  : >"$fpc_times"
  echo "$fpc_times" >"$build/bin/fpc_timer.log"
  QXKPD_FPC=$build/bin/fpc_timer \
    hyperfine --style basic --warmup 1 --runs 5 --export-json "$results/demo.json" \
    --prepare "echo run >>$(q "$fpc_times")" \
    --command-name "make demo build" "scripts/demo.sh $(q "$build_dir")"
elif ((have_hyperfine)); then
  skip "the demo build: fpc is not installed"
fi

# --- A whole build of several hundred units, and fpc's share of it -----------
# marbuild itself, with the real compiler libraries, on the generated tree of
# bench/make_tree.py: whole builds one after the other (each empties the
# output folders first), fpc timed as in the demo build.
if ((have_hyperfine)) && command -v fpc >/dev/null; then
  note "a whole build of a generated tree of 450 units with fpc"
  generated=$work/generated_build
  mkdir -p -- "$generated/program"
  cp -- "$build/bin/marbuild" "$build"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL \
    "$generated/program/"
  python3 bench/make_tree.py samples/tree "$generated/tree" 450
  generated_times=$results/fpc_times_generated.txt
  : >"$generated_times"
  echo "$generated_times" >"$build/bin/fpc_timer.log"
  QXKPD_FPC=$build/bin/fpc_timer \
    hyperfine --style basic --shell=none --warmup 1 --runs 3 \
    --export-json "$results/generated_build.json" \
    --prepare "$(with_shell "echo run >>$(q "$generated_times")")" \
    --command-name "whole build of 450 generated units" \
    "$(q "$generated/program/marbuild") --no-wait $(q "$generated/tree")"
  rm -f -- "$build/bin/fpc_timer.log"
  rm -rf -- "$generated"
elif ((have_hyperfine)); then
  skip "the build of the generated tree: fpc is not installed"
fi

# --- The same build side by side with a script of the same work ---------------
# bench/side_by_side.sh: marbuild on a generated tree of 450 units against a
# plain script of the same fpc commands, moves and copies, in one hyperfine
# run, then both again with fpc timed in each; the trees are compared byte for
# byte afterwards.
if ((have_hyperfine)) && command -v fpc >/dev/null && command -v perl >/dev/null; then
  note "marbuild side by side with a script of the same fpc commands and copies"
  bench/side_by_side.sh --build "$build" --results "$results" --work "$work/side_by_side"
  rm -rf -- "$work/side_by_side"
elif ((have_hyperfine)); then
  skip "the side-by-side build: fpc or perl is not installed"
fi

# --- Incremental builds -----------------------------------------------------
if ((have_hyperfine)) && command -v fpc >/dev/null; then
  note "incremental builds against whole builds"
  bench/incremental.sh "$build" "$results" "$work/incremental"
elif ((have_hyperfine)); then
  skip "the incremental builds: fpc is not installed"
fi

# --- A Win32 whole build against an OS/2 one -----------------------------------
# The sample tree built for Win32 with the cross toolchain of the build tree
# (make toolchain) and for OS/2, each on a fresh copy, in the same hyperfine run.
toolchain_ready() {
  local version
  version=$(fpc -iV 2>/dev/null) && [[ -x $build/toolchain/$version/ppcross386 ]]
}
if ((have_hyperfine)) && command -v fpc >/dev/null && toolchain_ready; then
  note "a Win32 whole build of the sample tree against an OS/2 one"
  targets=$work/targets
  mkdir -p -- "$targets/program"
  cp -- "$build/bin/marbuild" "$build"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL "$targets/program/"
  fresh() { with_shell "rm -rf $(q "$targets/$1") && cp -r $(q "$repo/samples/tree") $(q "$targets/$1")"; }
  hyperfine --style basic --shell=none --warmup 2 --runs 10 --export-json "$results/win32.json" \
    --prepare "$(fresh win32)" --command-name "Win32 build" \
    "$(q "$targets/program/marbuild") --no-wait $(q "$targets/win32") -Win32" \
    --prepare "$(fresh os2)" --command-name "OS/2 build" \
    "$(q "$targets/program/marbuild") --no-wait $(q "$targets/os2")"
  rm -rf -- "$targets"
elif ((have_hyperfine)); then
  skip "the Win32 build: fpc or the Win32 cross toolchain (make toolchain) is missing"
fi

# --- Random edits: incremental against whole builds --------------------------
# bench/difftest.py exits 1 when it found stale output, 2 when it could not run.
stale=0
difftest() {
  local key=$1
  shift
  local status=0
  bench/difftest.py --build "$build" --work "$work/difftest-$key" \
    --results "$results/difftest_$key.json" "$@" >"$work/difftest_$key.txt" 2>&1 || status=$?
  tail -n 4 "$work/difftest_$key.txt"
  ((status != 2)) || fail "bench/difftest.py could not run ($work/difftest_$key.txt)"
  ((status == 0)) || stale=1
}
if command -v fpc >/dev/null && command -v ppudump >/dev/null; then
  note "random edits: incremental builds against whole builds of a copy"
  difftest sample --seed 1 --steps 60
  difftest generated --units 300 --seed 1 --steps 12
else
  skip "the random edits: fpc or ppudump (fp-utils) is not installed"
fi

# --- Report -----------------------------------------------------------------
python3 bench/report.py --results "$results" --before bench/before_index.json \
  --build "$build" --work "$work" --seconds $((SECONDS - started)) --output docs/PERFORMANCE.md
note "wrote docs/PERFORMANCE.md ($((SECONDS - started)) s)"
((stale == 0)) || fail "an incremental build gave stale output ($work/difftest_*.txt)"
