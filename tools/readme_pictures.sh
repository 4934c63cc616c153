#!/usr/bin/env bash
# Makes the README's pictures (docs/*.png) the way a user sees the launcher: tova in an xterm on
# a virtual X display, driven by real X key events (xdotool through XTEST), each screen taken
# with ImageMagick's import. Run it again whenever the screens change:
#   tools/readme_pictures.sh [path/to/tova]     (default: build/release/tova, else build/dev/tova)
# It installs what it lacks (xvfb, xterm, xdotool, imagemagick, a font) with apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

binary=${1:-}
if [ -z "$binary" ]; then
  for candidate in build/release/tova build/dev/tova; do
    if [ -x "$candidate" ]; then
      binary=$candidate
      break
    fi
  done
fi
if [ -z "$binary" ] || [ ! -x "$binary" ]; then
  echo "no tova binary; build one first" >&2
  exit 1
fi
binary=$(realpath "$binary")

packages=(xvfb xterm xdotool imagemagick fonts-dejavu-core)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

work=$(mktemp -d /tmp/tova-pictures-XXXXXX)
xvfb_pid=
xterm_pid=
cleanup() {
  if [ -n "$xterm_pid" ]; then kill "$xterm_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Drive C: holds the launcher at its root and one program directory.
drive=$work/c
mkdir -p "$drive/GAMES"
cp "$binary" "$drive/tova"
for name in HELLO.BAS INVADERS.BAS MAZE.BAS SNAKE.BAS TETRIS.BAS README.TXT; do
  printf 'PRINT\r\n' >"$drive/GAMES/$name"
done

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
for _ in $(seq 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done

title=tova-pictures-$$
(cd "$drive" && exec env TOVA_DRIVES="C=$drive" TERM=xterm-256color LANG=C.UTF-8 \
  xterm -title "$title" -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 13 -bg black -fg grey \
  -bw 0 -b 0 +sb -xrm 'XTerm*cursorBlink: false' -e ./tova) &
xterm_pid=$!
window=$(xdotool search --sync --name "$title" | head -n 1)
xdotool windowfocus --sync "$window"

# The program polls its keys; a pause after each lets the screen settle, and Esc needs one
# longer than the program's Esc delay.
key() {
  for k in "$@"; do
    xdotool key --delay 0 "$k"
    sleep 0.3
  done
}
type_text() {
  xdotool type --delay 60 "$1"
  sleep 0.3
}
shot() {
  sleep 0.5
  import -window "$window" "$repo/docs/$1"
  echo "docs/$1"
}
mkdir -p "$repo/docs"
sleep 1.5

# F4: drive C, then its \GAMES directory.
key F4 Home Down Down space Escape
sleep 0.5
key Home Down space Escape
# F3: the program mask.
key F3
type_text '*.bas'
key Return
# Enter on Programname: the program picker, with HELLO.BAS marked.
key Down Return
sleep 0.5
key Home space Down Down
shot program-picker.png
key Escape
# /RUN ON, a buffer size and a command text.
key Up Return
key Down Down Down Down Down Down Return
type_text 512
key Return
key Down Down Down Down Down Return
type_text 'level 3'
key Return
shot qb-screen.png
# Enter on Libraryname without a QLB directory.
key Up Up Up Return
shot message-box.png
key Escape
# F9: the QBX screen, with /AH and /G ON.
key F9 Return Down Down Down Down Down Down Return
shot qbx-screen.png
key F10
wait "$xterm_pid" 2>/dev/null || true
xterm_pid=
