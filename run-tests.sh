#!/usr/bin/env bash
# Sets up, builds every library and test with AddressSanitizer and UBSan, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
# Each phase's wall time is printed when it ends, and all of them at the end, so that a slow run shows where its
# time went.
phase_started=$SECONDS
phase_times=()
phase_done() {
  local took=$((SECONDS - phase_started))
  phase_times+=("$1 $((took / 60)) min $((took % 60)) s")
  echo "$1 took $((took / 60)) min $((took % 60)) s."
  phase_started=$SECONDS
}
report_phases() {
  ((${#phase_times[@]})) || return 0
  local joined
  printf -v joined '%s, ' "${phase_times[@]}"
  echo "Phases: ${joined%, }."
}
trap report_phases EXIT
"$root/scripts/setup.sh"
phase_done "Set-up"
"$root/scripts/format.sh" --check
phase_done "Format check"
build="$root/build/test"
# Jobs: no more than the CPUs (a quota can leave fewer than nproc sees), and no more than memory allows (below).
available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo)
jobs=$(nproc)
quota_jobs=""
if [[ -r /sys/fs/cgroup/cpu.max ]]; then
  quota_jobs=$(awk '$1 != "max" { print int(($1 + $2 - 1) / $2) }' /sys/fs/cgroup/cpu.max)
elif [[ -r /sys/fs/cgroup/cpu/cpu.cfs_quota_us ]]; then
  quota_jobs=$(awk -v period="$(cat /sys/fs/cgroup/cpu/cpu.cfs_period_us)" '$1 > 0 { print int(($1 + period - 1) / period) }' /sys/fs/cgroup/cpu/cpu.cfs_quota_us)
fi
if [[ -n $quota_jobs ]] && (( quota_jobs >= 1 && quota_jobs < jobs )); then jobs=$quota_jobs; fi
# A running test (sanitised, some with a display server and peers beside it) needs far less than a compile.
# Tests run two to a processor: the window tests mostly wait for the program, X server and peers they start,
# the short ones for their sanitised binary to load. On two cores, the rest of the machine busy with other
# builds (load 12 to 34), the whole suite took 599 s and 685 s with two jobs and 436 s and 655 s with four (the
# last beside a full build on the same cores), and no test failed for the doubled jobs.
test_jobs=$(( available_kb / 1500000 > 0 ? available_kb / 1500000 : 1 ))
(( test_jobs <= 2 * jobs )) || test_jobs=$(( 2 * jobs ))
# Measured with libraries and test programs at sixty-four sources a unit and the compiler keeping its garbage to
# 4 GB (cmake/Tamlore.cmake, CMakeLists.txt), the heaviest sanitised unit (one of the studio's test programs) peaks
# at 6.1 GB while it compiles, so 6.5 GB a job holds even when the heaviest compile together. A 2-core machine
# with 13 GB free builds with both cores.
build_jobs=$(( available_kb / 6500000 > 0 ? available_kb / 6500000 : 1 ))
(( build_jobs <= jobs )) || build_jobs=$jobs
echo "Building with $build_jobs jobs, testing with $test_jobs."
cmake -S "$root" --preset test >/dev/null
phase_done "Configuration"
cmake --build "$build" -j "$build_jobs"
phase_done "Build"
cd "$build"
if ! ctest --output-on-failure --no-tests=error -j "$test_jobs" "$@"; then
  phase_done "Tests"
  echo "Running the failed tests again with symbolised sanitizer reports."
  ASAN_OPTIONS=symbolize=1 UBSAN_OPTIONS=symbolize=1 ctest --rerun-failed --output-on-failure -j "$test_jobs" || true
  exit 1
fi
phase_done "Tests"
