#!/usr/bin/env bash
# The test runs' heap checks are live: a program that frees a block twice exits 0 by itself,
# and fails under scripts/wine-run with the heap error Wine reported.
# usage: heap_check_test.sh WINE_RUN WINE_DIR DOUBLE_FREE_EXE
set -uo pipefail
wine_run=$1 wine_dir=$2 program=$3
out=$(MARVOLET_HEAP_CHECK=1 "$wine_run" --wine-dir "$wine_dir" "$program" 2>&1)
status=$?
if [ $status -ne 3 ] || ! grep -q "Wine reported heap errors" <<<"$out"; then
  echo "expected the double free to fail the run with status 3, got $status:" >&2
  echo "$out" >&2
  exit 1
fi
MARVOLET_HEAP_CHECK= "$wine_run" --wine-dir "$wine_dir" "$program" >/dev/null 2>&1 || {
  echo "without the checks the program should exit 0" >&2
  exit 1
}
echo "heap checks live: a double free fails the run"
