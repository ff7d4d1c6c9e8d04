#!/usr/bin/env bash
# Runs the fuzz targets built in $1 (make fuzz): each for FUZZ_SECONDS, FUZZ_JOBS at a time,
# over a working corpus in the build folder seeded by tests/fuzz/corpus/<target>. Findings land
# in <build>/crashes/<target>/; keep every one that crashed in the target's corpus with its mend.
# Prints one line per target: executions and findings. Exits non-zero when anything was found.
set -uo pipefail
build=$1
seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
targets=${FUZZ_TARGETS:-}
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "$targets" ]; then
  targets=$(find "$build" -type f -executable -name 'fuzz_*' -printf '%f\n' | sed 's/^fuzz_//' | sort)
fi
[ -n "$targets" ] || { echo "run-fuzz: no fuzz targets in $build" >&2; exit 2; }

run_one() {
  local t=$1 exe
  exe=$(find "$build" -type f -executable -name "fuzz_$t" | head -n 1)
  [ -n "$exe" ] || { echo "$t: not built" >"$build/logs/$t.log"; return; }
  mkdir -p "$build/corpus/$t" "$build/crashes/$t"
  # -timeout: an input that takes this long counts as a finding (a hang).
  "$exe" -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$build/crashes/$t/" ${FUZZ_FLAGS:-} \
    "$build/corpus/$t" "$top/tests/fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1
  echo "exit $?" >>"$build/logs/$t.log"
}
export -f run_one
export build seconds top
mkdir -p "$build/logs"
echo "run-fuzz: $(echo $targets | wc -w) targets, ${seconds} s each, $jobs at a time"
printf '%s\n' $targets | xargs -P "$jobs" -I{} bash -c 'run_one {}'

found=0
printf '%-28s %14s %9s\n' target executions findings
for t in $targets; do
  log="$build/logs/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | grep -o '[0-9]*$' | tail -n 1)
  n=$(find "$build/crashes/$t" -type f 2>/dev/null | wc -l)
  grep -q '^exit 0$' "$log" 2>/dev/null || [ "$n" -gt 0 ] || n="run failed (see $log)"
  printf '%-28s %14s %9s\n' "$t" "${execs:-?}" "$n"
  [ "$n" = 0 ] || found=1
done
exit $found
