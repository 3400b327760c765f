#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; then the tests that
# need no screen once more under AddressSanitizer and UndefinedBehaviorSanitizer,
# and, where clang is there, each fuzz target for a few seconds from its corpus.
#   ZLDK_SANITIZE_TESTS=0   skips the sanitizer run
#   ZLDK_FUZZ_TESTS=0       skips the fuzz targets
#   ZLDK_FUZZ_SECONDS=N     time per fuzz target (default 5; 0 replays the corpora only)
#   ZLDK_FUZZ_SEED=N        the fuzzer's seed (default 1, so a run takes the same path each time)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
./scripts/install-deps.sh
jobs=$(nproc)
# The compiler cache matches objects of clones at other paths: paths are made
# relative to the clone and the build folder is not part of the key.
export CCACHE_BASEDIR="$here" CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}

stage() { echo "=== $* ($(date +%T))"; }

stage "build and test"
build=${ZLDK_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300

if [[ "${ZLDK_SANITIZE_TESTS:-1}" != 0 ]]; then
  stage "sanitizer build and headless tests"
  asan=${ZLDK_ASAN_BUILD_DIR:-build-asan}
  cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZLDK_SANITIZE=ON -DZLDK_BUILD_BENCH=OFF
  cmake --build "$asan" --parallel "$jobs" --target headless_tests
  # Any report ends its test with a failure: leaks at exit, undefined behaviour at once
  # (but for the C library's own leaks listed in the suppressions).
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions="$here/tests/lsan.supp" \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$asan" -L headless --output-on-failure --parallel "$jobs" --timeout 600
fi

if [[ "${ZLDK_FUZZ_TESTS:-1}" != 0 ]]; then
  if ! command -v clang++ >/dev/null; then
    stage "fuzz targets skipped: no clang++ (ZLDK_WITH_FUZZ=1 ./scripts/install-deps.sh installs it)"
  else
    stage "fuzz targets"
    fuzz=${ZLDK_FUZZ_BUILD_DIR:-build-fuzz}
    cmake -S . -B "$fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DZLDK_FUZZ=ON -DZLDK_BUILD_TESTS=OFF -DZLDK_BUILD_BENCH=OFF
    cmake --build "$fuzz" --parallel "$jobs" --target fuzzers
    # A fixed seed: the inputs tried are the same from run to run, only how
    # far a run gets in its time differs. 0 seconds replays the corpora only.
    seconds=${ZLDK_FUZZ_SECONDS:-5}
    if [[ "$seconds" == 0 ]]; then limit=(-runs=0)
    else limit=(-max_total_time="$seconds" -seed="${ZLDK_FUZZ_SEED:-1}"); fi
    work="$fuzz/fuzz-work"
    rm -rf "$work"
    mkdir -p "$work"
    # Several targets at once (each fuzzer uses one core); the results are
    # printed in the corpora's order once all have ended.
    run_target() {
      local target=$1 corpus=$2
      mkdir -p "$work/$target"
      # New inputs go to the work folder; the seed corpus is only read.
      if "$fuzz/fuzz/$target" "${limit[@]}" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
          -artifact_prefix="$work/$target-" "$work/$target" "$corpus" >"$work/$target.log" 2>&1; then
        echo ok >"$work/$target.result"
      else
        echo failed >"$work/$target.result"
      fi
    }
    at_once=$(( jobs > 1 ? jobs / 2 : 1 ))
    for corpus in fuzz/corpus/*/; do
      while (( $(jobs -rp | wc -l) >= at_once )); do wait -n || true; done
      run_target "$(basename "$corpus")" "$corpus" &
    done
    wait
    failed=()
    for corpus in fuzz/corpus/*/; do
      target=$(basename "$corpus")
      if [[ "$(cat "$work/$target.result" 2>/dev/null)" == ok ]]; then
        echo "$target: $(grep -E '^stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}') runs"
      else
        echo "$target: FAILED"
        tail -n 60 "$work/$target.log"
        failed+=("$target")
      fi
    done
    if [[ ${#failed[@]} -gt 0 ]]; then
      echo "fuzz targets that failed: ${failed[*]} (inputs in $work)"
      exit 1
    fi
  fi
fi
stage "done"
