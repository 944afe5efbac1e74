#!/usr/bin/env bash
# `quillmar-probe list-rows --search` prints the rows the search settles on,
# in a library of more text than a search folds at once (the rest is folded
# on a worker): the article holding the word deep in its text is listed, the
# others are not, and the status line no longer says the search is going on.
#   probe_list_search_test.sh <quillmar-probe>
set -u
probe=$1
scratch=$(mktemp -d /tmp/quillmar-probe-search-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share \
  XDG_CACHE_HOME=$scratch/home/.cache
mkdir -p "$scratch/library" "$HOME"
# 40 articles of some 9,000 characters each, written by hand; the word is in
# the last paragraph of one, emphasised.
filler=$(printf 'Plain words of a long article, one sentence after another. %.0s' $(seq 150))
for i in $(seq -w 1 40); do
  end=$'\n'
  last="The end of article $i."
  [[ $i == 17 ]] && last="At the very end a *quokka* looks up."
  {
    printf -- '---%stitle: "Long article %s"%surl: "https://example.com/long/%s"%ssaved: 2024-03-%02dT08:00:00Z%s---%s%s' \
      "$end" "$i" "$end" "$i" "$end" $(( (10#$i % 28) + 1 )) "$end" "$end" "$end"
    for p in 1 2 3; do printf '%s%s%s' "$filler" "$end" "$end"; done
    printf '%s%s' "$last" "$end"
  } >"$scratch/library/2024-03-01-long-$i.md"
done
out=$("$probe" list-rows --library "$scratch/library" --search quokka)
status=$?
[[ $status -eq 0 ]] || { echo "list-rows ended with $status" >&2; exit 1; }
articles=$(grep -c '"kind":"article"' <<<"$out")
[[ $articles -eq 1 ]] || { printf 'expected one article row, got %s:\n%s\n' "$articles" "$out" >&2; exit 1; }
grep '"kind":"article"' <<<"$out" | grep -q 'Long article 17' || { printf 'the row is not article 17:\n%s\n' "$out" >&2; exit 1; }
if grep '"kind":"status"' <<<"$out" | grep -q 'Searching'; then
  printf 'the status still says the search is going on:\n%s\n' "$out" >&2
  exit 1
fi
exit 0
