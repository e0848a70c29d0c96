#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for a bounded time
# (ZDL_FUZZ_SECONDS, default 30) from a small seed corpus made here; fails on
# any crash, sanitizer report, leak or input that takes too long.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${ZDL_FUZZ_SECONDS:-30}
bin=build-fuzz/fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds: valid inputs for each target, so mutation starts near the formats.
mkdir -p "$work/seed/invitation_fuzz" "$work/seed/sshkey_fuzz"
ssh-keygen -q -t ed25519 -N '' -C 'seed' -f "$work/k0"
ssh-keygen -q -t ed25519 -Z aes256-ctr -a 1 -N 'fuzz password' -C 'seed' -f "$work/k1"
cp "$work/k0" "$work/seed/sshkey_fuzz/plain.pem"
cp "$work/k1" "$work/seed/sshkey_fuzz/one-round.pem"
for k in k0 k1; do
  sed '1d;$d' "$work/$k" | tr -d '\n' | base64 -d > "$work/seed/sshkey_fuzz/$k.bin"
done
cp "$work/k0.pub" "$work/seed/sshkey_fuzz/public.txt"
hostkey=$(cat "$work/k0.pub")
json=$(printf '{"h":"zdl.example.net","p":2222,"k":"%s","c":"ABCDE-FGHJK-LMNPQ-RSTUV"}' "$hostkey")
printf 'ZDL1-%s' "$(printf '%s' "$json" | base64 -w0 | tr '+/' '-_' | tr -d '=')" > "$work/seed/invitation_fuzz/valid.txt"
json=$(printf '{"h":"[::1]","p":22,"k":"%s","c":"OIOIO-IOIOI-22222-ZZZZZ","x":null}' "$hostkey")
printf 'ZDL1-%s' "$(printf '%s' "$json" | base64 -w0 | tr '+/' '-_' | tr -d '=')" | fold -w 30 > "$work/seed/invitation_fuzz/wrapped.txt"

status=0
for target in "$bin"/*_fuzz; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/corpus/$name" "$work/seed/$name"
  echo "== $name (${secs}s)"
  if ! "$target" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/corpus/$name" "$work/seed/$name" > "$work/$name.log" 2>&1; then
    status=1
    tail -n 60 "$work/$name.log"
    for a in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [ -e "$a" ] || continue
      mkdir -p build-fuzz/artifacts && cp "$a" build-fuzz/artifacts/
      echo "kept build-fuzz/artifacts/$(basename "$a")"
    done
  else
    grep -E '^stat::number_of_executed_units|^Done' "$work/$name.log" || true
  fi
done
exit $status
