#!/usr/bin/env bash
# Runs every test of one build folder headless, with a private home.
# Tests that load pages in the web engine run inside a network namespace that
# has only the loopback interface, so no page can reach past this machine.
# Tests labelled "dbus" run each on a private session bus; tests labelled "audio"
# play into a private sound server with a null sink, started here and
# stopped by its process id; tests labelled "x11" run on a private X server
# with a window manager (tools/with-x11.sh), in the loopback-only namespace.
set -uo pipefail
build=${1:-build/default}
only=${2:-all}   # "unit" skips the web-engine tests
jobs=${JOBS:-$(nproc)}
# Page tests spend much of their time waiting on the page's own timers (its
# quiet periods, animations, watchdogs), not on the cores: with four cores or
# more, two more run at once than there are cores. On fewer, their renderers
# alone keep the cores busy, and more of them at once only slows each.
web_jobs=${WEB_JOBS:-$(( jobs >= 4 ? jobs + 2 : jobs ))}

export QT_QPA_PLATFORM=offscreen
# The sanitizer options as given: the web-engine tests below loosen one check
# for themselves alone.
given_asan_options=${ASAN_OPTIONS-}
scratch=$(mktemp -d /tmp/quillmar-tests-XXXXXX)
sound_pid=
dbus_pid=
cleanup() {
  [[ -n $dbus_pid ]] && kill "$dbus_pid" 2>/dev/null
  if [[ -n $sound_pid ]]; then
    kill "$sound_pid" 2>/dev/null
    wait "$sound_pid" 2>/dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_DATA_HOME=$scratch/.local/share \
       XDG_CACHE_HOME=$scratch/.cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

has_label() {
  [[ -n $(ctest --test-dir "$build" -N -L "$1" | grep -E '^ *Test +#') ]]
}

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE 'webengine|dbus|audio|browser|x11' || status=1

if has_label audio; then
  # A private sound server: its socket lives in the private runtime folder,
  # so the tests find it and no real device is touched.
  cat > "$scratch/null.pa" <<'PA'
load-module module-native-protocol-unix auth-anonymous=1
load-module module-null-sink sink_name=quillmar_null
set-default-sink quillmar_null
PA
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr --log-level=error \
    -F "$scratch/null.pa" 2>"$scratch/pulseaudio.log" &
  sound_pid=$!
  for _ in $(seq 100); do
    [[ -S $XDG_RUNTIME_DIR/pulse/native ]] && break
    kill -0 "$sound_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -S $XDG_RUNTIME_DIR/pulse/native ]]; then
    PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native \
      ctest --test-dir "$build" --output-on-failure -j 1 -L audio || status=1
  else
    echo "run-tests: the private sound server did not start:"; cat "$scratch/pulseaudio.log"
    status=1
  fi
  kill "$sound_pid" 2>/dev/null
  wait "$sound_pid" 2>/dev/null
  sound_pid=
fi

if [[ $only != unit ]] && has_label webengine; then
  # Under AddressSanitizer the web engine's own library frees with a size its
  # allocation did not have (no frame of ours): that one check is off for
  # these tests alone. Without the sanitizer the setting is never read.
  export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0
  # More of them than cores share each core, so what they wait for without
  # checking it (a page's first load, a window's first paint) gets that much
  # more time (platform/testing/ci.h).
  factor=${QUILLMAR_TEST_TIME_FACTOR:-1}
  web_factor=$(awk -v f="$factor" -v w="$web_jobs" -v j="$jobs" 'BEGIN { print (w > j ? f * w / j : f) }')
  if unshare -n true 2>/dev/null; then
    QUILLMAR_TEST_TIME_FACTOR=$web_factor \
      unshare -n bash -c 'ip link set lo up 2>/dev/null || true; exec ctest --test-dir "$0" --output-on-failure -j "$1" -L webengine' "$build" "$web_jobs" || status=1
  else
    echo "run-tests: no network namespace here; web-engine tests run with name resolution stopped only"
    QUILLMAR_TEST_TIME_FACTOR=$web_factor ctest --test-dir "$build" --output-on-failure -j "$web_jobs" -L webengine || status=1
  fi
fi

# The session-bus tests, each on a bus of its own (see cmake/Quillmar.cmake),
# mostly wait out the launch's time limits, so four run at once on a machine
# of four cores or more, and two on a smaller one, where the launches they
# time start slowly enough already; they run beside the X11 tests below,
# which keep about one core busy, so together they leave the cores neither
# idle nor crowded. Their report follows the X11 tests'.
if has_label dbus; then
  ASAN_OPTIONS=$given_asan_options ctest --test-dir "$build" --output-on-failure -j "$(( jobs > 4 ? jobs : jobs >= 4 ? 4 : 2 ))" -L dbus >"$scratch/dbus.log" 2>&1 &
  dbus_pid=$!
fi

# Real key events and clicks under openbox, one program at a time: they
# share the one display and its focus.
if [[ $only != unit ]] && has_label x11; then
  # The web engine runs in them too (see above).
  [[ ${ASAN_OPTIONS:-} == *new_delete_type_mismatch=0* ]] ||
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0
  x11=$(dirname "$0")/with-x11.sh
  if unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up 2>/dev/null || true; exec bash "$0" ctest --test-dir "$1" --output-on-failure -j 1 -L x11' "$x11" "$build" || status=1
  else
    echo "run-tests: no network namespace here; the X11 tests run with name resolution stopped only"
    bash "$x11" ctest --test-dir "$build" --output-on-failure -j 1 -L x11 || status=1
  fi
fi

if [[ -n $dbus_pid ]]; then
  wait "$dbus_pid" || status=1
  dbus_pid=
  cat "$scratch/dbus.log"
fi

# The Quillmar button in a real Chromium, one browser at a time, with no
# network but loopback.
if [[ $only != unit ]] && has_label browser; then
  if unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up 2>/dev/null || true; exec ctest --test-dir "$0" --output-on-failure -j 1 -L browser' "$build" || status=1
  else
    echo "run-tests: no network namespace here; the browser tests run with name resolution stopped only"
    ctest --test-dir "$build" --output-on-failure -j 1 -L browser || status=1
  fi
fi
exit $status
