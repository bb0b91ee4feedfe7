#!/usr/bin/env bash
# Runs a Windows program under wine for CTest (the cross build's emulator).
# wine's desktop process, when a program starts it, inherits that program's
# standard error and outlives it; were that CTest's pipe, CTest would count
# the desktop's whole life to the test (and hold the test's locks meanwhile).
# The program's standard error goes to a file instead, printed when it ends.
err=$(mktemp "${TMPDIR:-/tmp}/drl-wine-stderr.XXXXXX") || exit 1
trap 'cat "$err" >&2; rm -f "$err"' EXIT
/usr/lib/wine/wine64 "$@" 2>"$err"
rc=$?
# A start that fails before the program prints anything leaves no other
# trace. A skip (77, every selected test skipped) is no failure.
[ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || echo "wine-run: wine64 ended with exit code $rc" >>"$err"
exit "$rc"
