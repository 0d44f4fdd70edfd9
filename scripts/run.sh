#!/usr/bin/env bash
# Builds, then starts Orlim3eSetup against the simulated newer module.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
export ORLIM3_SIMULATED_MODULE="${ORLIM3_SIMULATED_MODULE:-newer}"
exec build/bin/Orlim3eSetup "$@"
