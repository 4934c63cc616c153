#!/usr/bin/env bash
# Fails when a C++ file of the project is not as clang-format (with the repository's
# .clang-format) would write it, naming each such file. Changes nothing: `clang-format -i FILE`
# writes a file in its form.
# Usage: check_format.sh [source directory]
set -euo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 2; }
# One run over every file; each place that differs is reported as "FILE:LINE:COLUMN: error: ...".
status=0
report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1) || status=$?
mapfile -t unformatted < <(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' <<<"$report" | sort -u)
if ((status != 0 && ${#unformatted[@]} == 0)); then
  echo "$report"
  echo "clang-format failed (status $status)"
  exit 2
fi
if ((${#unformatted[@]} > 0)); then
  printf '%s\n' "${unformatted[@]}"
  echo "${#unformatted[@]} of ${#files[@]} C++ files differ from clang-format's form"
  exit 1
fi
echo "format: all ${#files[@]} C++ files as clang-format writes them"
