#!/usr/bin/env bash
# make bench: every benchmark reports ratios against a floor measured in the
# same run, never a bare time.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
for b in bench/*.bench.sh bench/*.bench.js; do
  [ -e "$b" ] || continue
  echo "== $b"
  case "$b" in
    *.sh) bash "$b" || status=1 ;;
    *.js) node "$b" || status=1 ;;
  esac
done
for b in build/bench/*_bench build/bench/*_gtkbench; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" || status=1
done
exit $status
