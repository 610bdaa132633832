#!/usr/bin/env bash
# The game in a poor environment: no display, a display that does not answer, a missing
# picture, no sound device, no help viewer, and a program folder whose name holds blanks and
# shell characters.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=${1:?usage: bad_environment.sh path/to/build-folder}
work=$(mktemp -d)
trap 'stop_display; rm -rf "$work"' EXIT

# A copy of the installed game in a folder of its own.
install_copy() {  # folder
  mkdir -p "$1"
  cp "$build/blixo-blaxo" "$build"/*.png "$build"/*.wav "$build/help.txt" "$1/"
}

# No display: one clear line and status 1.
set +e
msg=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$build/blixo-blaxo" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || { echo "no display: status $status" >&2; exit 1; }
[ "$(printf '%s\n' "$msg" | wc -l)" -eq 1 ] || { echo "no display: not one line: $msg" >&2; exit 1; }
grep -q 'display' <<<"$msg" || { echo "no display: says $msg" >&2; exit 1; }

# A display that is named but has no server: named in one line, status 1.
n=4000
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
set +e
msg=$(DISPLAY=":$n" env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "$build/blixo-blaxo" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] && [ "$(printf '%s\n' "$msg" | wc -l)" -eq 1 ] && grep -qF "cannot connect to the display :$n" <<<"$msg" ||
  { echo "unreachable display: status $status, says: $msg" >&2; exit 1; }

start_display

# A missing picture: named in one line, status 1.
install_copy "$work/broken"
rm "$work/broken/rink.png"
set +e
msg=$(SDL_AUDIODRIVER=dummy "$work/broken/blixo-blaxo" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] || { echo "missing picture: status $status" >&2; exit 1; }
grep -q 'rink.png' <<<"$msg" || { echo "missing picture: says $msg" >&2; exit 1; }

# A broken picture likewise.
install_copy "$work/garbled"
echo "not a picture" >"$work/garbled/puck.png"
set +e
msg=$(SDL_AUDIODRIVER=dummy "$work/garbled/blixo-blaxo" 2>&1 >/dev/null)
status=$?
set -e
[ "$status" -eq 1 ] && grep -q 'puck.png' <<<"$msg" || { echo "broken picture: $status $msg" >&2; exit 1; }

# No sound device and no help viewer on the PATH: the game goes on.
install_copy "$work/quiet"
mkdir -p "$work/empty-path"
# (ALSA with a sound card that no machine has.)
SDL_AUDIODRIVER=alsa AUDIODEV=hw:99 PATH="$work/empty-path" "$work/quiet/blixo-blaxo" 2>"$work/quiet.err" &
game=$!
wait_for_pixel "$work/shot.png" 274 100 ffff00 30 ||
  { echo "no sound device: the menu did not show; the game said:" >&2; cat "$work/quiet.err" >&2; exit 1; }
xdotool mousemove 459 568 click 1
sleep 1
kill -0 "$game" 2>/dev/null || { echo "the game stopped without sound or viewer" >&2; cat "$work/quiet.err" >&2; exit 1; }
kill "$game"
wait "$game" 2>/dev/null || true
# One line about the sound device, none of the sound system's own.
[ "$(grep -c 'no sound device' "$work/quiet.err")" -eq 1 ] && ! grep -q 'ALSA lib' "$work/quiet.err" ||
  { echo "not one line about the missing sound device:" >&2; cat "$work/quiet.err" >&2; exit 1; }

# HELP from a folder whose name a shell would misread: the viewer gets exactly the path.
odd="$work/a b;touch \$HOME-pwned'\"&"
install_copy "$odd"
mkdir -p "$work/viewers"
cat >"$work/viewers/xdg-open" <<VIEWER
#!/bin/sh
printf '%s\n' "\$@" >>"$work/viewer-args"
VIEWER
chmod +x "$work/viewers/xdg-open"
# (Under the sanitizers: their symbolizer would stall on the quote in the program's path.)
ASAN_OPTIONS="${ASAN_OPTIONS:-}:symbolize=0" SDL_AUDIODRIVER=dummy PATH="$work/viewers:/usr/bin:/bin" HOME="$work" \
  "$odd/blixo-blaxo" 2>"$work/odd.err" &
game=$!
wait_for_pixel "$work/shot.png" 274 100 ffff00 30 ||
  { echo "odd folder: the menu did not show; the game said:" >&2; cat "$work/odd.err" >&2; exit 1; }
xdotool mousemove 459 568 click 1
sleep 0.3
xdotool mousemove 459 568 click 1
sleep 1
kill "$game"
wait "$game" 2>/dev/null || true
want="$(cd "$odd" && pwd)/help.txt"
[ "$(sed -n 1p "$work/viewer-args")" = "$want" ] || { echo "viewer got: $(cat "$work/viewer-args")" >&2; exit 1; }
[ "$(wc -l <"$work/viewer-args")" -eq 2 ] || { echo "two clicks, $(wc -l <"$work/viewer-args") viewers" >&2; exit 1; }
[ ! -e "$work-pwned" ] || { echo "a shell ran part of the path" >&2; exit 1; }
echo "bad-environment checks passed"
