#!/usr/bin/env bash
# Measures the game window against its goals and prints one table:
#   start-up to the first frame of the dialog list and the resident memory then, beside a trivial
#   Qt Quick Controls window started in the same run (median of --runs, the two interleaved);
#   CPU while the story waits for the player; opening a conversation of 5 000 stored messages;
#   frame times while messages arrive and the typing line moves.
# Without a DISPLAY it starts its own Xvfb. Raw lines and the programs' messages go to BUILD/window-bench.log.
#
#   bench/window-bench.sh [--build DIR] [--runs N] [--idle-seconds S] [--frames-seconds S] [--quick]
#
# --quick: one run of each, idle over 10 s, frames over 10 s (a look, not a measurement).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
runs=3
idle_seconds=60
frames_seconds=30
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --idle-seconds) idle_seconds=$2; shift 2 ;;
    --frames-seconds) frames_seconds=$2; shift 2 ;;
    --quick) runs=1; idle_seconds=10; frames_seconds=10; shift ;;
    -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
    *) echo "window-bench: unknown option $1" >&2; exit 2 ;;
  esac
done

bench="$build/bench/parlevo-window-bench"
trivial="$build/bench/parlevo-window-trivial"
if [[ ! -x "$bench" || ! -x "$trivial" ]]; then
  echo "window-bench: build the window first (cmake --build $build); $bench is missing" >&2
  exit 2
fi

log="$build/window-bench.log"
: >"$log"

xvfb_pid=
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null; true; }
trap cleanup EXIT
if [[ -z "${DISPLAY:-}" ]]; then
  if ! command -v Xvfb >/dev/null; then
    echo "window-bench: no DISPLAY and no Xvfb (Debian package xvfb)" >&2
    exit 2
  fi
  for n in $(seq 95 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >>"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$n ]] && break; sleep 0.1; done
    export DISPLAY=":$n"
    break
  done
  [[ -n "$xvfb_pid" ]] || { echo "window-bench: no free display number for Xvfb" >&2; exit 2; }
fi

# One measurement: prints the program's key=value line, keeps everything in the log.
measure() {
  local out
  out=$(PARLEVO_BENCH_T0=$EPOCHREALTIME "$@" 2>>"$log" | grep '^mode=' || true)
  echo "$out" >>"$log"
  [[ "$out" == *error=* || -z "$out" ]] && echo "window-bench: $* failed: ${out:-no result} (see $log)" >&2
  echo "$out"
}
# The value of a key in a key=value line.
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p" | head -1; }
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]; else print "nan"}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "nan"}'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v != "" && v != "nan" && v + 0 < g + 0) ? "met" : "MISSED"}'; }
at_most() { awk -v v="$1" -v g="$2" 'BEGIN {print (v != "" && v != "nan" && v + 0 <= g + 0) ? "met" : "MISSED"}'; }
at_least() { awk -v v="$1" -v g="$2" 'BEGIN {print (v != "" && v + 0 >= g + 0) ? "met" : "MISSED"}'; }

echo "window-bench: $(nproc) cores, load $(cut -d" " -f1-3 /proc/loadavg); $runs start-up runs, idle over ${idle_seconds}s, frames over ${frames_seconds}s on DISPLAY=$DISPLAY" >&2
t_start=(); t_rss=(); g_first=(); g_row=(); g_rss=(); s_row=(); s_rss=()
for i in $(seq "$runs"); do
  l=$(measure "$trivial");                         t_start+=("$(field start_ms "$l")"); t_rss+=("$(field rss_kb "$l")")
  l=$(measure "$bench" start);                     g_first+=("$(field first_frame_ms "$l")"); g_row+=("$(field start_ms "$l")"); g_rss+=("$(field rss_kb "$l")")
  l=$(measure "$bench" start --saved);             s_row+=("$(field start_ms "$l")"); s_rss+=("$(field rss_kb "$l")")
done
# The same two with Qt Quick's software renderer: without the GL driver's first-frame work (on a
# machine without a GPU, Mesa's llvmpipe compiles every shader the first frame uses).
w_start=(); w_rss=(); ws_row=(); ws_rss=()
for i in $(seq "$runs"); do
  l=$(QT_QUICK_BACKEND=software measure "$trivial");              w_start+=("$(field start_ms "$l")"); w_rss+=("$(field rss_kb "$l")")
  l=$(QT_QUICK_BACKEND=software measure "$bench" start --saved);  ws_row+=("$(field start_ms "$l")"); ws_rss+=("$(field rss_kb "$l")")
