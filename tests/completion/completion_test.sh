#!/usr/bin/env bash
# Sources the bash completions of both programs as bash-completion would and
# runs their functions on command lines in COMP_WORDS, as bash does at a Tab.
#   completion_test.sh COMPLETION-DIR
# Exit code 77 (skipped) without bash 4.
set -u
dir=$1
if ((BASH_VERSINFO[0] < 4)); then
  echo "bash 4 or later is needed"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/Library" "$work/trunk" "$work/samples"
touch "$work/tree.txt" "$work/build.log"
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for program in marbuild kprinstaller; do
  # shellcheck source=/dev/null
  source "$dir/$program" || fail "$program: the completion does not source"
  [[ $(complete -p "$program" 2>/dev/null) == "complete -F _$program $program" ]] ||
    fail "$program: complete -p says '$(complete -p "$program" 2>&1)'"
done

# expect PROGRAM 'EXPECTED REPLIES' WORD... : the last word is completed.
expect() {
  local program=$1 expected=$2
  shift 2
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$(($# ))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "_$program" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  got=${got% }
  [[ $got == "$expected" ]] || fail "$program $*: got '$got', expected '$expected'"
}

# Options anywhere, the root a folder, then the target.
expect marbuild '--check' --ch
expect marbuild '--help' --he
expect marbuild '--incremental' /src --inc
expect marbuild '--log' /src -Win32 --lo
expect marbuild '--no-wait' --no
expect marbuild '-- --check --help --incremental --log --no-wait --version --warnings' --
expect marbuild 'tree trunk' t
expect marbuild 'tree trunk' --no-wait t
expect marbuild '-OS2 -Win32' tree -
expect marbuild '-Win32' tree -W
expect marbuild '-OS2' --log build.log tree -O
expect marbuild 'build.log' --log bu
expect marbuild 'build.log' --log=bu
expect marbuild 'tree tree.txt trunk' --log tr
expect marbuild '' tree -Win32 x
expect marbuild '-OS2 -Win32' -- tree -
# After "--" a word with a dash is a folder, not an option.
expect marbuild '' -- --x
expect kprinstaller '--dry-run' --d
expect kprinstaller '-h' -h
expect kprinstaller 'samples' s
expect kprinstaller 'samples' tree --dry-run s
expect kprinstaller '' tree samples x
expect kprinstaller '--dry-run' tree samples --dr

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "all completions as expected"
