#!/usr/bin/env bash
# Builds the Debian package dist/tandrel_VERSION_amd64.deb with CPack, from
# the same build folder the run command uses.
# Usage: scripts/package.sh [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build "$@" >&2
rm -rf dist
cpack --config build/CPackConfig.cmake -B "$PWD/dist" >&2
rm -rf dist/_CPack_Packages
ls dist/tandrel_*.deb
