#!/usr/bin/env bash
# Formats every C++ source the repository tracks with the house .clang-format.
# With --check it changes nothing and fails, naming each file, when a source is not formatted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
if [[ "${1:-}" == "--check" ]]; then
  # xargs reports a failed batch with a non-zero status after running every batch.
  printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 20 bash -c '
    failed=0
    for file in "$@"; do
      if ! clang-format --style=file "$file" | cmp -s "$file" -; then
        echo "Not formatted: $file (run scripts/format.sh)" >&2
        failed=1
      fi
    done
    exit $failed' check || exit 1
  exit 0
fi
printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format --style=file -i
