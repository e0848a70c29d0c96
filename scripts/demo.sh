#!/usr/bin/env bash
# make demo: the client against the simulated management service with a demo
# community. State lives under build/demo so no real account is touched.
set -euo pipefail
cd "$(dirname "$0")/.."
DEMO=build/demo
mkdir -p "$DEMO/client"
export ZDL_BASE="$PWD/$DEMO/client"
if [ -x build/zandrel-sim ]; then
  ./build/zandrel-sim --state "$DEMO/sim" --port 2222 --auto-approve 5 --invite > "$DEMO/sim.log" 2>&1 &
  SIM=$!
  trap 'kill $SIM 2>/dev/null || true' EXIT
  for _ in $(seq 50); do grep -q '^ZDL1-' "$DEMO/sim.log" && break; sleep 0.1; done
  echo "Invitation for the demo community (paste it into the join screen):"
  grep '^ZDL1-' "$DEMO/sim.log" | head -1
fi
./build/zandrel "$@"
