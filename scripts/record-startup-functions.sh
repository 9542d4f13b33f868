#!/usr/bin/env bash
# Writes studio/main/startup_functions.txt: the studio module's functions that run while the studio starts and
# shows a 10 MB assembly file, in the order they first run. The optimised module is linked with them first in
# its code (studio/CMakeLists.txt), so the code a start touches fills a few hundred kilobytes of pages rather than
# being strewn over most of the module's eight megabytes. Run it after changes that move much of the start-up
# path, over an optimised build: scripts/record-startup-functions.sh [build folder, default build/bench].
# It needs valgrind (callgrind lists every function that ran), Xvfb and dbus-daemon; a name that is no longer in
# the module is passed over by the linker, and code missing from the list is only placed after the rest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/bench}" && pwd)
program="$build/studio/tamlore-corvana"
out="$root/studio/main/startup_functions.txt"
for tool in valgrind callgrind_control Xvfb dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "$tool is needed to record the start-up functions." >&2; exit 1; }
done
[[ -x $program ]] || { echo "Build the optimised program first: $program is missing." >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A fresh home as a new user has it, the update check off, and a project whose entry file is 10 MB of 6502 source.
home="$work/home"
mkdir -p "$home/.config/tamlore-corvana" "$home/project"
echo '{"check_for_updates": false}' >"$home/.config/tamlore-corvana/config.json"
cat >"$home/project/tamlore-project.json" <<'EOF'
{
  "version": 1,
  "name": "project",
  "default_target": "c64-acme",
  "targets": [
    {
      "name": "c64-acme",
      "machine": "c64",
      "language": "6502-acme-assembly",
      "dialect": "acme",
      "toolchain": "acme",
      "run_target": "vice-x64sc",
      "entry": "main.asm",
      "source_roots": [],
      "settings": {}
    }
  ]
}
EOF
awk 'BEGIN { for (i = 0; size < 10000000; ++i) { line = sprintf("label_%06d  lda #$%02x      ; load the value for step %d", i, i % 256, i); print line; size += length(line) + 1 } }' \
  >"$home/project/main.asm"

exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
dbus-daemon --session --nofork --print-address=1 >"$work/bus" &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/bus ]] && break; sleep 0.1; done

cd "$home"
env -i PATH=/usr/bin:/bin HOME="$home" LC_ALL=C DISPLAY=":$(cat "$work/display")" \
  DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bus")" TAMLORE_REPORT_FRAMES=1 \
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$program" "$home/project" \
  2>"$work/errors" &
studio=$!
pids+=("$studio")
# The text is on the screen a few frames after the window's first; the frames stop once the studio is idle.
for _ in $(seq 600); do
  frames=$(grep -c '^frame ' "$work/errors" 2>/dev/null || true)
  ((${frames:-0} >= 4)) && break
  sleep 0.5
done
sleep 10
callgrind_control --dump "$studio" >/dev/null
kill "$studio"
wait "$studio" 2>/dev/null || true

python3 - "$work" "$out" <<'EOF'
import pathlib, re, sys
work, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
names, objects, current, seen = {}, {}, None, []
for profile in sorted(work.glob("profile*")):
    for line in profile.read_text(errors="replace").splitlines():
        match = re.match(r"^(c?ob|c?fn)=\((\d+)\)(?: (.*))?$", line)
        if not match:
            continue
        kind, number, name = match.groups()
        table = objects if kind.endswith("ob") else names
        if name:
            table[number] = name
        if kind == "ob":
            current = objects.get(number, "")
        elif kind == "fn" and current.endswith("/tamlore-corvana-studio.so"):
            function = re.sub(r"'\d+$", "", names[number])
            if not function.startswith("0x") and function not in seen:
                seen.append(function)
if len(seen) < 100:
    sys.exit(f"Only {len(seen)} functions were recorded: the studio did not start under valgrind.")
out.write_text("".join(f"{name}\n" for name in seen))
print(f"{len(seen)} functions written to {out}")
EOF
