#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack, unpacked into a root of its own,
# its desktop entry, AppStream data, manual page and icons checked, lintian without errors,
# and the unpacked /usr/games/blixo-blaxo played from a folder far from the build: start menu,
# NEXT, the match, Escape.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=${1:?usage: package.sh path/to/build-folder version}
version=${2:?usage: package.sh path/to/build-folder version}
work=$WORK

step "the package and its files"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/blixo-blaxo_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/out")"

# The control fields: games, the libraries found by dpkg-shlibdeps and every font package.
[ "$(dpkg-deb -f "$deb" Section)" = games ] || fail "section $(dpkg-deb -f "$deb" Section)"
depends=$(dpkg-deb -f "$deb" Depends)
for p in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libsdl2-image-2.0-0 libsdl2-mixer-2.0-0 \
  $(grep -o '^[a-z0-9][a-z0-9.+-]*' "$here/../../dist/font-packages.txt"); do
  grep -qE "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/blixo-blaxo.desktop" || fail "desktop entry"
metainfo="$root/usr/share/metainfo/blixo-blaxo.metainfo.xml"
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "AppStream data"; }
grep -q "<release version=\"$version\"" "$metainfo" || fail "AppStream data has no release $version"
zcat "$root/usr/share/doc/blixo-blaxo/changelog.gz" | head -n1 | grep -qF "blixo-blaxo ($version)" ||
  fail "the changelog does not begin with $version"
for size in 16 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x$size/apps/blixo-blaxo.png"
  [ "$(identify -format %wx%h "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "no ${size}x$size icon"
done

# The manual page: quiet under mandoc's lint, and every option of --help in it.
man="$root/usr/share/man/man6/blixo-blaxo.6.gz"
mandoc -T lint "$man" || fail "the manual page has lint"
page=$(mandoc -T ascii "$man" | col -b)
for option in $("$root/usr/games/blixo-blaxo" --help | grep -oE '^  --[a-z]+'); do
  grep -qe "$option" <<<"$page" || fail "the manual page lacks $option"
done

step "lintian"
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
grep -v 'root privileges' "$work/lintian.log" || true  # its warnings, for the log

step "the unpacked game, played"
# Started from a folder that has nothing to do with the build.
far=$(mktemp -d -p "$WORK")
start_display
start_game env -C "$far" SDL_AUDIODRIVER=dummy "$root/usr/games/blixo-blaxo"
wait_for_menu "$work/menu.png"
expect_pixel "$work/menu.png" 340 435 ffff80 "player 1's name box"
expect_pixel "$work/menu.png" 399 189 ff0000 "menu disc"
click_next
wait_for_match "$work/match.png"
expect_pixel "$work/match.png" 52 231 e02020 "left goal line"
xdotool key Escape
expect_game_ends 2 "Escape"
echo "package $(basename "$deb") checked and played"
