#!/usr/bin/env bash
# Runs each fuzz target of the build BUILD_DIR for SECONDS on a scratch copy of
# its seed corpus (the checked-in seeds stay as they are); fails at the first
# target that finds something, whose input is left in BUILD_DIR/artifacts/.
# Usage: run.sh BUILD_DIR SECONDS TARGET...
set -euo pipefail
build=$1 seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/artifacts"
for target in "$@"; do
  corpus=$build/corpus/$target
  log=$build/$target.log
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$here/corpus/$target"/* "$corpus/"
  if [[ $target == rc_script_fuzz ]]; then
    find "$here/../../samples" -name '*.RC' -exec cp {} "$corpus/" \;
  fi
  echo "fuzzing $target for ${seconds}s"
  if ! UBSAN_OPTIONS=print_stacktrace=1 "$build/bin/$target" -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$target-" \
    "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$target found a fault; full output in $log"
    exit 1
  fi
  grep '^Done ' "$log" || true
done
echo "fuzz: $# targets ran ${seconds}s each and found nothing"
