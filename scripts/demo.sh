#!/usr/bin/env bash
# Runs marbuild once on a copy of the bundled sample tree, with the real
# compiler libraries, as a user would: `make demo` calls it after the build.
#
#   scripts/demo.sh [BUILD-DIR [-Win32]]      (default: out, the OS/2 target)
#
# Lays out BUILD-DIR/demo/program (marbuild, its compiler libraries and the
# runtime files) and BUILD-DIR/demo/tree (a fresh copy of samples/tree), runs
# the build and exits with marbuild's exit code: 0 after "QXOrvel generated".
# With -Win32 the tree is built for Windows with the cross toolchain of
# BUILD-DIR/toolchain (make toolchain), and the IDE program is run under Wine
# when Wine is installed (in a Wine prefix of its own, BUILD-DIR/demo/wine).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-out}
target=${2:-}
case $target in
  "") folder=OS2 ;;
  -Win32) folder=WIN32 ;;
  *)
    echo "demo: unknown target $target (-Win32 or none)" >&2
    exit 2
    ;;
esac
demo=$build_dir/demo
program=$demo/program
tree=$demo/tree

for file in "$build_dir/bin/marbuild" "$build_dir"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL; do
  if [[ ! -f $file ]]; then
    echo "demo: $file is missing; build first (make demo does)" >&2
    exit 1
  fi
done

# Keep the Wine prefix: making one takes seconds.
if [[ -d $demo ]]; then
  find "$demo" -mindepth 1 -maxdepth 1 ! -name wine -exec rm -rf -- {} +
fi
mkdir -p -- "$program"
# A copy, not a link: marbuild finds its directory (compiler libraries, log)
# through /proc/self/exe, which resolves links to the build directory.
cp -- "$build_dir/bin/marbuild" "$program/"
cp -- "$build_dir"/lib/{QXKPD10,QXRCD10,KPDLL25,KPDLL30}.DLL "$program/"
cp -r -- samples/tree "$tree"

echo "=== marbuild $tree $target"
status=0
# Through a pipe marbuild prints one plain line per event instead of drawing
# its page; end of input ends its closing wait for Enter.
"$program/marbuild" "$tree" ${target:+"$target"} </dev/null | cat || status=$?

echo
echo "Finished files in $tree/Bin/$folder/:"
ls "$tree/Bin/$folder/" || true
echo "Build log: $program/MARBUILD.LOG"
if [[ $folder == WIN32 && $status == 0 ]]; then
  if command -v file >/dev/null; then
    (cd "$tree/Bin/WIN32" && file -- *)
  fi
  if command -v wine >/dev/null; then
    echo
    echo "=== wine $tree/Bin/WIN32/QXOrvel.EXE"
    mkdir -p -- "$demo/wine"
    prefix=$(cd -- "$demo/wine" && pwd)
    (cd "$tree/Bin/WIN32" && WINEPREFIX=$prefix WINEDEBUG=-all wine QXOrvel.EXE </dev/null |
      tr -d '\r') || status=$?
  else
    echo "wine is not installed: the IDE program was not run (Debian: dpkg --add-architecture i386;" \
      "apt-get update; apt-get install wine wine32:i386)"
  fi
fi
exit "$status"
