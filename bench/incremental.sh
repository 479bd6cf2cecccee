#!/usr/bin/env bash
# The incremental builds of make bench: bench/run.sh runs this when hyperfine
# and fpc are there.
#
#   bench/incremental.sh BUILD-DIR RESULTS-DIR SCRATCH-DIR
#
# For the sample tree and for a tree of UNITS generated units (default 450,
# bench/make_tree.py), in one hyperfine run each (RUNS runs of each command,
# default 3, no warm-up): a whole build of the built tree, an incremental
# build with nothing changed, and an incremental build after one changed unit
# (hyperfine's preparation changes the implementation of a unit of the
# runtime group, a second after the last change, since fpc compares times in
# whole seconds). Then the tree is built whole once more, and the unit files
# of OS/OS2/Lib and the programs and libraries of Bin/OS2 must be those of
# the last incremental build, byte for byte; otherwise this fails. Writes
# incremental_sample.json and incremental_generated.json (hyperfine) and
# incremental.txt (the units and the changed unit of the generated tree, and
# for each tree its name, its number of unit files and "same") into
# RESULTS-DIR.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD

build=$1
results=$2
work=$3
units=${UNITS:-450}
runs=${RUNS:-3}
program=$work/program

fail() {
  echo "bench: $*" >&2
  exit 1
}

rm -rf -- "$work"
mkdir -p -- "$program"
cp -- "$build/bin/marbuild" "$build"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL "$program/"
: >"$results/incremental.txt"

q() { printf '%q' "$1"; }

# measure KEY TREE UNIT-FILE EDIT: EDIT is a sed command for UNIT-FILE that
# changes the unit's implementation; "@N@" in it stands for a number that
# differs from run to run.
measure() {
  local key=$1 tree=$2 unit=$3 edit=$4
  local marbuild
  marbuild="$(q "$program/marbuild") --no-wait"
  # A first build, so that every measured whole build finds a built tree.
  "$program/marbuild" --no-wait "$tree" </dev/null >"$work/$key.txt" 2>&1 ||
    fail "marbuild $tree did not generate QXOrvel ($work/$key.txt)"
  # The change, a script of its own for hyperfine's preparation.
  local change=$work/$key-change.sh
  {
    echo 'sleep 1'
    echo 'n=$(($(date +%s) % 1000000))'
    echo "sed -i \"\$(printf '%s' $(q "$edit") | sed \"s/@N@/\$n/\")\" $(q "$tree/$unit")"
  } >"$change"
  hyperfine --style basic --runs "$runs" --export-json "$results/incremental_$key.json" \
    --prepare true --command-name "whole build" "$marbuild $(q "$tree")" \
    --prepare true --command-name "incremental, nothing changed" \
    "$marbuild --incremental $(q "$tree")" \
    --prepare "bash $(q "$change")" --command-name "incremental, one unit changed" \
    "$marbuild --incremental $(q "$tree")" >"$work/$key.hyperfine.txt"
  rm -rf -- "$work/kept"
  mkdir -p -- "$work/kept"
  cp -a -- "$tree/OS/OS2/Lib" "$work/kept/Lib"
  cp -a -- "$tree/Bin/OS2" "$work/kept/Bin"
  "$program/marbuild" --no-wait "$tree" </dev/null >"$work/$key.txt" 2>&1 ||
    fail "marbuild $tree did not generate QXOrvel ($work/$key.txt)"
  diff -r -- "$work/kept/Lib" "$tree/OS/OS2/Lib" >"$work/$key.diff" &&
    diff -r -- "$work/kept/Bin" "$tree/Bin/OS2" >>"$work/$key.diff" ||
    fail "the incremental build of $tree differs from a whole build ($work/$key.diff)"
  echo "$key $(find "$tree/OS/OS2/Lib" -name '*.KPU' | wc -l) same" >>"$results/incremental.txt"
}

cp -r -- "$repo/samples/tree" "$work/sample"
measure sample "$work/sample" Library/Source/RTL/OS2/KpOSApi.pas \
  "s|TargetName := '[^']*';|TargetName := 'OS/2 @N@';|"
"$repo/bench/make_tree.py" "$repo/samples/tree" "$work/generated" "$units"
# The unit in the middle of the runtime group, which has the first share of
# the units (GRtl025 of 50 for 450 units).
middle=$(printf 'GRtl%03d' $((((units + 8) / 9) / 2)))
echo "generated units $units changed $middle" >>"$results/incremental.txt"
measure generated "$work/generated" "Library/Source/RTL/$middle.pas" \
  "s|${middle}Version := [0-9]*;|${middle}Version := @N@;|"
