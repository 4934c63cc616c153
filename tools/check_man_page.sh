#!/usr/bin/env bash
# Fails when groff warns about a manual page, with every warning enabled.
# Usage: check_man_page.sh PAGE [GROFF]; prints the warnings and exits 1.
set -u
page=$1
groff=${2:-groff}
warnings=$(LC_ALL=C.UTF-8 "$groff" -man -ww -z "$page" 2>&1)
status=$?
if ((status != 0)) || [[ -n $warnings ]]; then
  echo "$page: groff exit status $status"
  [[ -n $warnings ]] && echo "$warnings"
  exit 1
fi
