#!/usr/bin/env bash
# Runs fuzz targets for a while, several at once, and prints what each did.
#   scripts/fuzz-long.sh [SECONDS per target, default 620] [PARALLEL, default nproc-1] [TARGET ...]
# With no targets named, every one runs. New inputs and any crash land in
# build-fuzz/fuzz-long/<target>; the seed corpora are only read. The store
# targets write files: TMPDIR on a memory file system spares the disk.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
seconds=${1:-620}
parallel=${2:-$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))}
fuzz=${ZLDK_FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZLDK_FUZZ=ON -DZLDK_BUILD_TESTS=OFF -DZLDK_BUILD_BENCH=OFF >/dev/null
cmake --build "$fuzz" --parallel "$(nproc)" --target fuzzers
shift $(( $# < 2 ? $# : 2 ))
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || mapfile -t targets < <(ls fuzz/corpus)
work="$fuzz/fuzz-long"
mkdir -p "$work"

run_one() {
  local fuzz=$1 work=$2 seconds=$3 target=$4
  rm -rf "$work/$target" "$work/$target-"*
  mkdir -p "$work/$target"
  local status=0
  /usr/bin/time -f "%U %S" -o "$work/$target.cpu" \
    "$fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 -print_final_stats=1 \
      -artifact_prefix="$work/$target-" "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 || status=$?
  local runs cpu
  runs=$(grep -E '^stat::number_of_executed_units' "$work/$target.log" | awk '{print $2}')
  cpu=$(awk '{printf "%.0f", $1 + $2}' "$work/$target.cpu" 2>/dev/null || echo "?")
  if [[ $status == 0 ]]; then echo "$target: ${runs:-?} runs in ${cpu} CPU-s, no crash"
  else echo "$target: FAILED after ${runs:-?} runs in ${cpu} CPU-s (see $work/$target.log)"; fi
}
export -f run_one
summary=$(mktemp)
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ "$fuzz" "$work" "$seconds" {} | tee "$summary"
! grep -q FAILED "$summary"
