#!/usr/bin/env bash
# make demo: the client against the simulated management service with a demo
# community. State lives under build/demo so no real account is touched; the
# community (and an account made in an earlier demo) stays there between runs.
# ZDL_DEMO_BIG=1 starts the big community instead (500 members, 40 servers,
# 100 players online, years of log), under build/demo-big.
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO=build/demo
BIG=()
if [ "${ZDL_DEMO_BIG:-0}" = 1 ]; then DEMO=build/demo-big; BIG=(--big); fi
PORT=${ZDL_DEMO_PORT:-2222}
mkdir -p "$DEMO/client"
export ZDL_BASE="$PWD/$DEMO/client"
if [ -x build/zandrel-sim ]; then
  ./build/zandrel-sim --state "$DEMO/sim" --port "$PORT" --auto-approve 5 --invite "${BIG[@]}" > "$DEMO/sim.log" 2>&1 &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    grep -q '^ZDL1-' "$DEMO/sim.log" && break
    kill -0 $SIM 2>/dev/null || break
    sleep 0.1
  done
  if ! grep -q '^ZDL1-' "$DEMO/sim.log"; then
    echo "The simulated service did not start (another one on port $PORT? set ZDL_DEMO_PORT):" >&2
    cat "$DEMO/sim.log" >&2
    exit 1
  fi
  echo "Demo community \"Nordlicht\" on 127.0.0.1:$PORT – new members are approved after 5 seconds."
  echo "Invitation for the demo community (paste it into the join screen):"
  grep '^ZDL1-' "$DEMO/sim.log" | head -1
  echo "Operator commands meanwhile, from another shell: build/zandrel-sim --state $DEMO/sim help"
fi
./build/zandrel "$@"
