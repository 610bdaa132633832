#!/usr/bin/env bash
# The Debian packages as a player and an administrator get them, both built by CPack and
# unpacked into roots of their own. The game's: its desktop entry, AppStream data, manual page
# and icons checked, and the unpacked /usr/games/blixo-blaxo played from a folder far from the
# build: start menu, NEXT, the match, Escape. The room server's: its files, its manual page,
# its systemd unit verified, and the unpacked server started and stopped. Lintian finds no
# error in either.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
build=${1:?usage: package.sh path/to/build-folder version}
version=${2:?usage: package.sh path/to/build-folder version}
work=$WORK

# A manual page quiet under mandoc's lint that names every option of its program's --help.
check_manual() {  # page.gz program
  local page option
  mandoc -T lint "$1" || fail "$(basename "$1") has lint"
  page=$(mandoc -T ascii "$1" | col -b)
  for option in $("$2" --help | grep -oE '^  --[a-z-]+'); do
    grep -qe "$option" <<<"$page" || fail "the manual page $(basename "$1") lacks $option"
  done
}

# A package's changelog, which begins with this version.
check_changelog() {  # package root
  zcat "$2/usr/share/doc/$1/changelog.gz" | head -n1 | grep -qF "$1 ($version)" ||
    fail "the changelog of $1 does not begin with $version"
}

step "the packages and their files"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$work/out/blixo-blaxo_${version}_$(dpkg --print-architecture).deb"
server_deb="$work/out/blixo-blaxo-server_${version}_$(dpkg --print-architecture).deb"
for d in "$deb" "$server_deb"; do
  [ -f "$d" ] || fail "no $(basename "$d") among: $(ls "$work/out")"
done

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
check_changelog blixo-blaxo "$root"
for size in 16 32 48 64 128 256; do
  icon="$root/usr/share/icons/hicolor/${size}x$size/apps/blixo-blaxo.png"
  [ "$(identify -format %wx%h "$icon" 2>/dev/null)" = "${size}x$size" ] || fail "no ${size}x$size icon"
done

check_manual "$root/usr/share/man/man6/blixo-blaxo.6.gz" "$root/usr/games/blixo-blaxo"

step "the server's package"
[ "$(dpkg-deb -f "$server_deb" Section)" = games ] || fail "section $(dpkg-deb -f "$server_deb" Section)"
# A server needs none of the game's libraries or fonts.
server_depends=$(dpkg-deb -f "$server_deb" Depends)
grep -qE 'sdl|fonts-' <<<"$server_depends" && fail "the server depends on the game's packages: $server_depends"
server_root="$work/server-root"
dpkg-deb -x "$server_deb" "$server_root"
for file in usr/sbin/blixo-rooms usr/lib/systemd/system/blixo-rooms@.service etc/default/blixo-rooms-A \
  usr/share/doc/blixo-blaxo-server/examples/nginx/blixo-blaxo.conf usr/share/doc/blixo-blaxo-server/copyright; do
  [ -f "$server_root/$file" ] || fail "the server's package lacks /$file"
done
# What lies in /etc is the administrator's: a conffile, kept over upgrades.
dpkg-deb --ctrl-tarfile "$server_deb" | tar -xO ./conffiles | grep -qx /etc/default/blixo-rooms-A ||
  fail "/etc/default/blixo-rooms-A is not a conffile"
check_changelog blixo-blaxo-server "$server_root"
check_manual "$server_root/usr/share/man/man8/blixo-rooms.8.gz" "$server_root/usr/sbin/blixo-rooms"
# The unit as systemd reads it (its program the unpacked one): no unknown or misspelt setting,
# and the hardening that systemd rates as safe (under 1.5 of its 10).
if command -v systemd-analyze >/dev/null; then
  unit="$work/blixo-rooms@A.service"
  sed "s#/usr/sbin/blixo-rooms#$server_root/usr/sbin/blixo-rooms#" \
    "$server_root/usr/lib/systemd/system/blixo-rooms@.service" >"$unit"
  systemd-analyze verify --man=no "$unit" >"$work/verify.log" 2>&1 || true
  [ ! -s "$work/verify.log" ] || { cat "$work/verify.log" >&2; fail "systemd finds fault with the unit"; }
  systemd-analyze security --offline=yes --threshold=15 "$unit" >"$work/security.log" 2>&1 ||
    { cat "$work/security.log" >&2; fail "the unit is not hardened enough"; }
  grep -o 'Overall exposure level.*' "$work/security.log"
fi
# The unpacked server, started where no build is with the unit's own command line (as systemd
# would for blixo-rooms@A, its port 0 here), says where it listens, and SIGTERM ends it.
exec_start=$(sed -n 's/^ExecStart=//p' "$server_root/usr/lib/systemd/system/blixo-rooms@.service")
exec_start=${exec_start//%i/A}
exec_start=${exec_start//'${PORT}'/0}
exec_start=${exec_start//'$OPTIONS'/}
exec_start=${exec_start/#\/usr/$server_root/usr}
$exec_start >"$work/rooms.out" 2>&1 &
rooms=$!
end=$((SECONDS + 20))
until grep -q '^blixo-rooms: listening on http://127\.0\.0\.1:[0-9]' "$work/rooms.out" || [ $SECONDS -ge $end ]; do
  kill -0 $rooms 2>/dev/null || break
  sleep 0.05
done
end_process $rooms 10
grep -q '^blixo-rooms: listening on' "$work/rooms.out" || { cat "$work/rooms.out" >&2; fail "the unpacked server did not start"; }

step "lintian"
lintian --fail-on error "$deb" "$server_deb" >"$work/lintian.log" 2>&1 ||
  { cat "$work/lintian.log" >&2; fail "lintian reports errors"; }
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
