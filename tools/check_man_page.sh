#!/usr/bin/env bash
# Fails when groff warns about a manual page, with every warning enabled; given the program too,
# also when an option or an environment variable that its --help names is missing from the page.
# Usage: check_man_page.sh PAGE [GROFF [PROGRAM]]; prints what is wrong and exits 1.
set -u
page=$1
groff=${2:-groff}
program=${3:-}
warnings=$(LC_ALL=C.UTF-8 "$groff" -man -ww -z "$page" 2>&1)
status=$?
if ((status != 0)) || [[ -n $warnings ]]; then
  echo "$page: groff exit status $status"
  [[ -n $warnings ]] && echo "$warnings"
  exit 1
fi
[[ -n $program ]] || exit 0

# The usage alone: a drive table of its own, so that no DOSBox is asked for one.
help=$(env -i HOME=/nonexistent TOVA_DRIVES=C=/ "$program" --help) || {
  echo "$program --help failed"
  exit 1
}
# The page as plain text, unhyphenated and in long lines, so that each name stands whole.
text=$(LC_ALL=C.UTF-8 "$groff" -man -Tascii -P-cbou -rHY=0 -rLL=250n "$page" 2>/dev/null)
# Options: each word of the Options section that is one; environment variables: the names
# that begin the lines of the Environment section.
options=$(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -oE '(^|[ (,])(--?[A-Za-z][A-Za-z-]*|/[A-Z?])' |
  sed -E 's/^[ (,]//' | sort -u)
variables=$(sed -n '/^Environment:/,/^$/p' <<<"$help" | grep -oE '^  [A-Z][A-Z0-9_]+' |
  sed 's/^  //' | sort -u)
if [[ -z $options || -z $variables ]]; then
  echo "$program --help names no options or no environment variables: its sections changed?"
  exit 1
fi
missing=0
for name in $options $variables; do
  # A whole word: not the tail or head of a longer name.
  if ! grep -qE "(^|[^A-Za-z0-9_-])$(sed 's/[?/]/\\&/g' <<<"$name")([^A-Za-z0-9_-]|$)" <<<"$text"; then
    echo "$page: $name, named by $program --help, is missing"
    missing=1
  fi
done
exit $missing
