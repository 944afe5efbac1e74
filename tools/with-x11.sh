#!/usr/bin/env bash
# Runs one command on a private X server with a real window manager:
# Xvfb on a display number it finds free, openbox on it, then the command
# with DISPLAY and QT_QPA_PLATFORM=xcb. Both servers are stopped by their
# process ids when the command ends; its exit status is this script's.
#   bash tools/with-x11.sh ctest --test-dir build/default -L x11
set -uo pipefail
(($#)) || { echo "usage: with-x11.sh COMMAND [ARGS...]" >&2; exit 2; }
for tool in Xvfb openbox xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "with-x11: $tool is missing (tools/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d /tmp/quillmar-x11-XXXXXX)
xvfb_pid= wm_pid=
stop() {
  for pid in $wm_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap stop EXIT

# The server writes the number it took once it listens. Each start is
# waited for while its process lives, up to a minute: on a machine busy with
# other tests either can take many seconds.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1200); do
  [[ -s $work/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.05
done
number=$(tr -dc 0-9 <"$work/display")
if [[ -z $number ]]; then
  echo "with-x11: Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=:$number

# openbox with its defaults and no session manager; it is ready once it
# has put its check window on the root.
mkdir -p "$work/config"
XDG_CONFIG_HOME=$work/config openbox --sm-disable 2>"$work/openbox.log" &
wm_pid=$!
ready=
for _ in $(seq 1200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then ready=1; break; fi
  kill -0 "$wm_pid" 2>/dev/null || break
  sleep 0.05
done
if [[ -z $ready ]]; then
  echo "with-x11: openbox did not start:" >&2; cat "$work/openbox.log" >&2
  exit 1
fi

QT_QPA_PLATFORM=xcb "$@"
