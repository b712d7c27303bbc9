#!/usr/bin/env bash
# Measures the statistics server against its goals and prints one table, the medians of --runs runs
# of bench/server/parlevo-server-bench (each run measures everything, the rows back to back):
#   uploads per second and p50/p99 latency with 64 clients on loopback, for the server's HTTP front
#   answering OK (the no-op floor), the same front committing each raw query to one SQLite WAL table
#   with synchronous=FULL in groups (the durable floor), and the server on SQLite and on PostgreSQL,
#   each as a share of the durable floor, with the resident memory before and after;
#   achievments.txt with 100 000 sessions stored: straight from the service, right after an upload,
#   over HTTP, and over HTTP while uploads flood in.
# Builds the program first when it is missing or out of date (Release, in BUILD). Raw lines and the
# program's messages go to BUILD/server-bench.log. Exits 1 when a run found a wrong answer.
#
#   bench/server-bench.sh [--build DIR] [--runs N] [--quick] [program options: --seconds S --clients N ...]
#
# --quick: one run, 2 s per row, 20 000 sessions stored (a look, not a measurement).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
runs=3
pass=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --build) mkdir -p "$2"; build=$(cd "$2" && pwd); shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quick) runs=1; pass+=(--seconds 2 --fill 20000); shift ;;
    -h|--help) sed -n '2,15p' "$0"; "$build/bench/server/parlevo-server-bench" --help 2>/dev/null || true; exit 0 ;;
    *) pass+=("$1"); shift ;;
  esac
done

if [[ ! -f "$build/build.ninja" && ! -f "$build/Makefile" ]]; then
  echo "server-bench: configuring $build (Release)" >&2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPARLEVO_APP=OFF >&2
fi
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
[[ "$build_type" == Release ]] || echo "server-bench: note: $build is a $build_type build, not Release" >&2
cmake --build "$build" --target parlevo-server-bench -j 4 >&2
bench="$build/bench/server/parlevo-server-bench"

log="$build/server-bench.log"
: >"$log"

echo "server-bench: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); $runs runs of $bench ${pass[*]:-}" >&2
status=0
lines=()
for i in $(seq "$runs"); do
  echo "server-bench: run $i of $runs" >&2
  out=$("$bench" "${pass[@]}" 2>>"$log") || { status=1; echo "server-bench: run $i found wrong answers (see $log)" >&2; }
  echo "$out" >>"$log"
  while IFS= read -r l; do lines+=("$l"); done < <(grep '^row=' <<<"$out" || true)
  grep '^store ' <<<"$out" | sort -u >&2 || true
done

# The value of a key in a row line; the median of one key over the runs of one row.
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p" | head -1; }
median_of() {
  local row=$1 key=$2 l values=()
  for l in "${lines[@]}"; do
    [[ "$l" == "row=$row "* ]] && values+=("$(field "$key" "$l")")
  done
  printf '%s\n' "${values[@]}" | grep -v '^$' | grep -v nan | sort -g |
    awk '{v[NR]=$1} END {if (NR) print v[int((NR+1)/2)]; else print "nan"}'
}
total_of() {
  local row=$1 key=$2 l sum=0 v
  for l in "${lines[@]}"; do
    [[ "$l" == "row=$row "* ]] && { v=$(field "$key" "$l"); sum=$((sum + ${v:-0})); }
  done
  echo "$sum"
}
has_row() { local l; for l in "${lines[@]}"; do [[ "$l" == "row=$1 "* ]] && return 0; done; return 1; }
skip_reason() { local l; for l in "${lines[@]}"; do [[ "$l" == "row=$1 skipped="* ]] && { sed 's/^[^=]*=[^=]*=//; s/^"//; s/"$//' <<<"$l"; return; }; done; }
at_least() { awk -v v="$1" -v g="$2" 'BEGIN {print (v != "nan" && v + 0 >= g + 0) ? "met" : "MISSED"}'; }
below() { awk -v v="$1" -v g="$2" 'BEGIN {print (v != "nan" && v + 0 < g + 0) ? "met" : "MISSED"}'; }

row() { printf '%-44s %11s %9s %9s %10s %9s  %s\n' "$@"; }
echo
echo "medians of $runs runs; the machine may be shared with other work (load above)"
row "uploads, statistic.php" "uploads/s" "p50 ms" "p99 ms" "of durable" "non-200" "goal: >= 70 % of the durable floor"
for r in floor durable sqlite postgres; do
  case $r in floor) label="no-op floor: the front answers OK" ;; durable) label="durable floor: raw query, WAL, FULL, groups" ;;
    sqlite) label="SQLite" ;; postgres) label="PostgreSQL" ;; esac
  if has_row "$r" && [[ -z "$(skip_reason "$r")" ]]; then
    share=$(median_of "$r" durable_pct)
    bad=$(( $(total_of "$r" non200) + $(total_of "$r" no_answer) ))
    verdict=""
    [[ $r == sqlite || $r == postgres ]] && verdict="$(at_least "$share" 70); rss $(median_of "$r" rss_before_kib)→$(median_of "$r" rss_after_kib) KiB"
    row "$label" "$(median_of "$r" uploads_per_s)" "$(median_of "$r" p50_ms)" "$(median_of "$r" p99_ms)" "$share %" "$bad" "$verdict"
  elif has_row "$r"; then
    printf '%-44s skipped: %s\n' "$label" "$(skip_reason "$r")"
  fi
done

echo
row "achievments.txt, stored sessions" "first ms" "p50 ms" "p99 ms" "max ms" "bad" "goal: p99 < 5 ms"
for s in sqlite postgres; do
  case $s in sqlite) label="SQLite" ;; postgres) label="PostgreSQL" ;; esac
  for kind in service after-upload http during-flood; do
    r="$s-achievements-$kind"
    has_row "$r" || continue
    case $kind in service) how="Service::handle" ;; after-upload) how="Service::handle after an upload" ;; http) how="over HTTP, kept alive" ;; during-flood) how="over HTTP while uploads flood in" ;; esac
    p99=$(median_of "$r" p99_ms)
    row "$label: $how" "$(median_of "$r" first_ms)" "$(median_of "$r" p50_ms)" "$p99" "$(median_of "$r" max_ms)" "$(total_of "$r" bad)" "$(below "$p99" 5)"
  done
  if has_row "$s-fill"; then
    row "  $label: storing the sessions ($(median_of "$s-fill" sessions))" "" "" "" "" "" "$(median_of "$s-fill" seconds) s, $(median_of "$s-fill" uploads_per_s) uploads/s"
  fi
done
echo
echo "raw lines and messages: $log"
[[ $status == 0 ]] || echo "server-bench: FAILED: a run found wrong answers (see $log)" >&2
exit "$status"
