#!/usr/bin/env bash
# Formats every C++ source the repository tracks with the house .clang-format.
# With --check it changes nothing and fails, naming each file, when a source is not formatted.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t sources < <(git ls-files '*.cpp' '*.hpp' '*.h' '*.cc')
if [[ "${1:-}" == "--check" ]]; then
  # One clang-format process checks a hundred files (--dry-run reports each change it would make): a process
  # and a comparison per file cost the check five times its formatting work.
  if report=$(printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 100 clang-format --style=file --dry-run -Werror 2>&1); then
    exit 0
  fi
  unformatted=$(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' <<<"$report" | sort -u)
  if [[ -z $unformatted ]]; then
    echo "$report" >&2
    exit 1
  fi
  while IFS= read -r file; do
    echo "Not formatted: $file (run scripts/format.sh)" >&2
  done <<<"$unformatted"
  exit 1
fi
printf '%s\0' "${sources[@]}" | xargs -0 -P "$(nproc)" -n 20 clang-format --style=file -i
