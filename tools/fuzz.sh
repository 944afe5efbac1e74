#!/usr/bin/env bash
# The fuzz targets of a build made with the fuzz preset.
#   tools/fuzz.sh list BUILD/fuzz          the targets' names
#   tools/fuzz.sh run BUILD/fuzz NAME      every seed and past failure once, then
#                                          FUZZ_SECONDS (30 unless set) of new inputs
# A failure leaves its input in BUILD/fuzz/artifacts/NAME/; once it is mended,
# the input joins fuzz/regressions/NAME/ so it is tried on every run. A target
# with fuzz/dictionaries/NAME.dict is given it.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
command=${1:-}
bin=${2:-build/fuzz/fuzz}

case $command in
  list)
    for target in "$bin"/fuzz_*; do
      # Only the programs: the build leaves folders of the same prefix beside them.
      if [[ -f $target && -x $target ]]; then basename "$target" | sed 's/^fuzz_//'; fi
    done
    ;;
  run)
    name=${3:?which target}
    target=$bin/fuzz_$name
    [[ -f $target && -x $target ]] || { echo "fuzz: no target $name in $bin" >&2; exit 2; }
    seeds=$here/fuzz/seeds/$name
    regressions=$here/fuzz/regressions/$name
    artifacts=$bin/artifacts/$name
    mkdir -p "$artifacts"
    # Limits every reader must keep: an input past them gets its clear error,
    # never a hang or a runaway allocation.
    limits=(-timeout=10 -rss_limit_mb=2048 -max_len=1048576)
    # A target's dictionary of the marks its format is made of, when it has one.
    dictionary=$here/fuzz/dictionaries/$name.dict
    [[ -f $dictionary ]] && limits+=("-dict=$dictionary")
    export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
    scratch=$(mktemp -d /tmp/quillmar-fuzz-XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    export HOME=$scratch XDG_CONFIG_HOME=$scratch/.config XDG_DATA_HOME=$scratch/.local/share XDG_CACHE_HOME=$scratch/.cache

    known=()
    for dir in "$seeds" "$regressions"; do
      [[ -d $dir ]] && while IFS= read -r -d '' file; do known+=("$file"); done < <(find "$dir" -type f -print0)
    done
    if ((${#known[@]})); then
      echo "fuzz: $name: ${#known[@]} known inputs"
      "$target" "${limits[@]}" -runs=1 "${known[@]}" >"$scratch/replay.log" 2>&1 || {
        tail -n 40 "$scratch/replay.log"; echo "fuzz: $name failed on a known input" >&2; exit 1; }
    fi

    seconds=${FUZZ_SECONDS:-30}
    ((seconds > 0)) || exit 0
    mkdir -p "$scratch/corpus"
    dirs=("$scratch/corpus")
    for dir in "$seeds" "$regressions"; do [[ -d $dir ]] && dirs+=("$dir"); done
    echo "fuzz: $name: $seconds s of new inputs"
    "$target" "${limits[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${dirs[@]}" >"$scratch/fuzz.log" 2>&1 || {
        tail -n 60 "$scratch/fuzz.log"; echo "fuzz: $name found a failing input: see $artifacts" >&2; exit 1; }
    grep -E '^stat::number_of_executed_units' "$scratch/fuzz.log" | sed "s/^/fuzz: $name: /"
    ;;
  *)
    echo "usage: tools/fuzz.sh list|run BUILD/fuzz [NAME]" >&2
    exit 2
    ;;
esac
