#!/usr/bin/env bash
# The installed game: `cmake --install` into a temporary prefix lays out the tree the desktop expects,
# and the installed program starts from there on its installed story (no --assets), then saves and
# quits with status 0 on SIGTERM.
# Usage: installed-tree-test.sh BUILD_DIR APP_ID "ICON SIZES"
set -euo pipefail
build=$1 id=$2 sizes=$3

tmp=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$tmp/prefix" >/dev/null
prefix=$(realpath "$tmp/prefix")

for f in bin/parlevo share/parlevo/story/00_main.json share/parlevo/gc_Russian.json share/parlevo/app_icon_large.png \
         "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml"; do
  [[ -e $prefix/$f ]] || fail "$f is not installed"
done
[[ -x $prefix/bin/parlevo ]] || fail "bin/parlevo is not executable"
for s in $sizes; do
  png=$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png
  [[ -f $png ]] || fail "no ${s}x${s} icon"
  # Width and height are the big-endian words at bytes 16 and 20 of a PNG.
  read -r w h < <(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ $w == "$s" && $h == "$s" ]] || fail "the ${s}x${s} icon is ${w}x${h}"
done
out=$(desktop-file-validate "$prefix/share/applications/$id.desktop" 2>&1) || fail "desktop entry: $out"
[[ -z $out ]] || fail "desktop entry: $out"
appstreamcli validate --no-net --strict "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null || fail "AppStream metadata not valid"

# The installed program, offscreen, with folders of its own and no session bus of the desktop's.
mkdir -p "$tmp/data" "$tmp/config"
QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$tmp/config" DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" \
  "$prefix/bin/parlevo" --data "$tmp/data" --verbose >"$tmp/stdout" 2>"$tmp/stderr" &
pid=$!
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid" || true
  pid=
  fail "the installed program ended by itself: $(tail -5 "$tmp/stderr")"
fi
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=
[[ $status == 0 ]] || fail "status $status after SIGTERM: $(tail -5 "$tmp/stderr")"
grep -qF "The story and its media come from $prefix/share/parlevo" "$tmp/stderr" ||
  fail "the installed story was not used: $(grep -m1 'come from' "$tmp/stderr" || true)"
[[ -s $tmp/data/Progress.json ]] || fail "no progress saved in the data folder: $(ls "$tmp/data")"
! grep -qiE '^\[(error)\]' "$tmp/stderr" || fail "errors logged: $(grep -iE '^\[error\]' "$tmp/stderr")"
echo "installed tree under $prefix: layout, metadata and start are fine"
