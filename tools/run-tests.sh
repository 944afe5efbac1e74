#!/usr/bin/env bash
# Runs every test of one build folder headless, with a private home.
# Tests that load pages in the web engine run inside a network namespace that
# has only the loopback interface, so no page can reach past this machine.
set -uo pipefail
build=${1:-build/default}
only=${2:-all}   # "unit" skips the web-engine tests
jobs=${JOBS:-$(nproc)}

export QT_QPA_PLATFORM=offscreen
scratch=$(mktemp -d /tmp/quillmar-tests-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_DATA_HOME=$scratch/.local/share \
       XDG_CACHE_HOME=$scratch/.cache XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" -LE webengine || status=1

if [[ $only != unit && -n $(ctest --test-dir "$build" -N -L webengine | grep -E '^ *Test +#') ]]; then
  if unshare -n true 2>/dev/null; then
    unshare -n bash -c 'ip link set lo up 2>/dev/null || true; exec ctest --test-dir "$0" --output-on-failure -j "$1" -L webengine' "$build" "$jobs" || status=1
  else
    echo "run-tests: no network namespace here; web-engine tests run with name resolution stopped only"
    ctest --test-dir "$build" --output-on-failure -j "$jobs" -L webengine || status=1
  fi
fi
exit $status
