#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. The layers, bottom up:
# platform, ui, dialogs, core. ncurses and the terminal backend's headers (platform/terminal/)
# are seen only by the backend itself and by core/main.cpp, which composes the program. Beside
# the layers stand the DOS road (dos/, over the platform) and the command interpreter (shell/,
# over the DOS road): only core/main.cpp reaches them. A test sees only the part its name begins
# with and those below it (core_ tests everything but the terminal backend and the two parts
# beside the layers, terminal_ tests the backend and the platform); the helpers in tests/support/
# stand on the layer their name begins with, the platform when it names none.
# Usage: check_layers.sh [source directory]; prints each offending include and exits 1.
set -u
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

rank() {
  case $1 in
    platform) echo 0 ;;
    ui) echo 1 ;;
    dialogs) echo 2 ;;
    core) echo 3 ;;
    dos) echo 10 ;;
    shell) echo 11 ;;
    *) echo -1 ;;
  esac
}

failures=0
report() {
  echo "$1: $2"
  failures=$((failures + 1))
}

# check FILE LAYER MAY_SEE_TERMINAL [MAY_SEE_BESIDE]
check() {
  local file=$1 layer=$2 may_see_terminal=$3 may_see_beside=${4:-no} own line header target
  own=$(rank "$layer")
  while IFS= read -r line; do
    local number=${line%%:*}
    local text=${line#*:}
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<(ncursesw?/)?n?curses(w)?\.h\> ]]; then
      [[ $may_see_terminal == yes ]] || report "$file:$number" "includes ncurses outside the terminal backend"
      continue
    fi
    [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    header=${BASH_REMATCH[1]}
    if [[ $header == platform/terminal/* ]]; then
      [[ $may_see_terminal == yes ]] || report "$file:$number" "includes $header of the terminal backend"
      continue
    fi
    if [[ $header == tests/support/* ]]; then
      # The tests' shared helpers stand on the layer their name begins with, the platform else.
      local helper=${header#tests/support/}
      target=$(rank "${helper%%_*}")
      ((target >= 0)) || target=0
    else
      target=$(rank "${header%%/*}")
    fi
    if ((target >= 10 && own < 10)); then
      [[ $may_see_beside == yes ]] ||
        report "$file:$number" "$layer includes $header of ${header%%/*}, which only core/main.cpp reaches"
      continue
    fi
    if ((own >= 10 && target >= 1 && target < 10)); then
      report "$file:$number" "$layer includes $header of ${header%%/*}, a layer it stands beside"
      continue
    fi
    if ((target > own)); then
      report "$file:$number" "$layer includes $header of ${header%%/*}, a layer above it"
    fi
  done < <(grep -n '#[[:space:]]*include' "$file")
}

shopt -s nullglob
for layer in platform ui dialogs core dos shell; do
  for file in "$layer"/*.h "$layer"/*.cpp "$layer"/*/*.h "$layer"/*/*.cpp; do
    [[ $file == platform/terminal/* ]] && continue
    if [[ $file == core/main.cpp ]]; then
      check "$file" core yes yes
    else
      check "$file" "$layer" no
    fi
  done
done
for file in platform/terminal/*.h platform/terminal/*.cpp; do
  check "$file" platform yes
done
# The tests' shared helpers, each on the layer its name begins with or else on the platform, so
# that every test may include those of its layer and below.
for file in tests/support/*.h tests/support/*.cpp; do
  name=${file#tests/support/}
  layer=${name%%_*}
  [[ $(rank "$layer") -ge 0 ]] || layer=platform
  check "$file" "$layer" no
done
for file in tests/*.h tests/*.cpp; do
  name=${file#tests/}
  case $name in
    terminal_*) check "$file" platform yes ;;
    platform_* | ui_* | dialogs_* | core_* | dos_* | shell_*) check "$file" "${name%%_*}" no ;;
    # A demo program runs the toolkit on the terminal, composing the two as core/main.cpp does.
    toolkit_demo.cpp) check "$file" ui yes ;;
    *) report "$file" "a test's name must begin with the layer it tests" ;;
  esac
done

if ((failures > 0)); then
  echo "$failures include(s) against the layers"
  exit 1
fi
echo "layers: every include points down"
