#!/usr/bin/env bash
# Builds every build (host with ASan/UBSan, 32-bit Windows target, the native viewer, the threaded
# tests with ThreadSanitizer, and the web build with the SDL2 it builds for itself) and runs every
# test of the host and target builds (the host's a second time, repeated and shuffled), the native
# viewer's end-to-end test, the threaded tests again under ThreadSanitizer and the web build's
# tests; the target's tests, the host's display tests and the native viewer run in private Xvfb
# displays with a window manager, never on the caller's display, the SDL drivers' desktop tests
# also on a bare X server and in a Wayland compositor, and the web pages in headless Chromium.
# Then checks the SDK and the packages (tests/package/check.sh), builds the API reference and runs
# the examples' gallery check (tests/examples/gallery.sh). Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/packages.sh
tileview_ensure_packages $tileview_web_packages
tileview_build

jobs=$(nproc 2>/dev/null || echo 2)
status=0
ctest --test-dir build/host -j "$jobs" --output-on-failure || status=1
# Every native test program once more, each of its tests twice in a shuffled order, so that a
# test that passes only first in a process, or only after another, shows up. (The fuzz corpora
# are no test programs of that kind.) Each program prints the order's seed.
echo "The host's test programs again, each test twice in a shuffled order:"
GTEST_REPEAT=2 GTEST_SHUFFLE=1 ctest --test-dir build/host -j "$jobs" --output-on-failure -E '^fuzz_' || status=1
ctest --test-dir build/target -j "$jobs" --output-on-failure || status=1
ctest --test-dir build/native -R viewer_e2e --output-on-failure || status=1
# The threaded tests once more under ThreadSanitizer, on the test display only.
ctest --test-dir build/tsan -R "^($(echo "$tileview_threaded_tests" | tr ' ' '|'))\$" --output-on-failure || status=1
# The web build's pages in headless Chromium.
ctest --test-dir build/web --output-on-failure || status=1
# What users get: the installed SDK with a project built against it, and the packages run.
tests/package/check.sh || status=1
# The API reference: any undocumented public name fails it.
cmake --build build/native --target reference || status=1
# The examples run with fixed input through every framebuffer driver (SDL, GDI, DirectX) on 24-
# and 16-bit displays, in a window and full screen: every window must show its page exactly,
# every example must end with 0, and the screenshots must look like docs/gallery/.
tests/examples/gallery.sh || status=1
if [ "$status" != 0 ]; then
  echo "Some tests failed." >&2
fi
exit "$status"
