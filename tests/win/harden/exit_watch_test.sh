#!/usr/bin/env bash
# scripts/wine-run ends a test program that does not end after its whole report, printing
# its threads, and takes the verdict from the report: for a program whose main thread waits
# for ever and for one whose main thread is gone below Wine, after passing tests and after a
# failed one. A program that ends by itself keeps its own exit code, and its standard input.
# usage: exit_watch_test.sh WINE_RUN WINE_DIR UNENDING_EXE
set -uo pipefail
wine_run=$1 wine_dir=$2 program=$3
failures=0
check() {  # how, fail, expected status, expected text
  local how=$1 fail=$2 expected=$3 text=$4 out status hangs=false
  case $how in block | zombie) hangs=true ;; esac
  SECONDS=0
  out=$(MARVOLET_HEAP_CHECK=1 MARVOLET_EXIT_GRACE=3 MARVOLET_UNENDING=$how MARVOLET_UNENDING_FAIL=$fail \
    timeout 120 "$wine_run" --wine-dir "$wine_dir" "$program" 2>&1)
  status=$?
  if [ $status -ne "$expected" ] || ! grep -q "$text" <<<"$out" ||
     { $hangs && ! grep -q "^  thread [0-9]* (.*): state" <<<"$out"; } ||
     { ! $hangs && grep -q "has not ended" <<<"$out"; }; then
    echo "FAILED: ${how:-ending} program, failing test $fail: status $status (expected $expected), \"$text\" $(grep -c "$text" <<<"$out") times; output:" >&2
    echo "$out" | grep -v '^\[\|^ALSA\|^Running main' >&2
    failures=$((failures + 1))
  else
    echo "ok: ${how:-ending} program, failing test $fail: status $status in $SECONDS s"
  fi
}
check block 0 0 "has not ended 3 s after it has printed its whole test report"
check block 1 1 "its report names failed tests: the run fails"
check zombie 0 0 "has not ended 3 s after its main thread is gone"
check zombie 1 1 "its report names failed tests: the run fails"
check "" 1 1 "FAILED  ] UnendingProgram.FailsWhenAsked"
check "" 0 0 "PASSED  ] 2 tests"
check stdin 0 0 "^stdin: marvolet-line" <<<"marvolet-line"
exit $((failures > 0))
