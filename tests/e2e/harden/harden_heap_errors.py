"""The harness's reading of Wine's heap errors is live: a program that frees a block twice and
exits 0, run through the harness as the players are, fails the harness's end with the heap
error Wine reported in its stderr; a run of a program without one passes.

usage: harden_heap_errors.py MARVOLET_EXE WINPROBE_EXE DOUBLE_FREE_EXE"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))
from marvolet_e2e import START_BOUND, Harness  # noqa: E402


def harness_end(name, program):
    """(exit code, the harness's failure or None) for one program run through a harness."""
    code = None
    try:
        with Harness(name) as h:
            process = h.spawn("program", program, stdout=subprocess.DEVNULL)
            try:
                code = process.wait(START_BOUND)
            except subprocess.TimeoutExpired:
                raise SystemExit(f"{program} did not end") from None
    except AssertionError as failure:
        return code, str(failure)
    return code, None


def main():
    double_free = sys.argv.pop(3)
    failures = []
    code, failure = harness_end("harden_heap_errors", [double_free])
    if code != 0 or not failure or "program.stderr: Wine reported a heap error" not in failure:
        failures.append(f"the double free: exit {code}, the harness's end: {failure!r}")
    code, failure = harness_end("harden_heap_errors_control", [sys.argv[2], "screen"])
    if code != 0 or failure:
        failures.append(f"the probe alone: exit {code}, the harness's end: {failure!r}")
    if failures:
        raise SystemExit("\n".join(failures))
    print("a double free fails the harness's end; a clean program passes it")


if __name__ == "__main__":
    main()
