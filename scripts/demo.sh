#!/usr/bin/env bash
# Runs marbuild once on a copy of the bundled sample tree, with the real
# compiler libraries, as a user would: `make demo` calls it after the build.
#
#   scripts/demo.sh [BUILD-DIR]      (default: out)
#
# Lays out BUILD-DIR/demo/program (marbuild, its compiler libraries and the
# runtime files) and BUILD-DIR/demo/tree (a fresh copy of samples/tree), runs
# the build and exits with marbuild's exit code: 0 after "QXOrvel generated".
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-out}
demo=$build_dir/demo
program=$demo/program
tree=$demo/tree

for file in "$build_dir/bin/marbuild" "$build_dir"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL; do
  if [[ ! -f $file ]]; then
    echo "demo: $file is missing; build first (make demo does)" >&2
    exit 1
  fi
done

rm -rf -- "$demo"
mkdir -p -- "$program"
# A copy, not a link: marbuild finds its directory (compiler libraries, log)
# through /proc/self/exe, which resolves links to the build directory.
cp -- "$build_dir/bin/marbuild" "$program/"
cp -- "$build_dir"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL "$program/"
cp -r -- samples/tree "$tree"

echo "=== marbuild $tree"
status=0
# Through a pipe marbuild prints one plain line per event instead of drawing
# its page; end of input ends its closing wait for Enter.
"$program/marbuild" "$tree" </dev/null | cat || status=$?

echo
echo "Finished files in $tree/Bin/OS2/:"
ls "$tree/Bin/OS2/" || true
echo "Build log: $program/MARBUILD.LOG"
exit "$status"
