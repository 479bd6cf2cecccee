#!/usr/bin/env bash
# Makes the Win32 cross toolchain that the Pascal library compiles -Win32
# requests with: an i386 Free Pascal compiler and the i386-win32 runtime units,
# built with the installed fpc from the Free Pascal sources of the machine
# (Debian's fpc-source, /usr/share/fpcsrc/<version>). Nothing is downloaded and
# nothing of the fpc installation is changed: the sources are copied to a
# scratch folder first.
#
#   scripts/win32_toolchain.sh [CACHE]      (default: out/toolchain)
#
# The toolchain goes to CACHE/<version>/, <version> being the installed fpc's
# ("3.2.2"):
#
#   CACHE/<version>/ppcross386                  the compiler
#   CACHE/<version>/units/i386-win32/rtl/       system.ppu, windows.ppu, sysutils.ppu ...
#
# A toolchain already there is kept (the run says so and ends at once). It is
# made in a folder of its own beside it and renamed into place when complete,
# so an interrupted run leaves nothing that looks finished.
set -euo pipefail

cache=${1:-out/toolchain}
fpc=${QXKPD_FPC:-fpc}

say() { echo "win32 toolchain: $*"; }
fail() {
  echo "win32 toolchain: $*" >&2
  exit 1
}

command -v "$fpc" >/dev/null || fail "Free Pascal ($fpc) is not installed (Debian: apt-get install fp-compiler fp-units-rtl)"
read -r version host_cpu host_os <<<"$("$fpc" -iVTPTO)"
[[ -n ${version:-} && -n ${host_os:-} ]] || fail "$fpc -iVTPTO did not name its version and target"

target=$cache/$version
if [[ -x $target/ppcross386 && -f $target/units/i386-win32/rtl/system.ppu &&
  -f $target/units/i386-win32/rtl/windows.ppu ]]; then
  say "$target is ready"
  exit 0
fi

source_dir=/usr/share/fpcsrc/$version
[[ -d $source_dir/compiler && -d $source_dir/rtl/win32 ]] ||
  fail "the Free Pascal sources $source_dir are missing (Debian: apt-get install fpc-source)"

# The installed compiler binary, its messages and its own runtime units.
compiler=$("$fpc" -PB 2>/dev/null || true)
[[ $compiler == /* ]] || compiler=$(command -v "$fpc")
compiler=$(readlink -f -- "$compiler")
host_rtl=
for dir in "$(dirname "$compiler")/units/$host_cpu-$host_os/rtl" \
  "$(dirname "$compiler")/../../units/$host_cpu-$host_os/rtl" \
  "$(dirname "$compiler")/../lib/fpc/$version/units/$host_cpu-$host_os/rtl"; do
  if [[ -f $dir/system.ppu ]]; then
    host_rtl=$(readlink -f -- "$dir")
    break
  fi
done
[[ -n $host_rtl ]] || fail "the runtime units of $fpc (system.ppu for $host_cpu-$host_os) are not beside $compiler"
messages=
for file in "$(dirname "$compiler")/msg/errore.msg" "$host_rtl/../../../msg/errore.msg" \
  "$source_dir/compiler/msg/errore.msg"; do
  if [[ -f $file ]]; then
    messages=$file
    break
  fi
done
[[ -n $messages ]] || fail "fpc's message file errore.msg is not beside $compiler"

mkdir -p -- "$cache"
cache=$(cd -- "$cache" && pwd)
target=$cache/$version
work=$(mktemp -d "$cache/.making-$version-XXXXXX")
trap 'rm -rf -- "$work"' EXIT

start=$SECONDS
say "copying $source_dir (compiler, rtl) to a scratch folder"
mkdir -p -- "$work/src" "$work/tools" "$work/c386" "$work/make/units/i386-win32/rtl"
cp -r -- "$source_dir/compiler" "$source_dir/rtl" "$work/src/"
chmod -R u+w -- "$work/src"
src=$work/src
out=$work/make
units=$out/units/i386-win32/rtl

run() {
  if ! "$@" >"$work/step.log" 2>&1; then
    tail -n 30 "$work/step.log" >&2
    fail "failed: $*"
  fi
}

say "the compiler's message tables (msg2inc)"
run "$fpc" -n -Fu"$host_rtl" -FU"$work/tools" -o"$work/tools/msg2inc" "$src/compiler/utils/msg2inc.pp"
(cd "$src/compiler" && run "$work/tools/msg2inc" "$messages" msg msg)

say "the i386 compiler ppcross386"
(cd "$src/compiler" && run "$fpc" -n -l- -O2 -Xs -Fu"$host_rtl" -di386 -Sg -Fui386 -Fux86 -Fusystems \
  -Fii386 -Fix86 -Fi. -Fu. -FU"$work/c386" -o"$out/ppcross386" pp.pas)

say "the Win32 runtime units"
cross=("$out/ppcross386" -n -Twin32 -FU"$units" -Fu"$units" -Fi../inc -Fi../i386 -Fi../win
  -Fi../win/wininc -Fi../objpas)
(
  cd "$src/rtl/win32"
  run "${cross[@]}" -Us -Sg system.pp
  run "${cross[@]}" ../objpas/objpas.pp
  run "${cross[@]}" -Fi../objpas/sysutils -Fi../objpas/classes -Fu../i386 -I../win -I../objpas \
    -I../win/wininc -Fu../win/wininc -Fu../win -I../inc -Fu../inc -Fu../objpas buildrtl.pp
)
rm -f -- "$units"/buildrtl.*
[[ -f $units/system.ppu && -f $units/windows.ppu && -f $units/sysinitpas.ppu ]] ||
  fail "the runtime units were not all made in $units"

# Another run may have finished first; its toolchain is as good as this one
# (-T: never into a folder that is there).
if ! mv -T -- "$out" "$target" 2>/dev/null; then
  [[ -f $target/units/i386-win32/rtl/system.ppu ]] || fail "cannot move $out to $target"
  say "$target is ready"
  exit 0
fi
say "$target made in $((SECONDS - start)) s"