done
W=$(median <<<"${w_start[*]}"); WR=$(median <<<"${w_rss[*]}"); WS=$(median <<<"${ws_row[*]}"); WM=$(median <<<"${ws_rss[*]}")
T=$(median <<<"${t_start[*]}"); TR=$(median <<<"${t_rss[*]}")
GF=$(median <<<"${g_first[*]}"); GR=$(median <<<"${g_row[*]}"); GM=$(median <<<"${g_rss[*]}")
SR=$(median <<<"${s_row[*]}"); SM=$(median <<<"${s_rss[*]}")

opens=(); first_opens=()
for i in $(seq "$runs"); do
  l=$(measure "$bench" open5000); opens+=("$(field open_ms "$l")"); first_opens+=("$(field first_open_ms "$l")")
  newest=$(field newest_in_view "$l"); bubbles=$(field bubbles "$l")
done
O=$(median <<<"${opens[*]}"); OF=$(median <<<"${first_opens[*]}")

idle=$(measure "$bench" idle --seconds "$idle_seconds")
frames=$(measure "$bench" frames --seconds "$frames_seconds")

I=$(field cpu_pct "$idle")
FC=$(field cost_p99_ms "$frames"); FU=$(field under16_pct "$frames")

row() { printf '%-58s %-26s %-22s %s\n' "$@"; }
echo
row "measure" "figure" "goal" "verdict"
row "trivial Quick Controls window: start / RSS" "${T} ms / $((TR / 1024)) MB" "(the floor)" ""
row "game, fresh: first frame of the list (empty)" "${GF} ms = $(ratio "$GF" "$T")x" "<= 2x trivial" "$(at_most "$(ratio "$GF" "$T")" 2)"
row "game, fresh: first frame with a row (story's 1st message)" "${GR} ms = $(ratio "$GR" "$T")x" "(story-timed, info)" ""
row "game, saved game: first frame of the list with rows" "${SR} ms = $(ratio "$SR" "$T")x" "<= 2x trivial" "$(at_most "$(ratio "$SR" "$T")" 2)"
row "game, fresh: RSS at that frame" "$((GM / 1024)) MB = $(ratio "$GM" "$TR")x" "<= 1.3x trivial" "$(at_most "$(ratio "$GM" "$TR")" 1.3)"
row "game, saved game: RSS at that frame" "$((SM / 1024)) MB = $(ratio "$SM" "$TR")x" "<= 1.3x trivial" "$(at_most "$(ratio "$SM" "$TR")" 1.3)"
row "software scene graph: trivial start / RSS" "${W} ms / $((WR / 1024)) MB" "(the floor)" ""
row "software scene graph: saved game, first frame of the list" "${WS} ms = $(ratio "$WS" "$W")x" "<= 2x trivial" "$(at_most "$(ratio "$WS" "$W")" 2)"
row "software scene graph: saved game, RSS at that frame" "$((WM / 1024)) MB = $(ratio "$WM" "$WR")x" "<= 1.3x trivial" "$(at_most "$(ratio "$WM" "$WR")" 1.3)"
row "idle CPU over ${idle_seconds}s at the first choice" "${I} % of a core" "< 0.5 %" "$(verdict "$I" 0.5)"
row "  wake-ups / frames / CPU by thread" "$(field wakeups_per_s "$idle")/s, $(field frames "$idle") frames" "" "$(field threads "$idle")"
row "open 5 000-message conversation (median)" "${O} ms" "< 50 ms" "$(verdict "$O" 50)"
row "  first open (QML compiled, caches cold)" "${OF} ms" "" "$bubbles bubbles, newest in view $newest"
row "frames while messages arrive: p99 frame time" "${FC} ms" "< 16 ms" "$(verdict "$FC" 16)"
row "  frames under 16 ms" "${FU} %" ">= 99 %" "$(at_least "$FU" 99)"
row "  frames / p50 / max frame time" "$(field frames "$frames") / $(field cost_p50_ms "$frames") / $(field cost_max_ms "$frames") ms" "" "$(field bubbles_arrived "$frames") bubbles arrived"
row "  GUI thread busy (heartbeat late) p99 / max" "$(field gui_busy_p99_ms "$frames") / $(field gui_busy_max_ms "$frames") ms" "" ""
echo
echo "raw lines and messages: $log"
