#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb picks a free display itself (-displayfd), so
# several of these can start at once without racing for a display number.
# usage: with_xvfb.sh <command> [arguments...]
set -euo pipefail
display_file=$(mktemp "${TMPDIR:-/tmp}/zorvane-xvfb.XXXXXX")
# -noreset: by default the server resets when its last client leaves, and a suite that closes its
# display and opens the next one can connect during the reset and be refused ("x11 not available").
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$display_file" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -f "$display_file"' EXIT
for _ in $(seq 1 1200); do
  [ -s "$display_file" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "with_xvfb: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.05
done
if [ ! -s "$display_file" ]; then
  echo "with_xvfb: Xvfb gave no display in 60 s" >&2
  exit 1
fi
DISPLAY=":$(head -n 1 "$display_file")" "$@"
