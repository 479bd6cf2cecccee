#!/usr/bin/env bash
# The baseline of the marbuild benchmark: what marbuild does to the sample tree
# (samples/tree) with compiler libraries that compile nothing, done by a
# shell script as one would write it by hand. The same folders are made, the
# same files copied and renamed, the outputs that the stand-in libraries leave
# (bench/marbuild_rules.txt) are left, and the same records go to the log,
# time-stamped and appended one at a time, as marbuild writes them; the same
# lines go to standard output. One mkdir, cp or mv per step; the log and the
# outputs through shell builtins. The file lists are those of the sample tree
# (marbuild searches the folders).
#
#   marbuild_baseline.sh ROOT PROGRAM-DIR
#
# ROOT is given as to marbuild (here relative to the working directory);
# PROGRAM-DIR holds KPDLL25.DLL and gets MARBUILD.LOG.
set -euo pipefail

root=$1
prog=$2
log=$prog/MARBUILD.LOG
target=OS2

record() {
  local now=$EPOCHREALTIME stamp
  printf -v stamp '%(%Y.%-m.%-d %-H:%-M:%-S)T' "${now%.*}"
  local fraction=${now#*.}
  printf '%s.%d: %s\r\n' "$stamp" $((10#${fraction:0:2} * 10)) "$1" >>"$log"
}

# make_dir DIR CLEAN: DIR ends with "/"; an existing one loses its plain files
# when CLEAN is 1.
make_dir() {
  record "mkDir:$1"
  if [[ -d $1 ]]; then
    if (($2)); then
      record "DelDir:${1%/}"
      find "$1" -maxdepth 1 -type f -delete
    fi
  else
    mkdir "$1"
  fi
}

copy() {
  echo "Copy-File: $1"
  record "Copy:$1 --> $2"
  cp "$1" "$2"
}

# compile_resource SCRIPT OUT-DIR
compile_resource() {
  echo "Compile: $1"
  record "-----------"
  record "Compile: $1"
  local name=${1##*/}
  printf x >"$2${name%.*}.KRF"
}

# compile_pascal SOURCE OUT-DIR LIB-DIRS INC-DIRS OUTPUT
compile_pascal() {
  echo "Compile: $1"
  record "----------------------------------------"
  record "InvokeKPC:$1"
  record "Out:      $2"
  record "Lib:      $3"
  record "IncSrcdir:$4"
  printf x >"$2$5"
}

: >"$log"
echo "QXOrvel Marbuild Version 1.0  for OS/2"
echo "-----------------------------------------------------------------------"
echo
record "Log gestartet: $log"
record "Checke Verzeichnisse"
make_dir "$root/Compiler/Output/" 0
make_dir "$root/Compiler/Output/$target/" 1
make_dir "$root/IDE/Output/" 0
make_dir "$root/IDE/Output/$target/" 0
make_dir "$root/Library/Output/" 0
make_dir "$root/Library/Output/$target/" 1
make_dir "$root/Bin/$target/" 0
make_dir "$root/OS/$target/" 0
make_dir "$root/OS/$target/Lib/" 1

record "Copy KPDLL-Files"
copy "$prog/KPDLL25.DLL" "$root/Bin/$target/KPDLL25.DLL"
copy "$prog/KPDLL25.DLL" "$root/Compiler/Output/$target/KPDLL25.DLL"

lib_src=$root/Library/Source/
lib_out=$root/Library/Output/$target/
compile_resource "${lib_src}RC/Curs_OS2.RC" "$lib_out"
compile_resource "${lib_src}RC/Curs_WIN32.RC" "$lib_out"
mv "${lib_out}Curs_$target.KRF" "${lib_out}CURSORS.KRF"

groups=(
  "MakeRTL|${lib_src}RTL/;${lib_src}RTL/$target/;${lib_src}RC/"
  "MakeTP70|${lib_src}TP70/"
  "MakeKPCC|${lib_src}KPCC/"
  "MakeDB|${lib_src}DB/;${lib_src}DB/MySQL/"
  "MakeCompnt|${lib_src}Compnt/"
  "MakeDialog|${lib_src}Dialog/"
  "MakeInternet|${lib_src}Internet/"
  "MakeMultiMedia|${lib_src}MultiMedia/"
  "MakeRest|${lib_src}TP70/"
)
for group in "${groups[@]}"; do
  name=${group%%|*}
  compile_pascal "$lib_src$name" "$lib_out" "$lib_out" "${group#*|}" "$name.KPU"
done

record "Compile CompilerPas-Files"
comp_src=$root/Compiler/Source/
comp_out=$root/Compiler/Output/$target/
compilers=(
  "PAS/QXKPD10/QXKPD10|QXKPD10.dll|${comp_src}SHARE/"
  "HLP/QXHLPD10/QXHLPD10|QXHLPD10.dll|${comp_src}SHARE/"
  "RC/QXRCD10/QXRCD10|QXRCD10.dll|${comp_src}SHARE/"
  "PAS/QXKPC10/QXKPC10|QXKPC10.exe|${comp_src}SHARE/;$root/IDE/Source/"
  "HLP/QXHLPC10/QXHLPC10|QXHLPC10.exe|${comp_src}SHARE/"
  "RC/QXRCC10/QXRCC10|QXRCC10.exe|${comp_src}SHARE/"
  "QXKPDB10/QXKPDB10|QXKPDB10.DLL|${comp_src}SHARE/"
)
for compiler in "${compilers[@]}"; do
  IFS='|' read -r source output includes <<<"$compiler"
  compile_pascal "$comp_src$source" "$comp_out" "$lib_out" "$includes" "$output"
done

ide_src=$root/IDE/Source/
ide_out=$root/IDE/Output/$target/
compile_resource "${ide_src}QXOrvD/QXOrvD.RC" "$ide_out"
compile_resource "${ide_src}QXOrvel.RC" "$ide_out"
compile_pascal "${ide_src}QXOrvD/QXOrvD" "$ide_out" "$lib_out;$comp_out" \
  "$ide_src;${ide_src}QXOrvD/" QXOrvD.DLL
compile_pascal "${ide_src}QXOrvel" "$ide_out" "$lib_out;$comp_out" "$ide_src" QXOrvel.EXE
echo "All Compile"

record "Copy KPU-Libs in to Output-Dir"
for unit in MakeCompnt MakeDB MakeDialog MakeInternet MakeKPCC MakeMultiMedia MakeRest MakeRTL \
  MakeTP70; do
  copy "$lib_out$unit.KPU" "$root/OS/$target/Lib/$unit.KPU"
done

record "Copy QXOrvel in to BIN-Dir"
for file in QXHLPC10.exe QXRCC10.exe QXKPC10.exe KPDLL25.DLL QXHLPD10.dll QXRCD10.dll QXKPD10.dll \
  QXKPDB10.DLL; do
  copy "$comp_out$file" "$root/Bin/$target/$file"
done
for file in QXOrvD.DLL QXOrvel.EXE; do
  copy "$ide_out$file" "$root/Bin/$target/$file"
done
record "Log gestoppt: $log"
echo "QXOrvel generated"
