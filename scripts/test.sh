#!/usr/bin/env bash
# Builds and runs the whole test suite three times: with g++ in build/; with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, where the suite also runs
# each fuzz target for FUZZ_SECONDS (30); and the link and simulator suites with clang under
# ThreadSanitizer in build-tsan/. Tests run inside a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs=$(nproc)

xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORLIM3_SANITIZE=ON -DORLIM3_FUZZ=ON -DORLIM3_FUZZ_SECONDS="${FUZZ_SECONDS:-30}" -DORLIM3_BENCH=OFF
cmake --build build-sanitize
(
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
)

CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORLIM3_TSAN=ON -DORLIM3_BENCH=OFF
cmake --build build-tsan --target tsan_suites
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
  xvfb-run -a -s "-screen 0 1920x1080x24" ctest --test-dir build-tsan --output-on-failure -j "$jobs"
