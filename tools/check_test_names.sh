#!/usr/bin/env bash
# Lists the tests of a build, touches every test source, rebuilds and lists again: the names must
# be the same both times, unique, and made of printable characters without the bytes of a case's
# value, so that `ctest -R NAME` and `--rerun-failed` still find a test after a rebuild.
# Usage: check_test_names.sh [build directory, default build/dev]; exits 1 on a difference.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
list() { ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p'; }
before=$(mktemp) after=$(mktemp)
trap 'rm -f "$before" "$after"' EXIT
cmake --build "$build" -j6 >/dev/null
list >"$before"
touch "$root"/tests/*_test.cpp
cmake --build "$build" -j6 >/dev/null
list >"$after"
status=0
if ! diff "$before" "$after"; then
  echo "test names changed with the rebuild"
  status=1
fi
if [[ -n $(sort "$after" | uniq -d) ]]; then
  echo "test names given twice:"
  sort "$after" | uniq -d
  status=1
fi
if grep -nP '[^\x20-\x7e]|GetParam|object <' "$after"; then
  echo "test names holding a case's bytes"
  status=1
fi
((status == 0)) && echo "$(wc -l <"$after") test names, the same after a rebuild"
exit $status
