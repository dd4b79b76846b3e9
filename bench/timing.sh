#!/usr/bin/env bash
# Times the real routine (the trace, without the stand-in logarithm) workload by
# workload, beside its irreducible parts: a bare loop of the same logarithms and
# the fills, boxes and discs at the speeds the drawing benchmarks measure; then
# each fill beside the memset of the pixels it paints.
#   bench/timing.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/release-bench}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target benchmark_trace bare_logarithm bench_drawing >/dev/null

echo "== routine, by workload"
timing=$("$build/tests/benchmark_trace" --timing 2>&1 >/dev/null)
echo "$timing"
span=$(awk '/^timed span/ {print $3}' <<<"$timing")

echo "== irreducible parts"
bare=$("$build/bench/bare_logarithm" 2>/dev/null)
csv=$("$build/bench/bench_drawing" --benchmark_format=csv 2>/dev/null)
# Seconds per call by benchmark name (the csv gives CPU ns).
per_call='{ gsub(/"/, "", $1); t[$1] = $4 / 1e9 }'
drawing=$(awk -F, "$per_call"'
    END {
      # 9332 full-page repaints; 95 full-page pattern fills; 100000 boxes,
      # counted at the 300 x 200 box; 20000 discs, the radius-99 disc scaled
      # by the mean of r^2 over radii 0 to 99 (3283.5 / 9801).
      printf "%.3f", 9332 * t["BM_FloodFillFullPage"] + 95 * t["BM_PatternFillFullPage"] \
        + 100000 * t["BM_FillBox300x200"] + 20000 * t["BM_CircleAndDiscFill"] * 3283.5 / 9801
    }' <<<"$csv")
echo "bare logarithms (3.75e9)   ${bare} s"
echo "fills, boxes and discs     ${drawing} s"
awk -v s="$span" -v b="$bare" -v d="$drawing" \
  'BEGIN { printf "timed span / irreducible   %.3f  (%.3f / %.3f)\n", s / (b + d), s, b + d }'

echo "== fills beside their floor, memset of the same pixels (us per call)"
awk -F, "$per_call"'
  function row(label, fill, floor) {
    printf "%-28s %9.2f  floor %7.2f  x %.1f\n", label, t[fill] * 1e6, t[floor] * 1e6, t[fill] / t[floor]
  }
  END {
    row("flood, whole page", "BM_FloodFillFullPage", "BM_FloorFullPage")
    row("flood, whole page, border", "BM_FloodFillFullPageWithBorder", "BM_FloorFullPage")
    row("circle and disc, radius 99", "BM_CircleAndDiscFill", "BM_FloorDisc")
    printf "%-28s %9.3f\n", "flood that paints nothing", t["BM_FloodFillPaintsNothing"] * 1e6
  }' <<<"$csv"
