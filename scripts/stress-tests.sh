#!/usr/bin/env bash
# Runs the test suite many times under load, to find the tests that fail only on a busy machine: in the
# sanitizer build and in an optimised one, each run at several test jobs a core, beside busy loops that keep
# every core occupied. Lists each failure with its test and run.
#
#   scripts/stress-tests.sh [--build test|dev|optimised|all] [--runs N] [--jobs-per-core K]
#                           [--busy-loops M] [--no-build] [--targets "a b"] [-R regex] [-E regex]
#
# --build        which build: test (sanitizers, as CI builds), dev (sanitizers, a source a unit), optimised
#                (RelWithDebInfo with tests, in build/optimised) or all (test and optimised). Default: all.
# --runs         whole-suite runs in a row for each build (default 10).
# --jobs-per-core test jobs for each core, a decimal (default 2.5).
# --busy-loops   busy loops beside the tests (default: one a core).
# --no-build     run what is built; otherwise the build is brought up to date first (with --targets, only those).
# -R, -E         passed to ctest: only the tests matching / not matching the regex.
# The summary at the end gives each build's runs, failures and the time each run took; the failed tests'
# output is in build/<build>/stress/run-<n>.log. The cores are those the script may run on (nproc), so under
# `taskset -c 8-11` the runs, the busy loops and the build all stay on those four.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

builds=all
runs=10
jobs_per_core=2.5
busy=""
do_build=1
targets=""
ctest_filter=()
while (($#)); do
  case $1 in
    --build) builds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --jobs-per-core) jobs_per_core=$2; shift 2 ;;
    --busy-loops) busy=$2; shift 2 ;;
    --no-build) do_build=0; shift ;;
    --targets) targets=$2; shift 2 ;;
    -R | -E) ctest_filter+=("$1" "$2"); shift 2 ;;
    -h | --help) sed -n '2,18p' "$0"; exit 0 ;;
    *) echo "stress-tests: unknown option $1" >&2; exit 2 ;;
  esac
done
case $builds in
  all) builds="test optimised" ;;
  test | dev | optimised) ;;
  *) echo "stress-tests: --build is test, dev, optimised or all" >&2; exit 2 ;;
esac

cores=$(nproc)
jobs=$(awk -v c="$cores" -v k="$jobs_per_core" 'BEGIN { j = int(c * k + 0.5); print (j < 1 ? 1 : j) }')
[[ -n $busy ]] || busy=$cores

configure() {
  case $1 in
    test | dev) cmake -S "$root" --preset "$1" >/dev/null ;;
    optimised)
      cmake -S "$root" -B "$root/build/optimised" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMLORE_TESTS=ON \
        -DTAMLORE_SANITIZE=OFF >/dev/null ;;
  esac
}

build_jobs=$(( $(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo) / 4400000 ))
(( build_jobs >= 1 )) || build_jobs=1
(( build_jobs <= cores )) || build_jobs=$cores

busy_pids=()
stop_busy() {
  local pid
  for pid in "${busy_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${busy_pids[@]}"; do wait "$pid" 2>/dev/null; done
  busy_pids=()
}
trap stop_busy EXIT
start_busy() {
  local i
  for ((i = 0; i < busy; i++)); do
    ( while :; do :; done ) &
    busy_pids+=($!)
  done
}

summary=()
failures=()
for build in $builds; do
  dir="$root/build/$build"
  if ((do_build)); then
    configure "$build" || { echo "stress-tests: configuring $build failed" >&2; exit 1; }
    target_args=()
    for t in $targets; do target_args+=(--target "$t"); done
    cmake --build "$dir" -j "$build_jobs" "${target_args[@]}" || { echo "stress-tests: building $build failed" >&2; exit 1; }
  fi
  mkdir -p "$dir/stress"
  echo "== $build: $runs runs at $jobs jobs on $cores cores beside $busy busy loops"
  start_busy
  failed_runs=0
  times=()
  for ((run = 1; run <= runs; run++)); do
    log="$dir/stress/run-$run.log"
    started=$SECONDS
    ctest --test-dir "$dir" --no-tests=error --output-on-failure -j "$jobs" "${ctest_filter[@]}" >"$log" 2>&1
    took=$((SECONDS - started))
    times+=("${took}s")
    # ctest lists the failed tests after "The following tests FAILED:" as "  <n> - <name> (<reason>)".
    mapfile -t failed < <(sed -n '/The following tests FAILED:/,$ s/^[[:space:]]*[0-9]* - \(.*\)$/\1/p' "$log")
    passed=$(sed -n 's/^\([0-9]*\)% tests passed.*out of \([0-9]*\)$/\2 tests/p' "$log")
    if ((${#failed[@]})); then
      ((failed_runs++))
      for f in "${failed[@]}"; do
        failures+=("$build run $run: $f")
        echo "   FAILED $build run $run: $f"
      done
    elif ! grep -q '100% tests passed' "$log"; then
      ((failed_runs++))
      failures+=("$build run $run: ctest did not finish (see $log)")
      echo "   FAILED $build run $run: ctest did not finish (see $log)"
    fi
    echo "   run $run: ${passed:-?}, ${#failed[@]} failed, ${took}s"
  done
  stop_busy
  summary+=("$build: $runs runs of ${passed:-?}, $failed_runs with a failure; times ${times[*]}")
done

echo
echo "Stress summary ($jobs test jobs on $cores cores, $busy busy loops):"
printf '  %s\n' "${summary[@]}"
if ((${#failures[@]})); then
  echo "Failures:"
  printf '  %s\n' "${failures[@]}"
  exit 1
fi
echo "No failures."
