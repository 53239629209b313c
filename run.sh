#!/usr/bin/env bash
# Builds everything and runs the viewer.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/packages.sh
tileview_ensure_packages
tileview_build
echo "The viewer is not there yet: run.sh builds everything, ./test.sh runs the tests."
