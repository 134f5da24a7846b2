#!/usr/bin/env bash
# Fails, printing them, when the sanitizers left any report in the folder given.
set -euo pipefail
folder="$1"
shopt -s nullglob
reports=("$folder"/*)
if [ ${#reports[@]} -eq 0 ]; then
  echo "sanitizers: no report"
  exit 0
fi
for r in "${reports[@]}"; do
  echo "==== $r"
  cat "$r"
done
echo "sanitizers: ${#reports[@]} report(s)" >&2
exit 1
