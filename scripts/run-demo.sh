#!/usr/bin/env bash
# Starts the menu inside the bundled demo collection, so that every letter starts something.
# With no reachable X display it starts a private Xvnc for the menu, and stops it when the
# menu ends or this script is interrupted. QUILLORE_BUILD_DIR names another build tree.
set -euo pipefail
build="${QUILLORE_BUILD_DIR:-$(dirname "$0")/../build}"
cd "$build/demo"

if [ -n "${DISPLAY:-}" ] && { ! command -v xdpyinfo >/dev/null || xdpyinfo >/dev/null 2>&1; }; then
  exec ../bin/quillore "$@"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/quillore-display.XXXXXX")"
server=""
menu=""

# Ends a process and waits for it, killing it if it is still there after three seconds.
stop() {
  kill -TERM "$1" 2>/dev/null || return 0
  for _ in $(seq 30); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  [ -z "$menu" ] || stop "$menu"
  [ -z "$server" ] || stop "$server"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# In a session of its own, so that Ctrl-C reaches the menu, which then ends first. Its two
# files exist before it starts, so that they can be read while it opens them.
: >"$work/display"
: >"$work/Xvnc.log"
setsid Xvnc -displayfd 3 -geometry 1024x768 -depth 24 -dpi 96 -localhost -nolisten tcp \
  -SecurityTypes None 3>"$work/display" 2>"$work/Xvnc.log" &
server=$!

# The server writes its display number once it accepts clients, and logs its VNC port.
number="" port=""
for _ in $(seq 100); do
  kill -0 "$server" 2>/dev/null || break
  number="$(head -n 1 "$work/display")"
  port="$(sed -n 's/.*Listening for VNC connections.* port \([0-9]*\).*/\1/p' "$work/Xvnc.log")"
  [ -n "$number" ] && [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$number" ] || [ -z "$port" ]; then
  echo "run-demo.sh: the private Xvnc did not start:" >&2
  cat "$work/Xvnc.log" >&2
  exit 1
fi

echo "Quillore runs on the private display :$number; view it with a VNC viewer at localhost:$port"
DISPLAY=":$number" ../bin/quillore "$@" &
menu=$!
status=0
wait "$menu" || status=$?
menu=""
exit "$status"
