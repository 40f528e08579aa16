#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh release
ctest --test-dir build/release -j"$(nproc)" --output-on-failure
