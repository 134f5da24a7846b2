#!/usr/bin/env bash
# Content-search benchmark: bench/search/run.sh [build-dir]
#
# Builds the driver, writes ~5,000 Markdown files (~300 MB) under /tmp, times search_content's
# thread body for a rare word (full scan) and a frequent word (first batch of hits) against
# grep -rniF (and ripgrep when installed) over the same tree, prints the ratios and deletes the tree.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
tree="$(mktemp -d /tmp/inkora-search-bench.XXXXXX)"
trap 'rm -rf "$tree"' EXIT

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j8 --target inkora_search_bench >/dev/null
driver="$build/bench/search/inkora_search_bench"

"$driver" generate "$tree/notes"
"$driver" run "$tree/notes"
