#!/usr/bin/env bash
# Builds and runs the whole test suite three times: with g++ in build/; with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, where the suite also runs
# each fuzz target for FUZZ_SECONDS (30); and the link and simulator suites with clang under
# ThreadSanitizer in build-tsan/. Tests run inside a virtual X server. The suites spend most of
# their time waiting for the module's exchanges and the windows' timers, so the next tree builds
# meanwhile at the lowest priority, on the cores the tests leave (its output in <tree>/build.log),
# and the thread-sanitized suites run beside the address-sanitized ones (their output follows).
# Compiles through ccache where it is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
if command -v ccache > /dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  # The suites build with a precompiled header, which ccache caches only when told to.
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
fi
scripts/build.sh
# Twice as many suites as cores: most of a suite's time is spent waiting, not computing.
jobs=$((2 * $(nproc)))
# A suite that fails ends the script only once the work behind it is done, so that no later run
# meets two builds in one tree.
trap wait EXIT

# build_behind <tree> <cmake --build arguments...>: builds at the lowest priority, output in
# <tree>/build.log, which is shown if the build fails.
build_behind() {
  local tree=$1
  shift
  nice -n 19 cmake --build "$tree" "$@" > "$tree/build.log" 2>&1 || { cat "$tree/build.log"; return 1; }
}
in_x_server() {
  xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
}

CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORLIM3_SANITIZE=ON -DORLIM3_FUZZ=ON -DORLIM3_FUZZ_SECONDS="${FUZZ_SECONDS:-30}" -DORLIM3_BENCH=OFF
build_behind build-sanitize &
sanitize=$!

in_x_server ctest --test-dir build --output-on-failure -j "$jobs"

wait "$sanitize"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORLIM3_TSAN=ON -DORLIM3_BENCH=OFF
(
  build_behind build-tsan --target tsan_suites
  TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp" \
    in_x_server ctest --test-dir build-tsan --output-on-failure -j "$jobs"
) > build-tsan/suites.log 2>&1 &
tsan=$!

sanitized=0
(
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
  export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  in_x_server ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
) || sanitized=$?

threaded=0
wait "$tsan" || threaded=$?
cat build-tsan/suites.log
exit $((sanitized || threaded))
