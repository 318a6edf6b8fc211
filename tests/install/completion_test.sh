#!/usr/bin/env bash
# The bash completion of fpdrv (docs/fpdrv.bash-completion) against the program: its
# commands, a command's options, host functions for help. Arguments: the completion
# file, the program.
set -euo pipefail
# shellcheck source=/dev/null
source "$1"
program=$2
failed=0
expect() {  # LINE EXPECTED: the words offered for the last word of LINE
  read -r -a COMP_WORDS <<<"$program $1"
  [ "${1: -1}" = " " ] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _fpdrv
  if [ "${COMPREPLY[*]}" != "$2" ]; then
    echo "FAIL: fpdrv $1<Tab> offered '${COMPREPLY[*]}', not '$2'" >&2
    failed=1
  fi
}
expect "ru" "run"
expect "rep" "replay"
expect "run --ex" "--explain"
expect "--trace-times ru" "run"
expect "help cfendt" "CFENDTICKE"
expect "help lang" "language"
expect "tap --b" "--baud"
expect "printer --l" "--link"
expect "t" "tap"
exit $failed
