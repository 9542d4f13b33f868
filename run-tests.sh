#!/usr/bin/env bash
# Sets up, builds every library and test with AddressSanitizer and UBSan, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
build="$root/build/test"
# A sanitised unit of the studio takes up to 3 GB to compile: no more jobs than memory allows.
memory_jobs=$(awk '/^MemAvailable:/ { print int($2 / 3000000) }' /proc/meminfo)
jobs=$(nproc)
if (( memory_jobs >= 1 && memory_jobs < jobs )); then jobs=$memory_jobs; fi
cmake -S "$root" --preset test >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs" "$@"
