#!/usr/bin/env bash
# Runs a command against a throw-away local back-end (demo shop, in memory) and the web build
# served on free loopback ports (or the ones the environment names): the addresses reach the command
# through the environment.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
work=$(mktemp -d)
free_port() { node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})'; }
export HALVORINE_BACKEND_RUN_DIR="$work/backend"
export HALVORINE_BACKEND_DATA=memory
export HALVORINE_BACKEND_PORT=${HALVORINE_BACKEND_PORT:-$(free_port)}
export HALVORINE_WEB_SERVICE_PORT=${HALVORINE_WEB_SERVICE_PORT:-$(free_port)}
export E2E_WEB_PORT=${E2E_WEB_PORT:-$(free_port)}
export E2E_WEB_DIR="$work/web"
export HALVORINE_ALLOWED_ORIGINS="http://127.0.0.1:$E2E_WEB_PORT"
cleanup() { scripts/backend stop || true; rm -rf "$work"; }
trap cleanup EXIT
# Through a file, not $(…): the back-end keeps running after "start" returns.
scripts/backend start >"$work/backend.env"
. "$work/backend.env"
(cd web && VITE_HALVORINE_BACKEND_URL="$HALVORINE_BACKEND_URL" \
  VITE_HALVORINE_WEB_SERVICE_URL="$HALVORINE_WEB_SERVICE_URL" \
  VITE_HALVORINE_BACKEND_ANON_KEY="$HALVORINE_BACKEND_ANON_KEY" \
  npx vite build --outDir "$E2E_WEB_DIR" --emptyOutDir --logLevel error)
"$@"
