#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests, the
# same under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzz targets
# for a bounded time, and the end-to-end tests in the real engine.
# Ends with one summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)
fuzz_seconds=${VESK_FUZZ_SECONDS:-60}

passed=0
failed=0
failures=()

step() { printf '\n==== %s\n' "$*"; }
note_failure() { failed=$((failed + 1)); failures+=("$1"); }

# Adds the counts of a ctest run (its log in $2) under the name $1.
count_ctest() {
  local name=$1 log=$2 line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    note_failure "$name (no tests ran)"
    return
  fi
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests? failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
  if [ "$bad" -ne 0 ]; then failures+=("$name: $bad failed"); fi
}

build() { # dir, then cmake options
  local dir=$1; shift
  mkdir -p "$dir"
  cmake -S . -B "$dir" -DVESK_WERROR=ON "$@" >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
}

step "Dependencies"
scripts/deps.sh || { echo "0 passed, 1 failed"; exit 1; }
mkdir -p build

step "Build"
if build build -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build -j"$jobs"; then
  step "Unit tests"
  (cd build && ctest -L unit -j"$jobs" --output-on-failure) 2>&1 | tee build/unit.log | tail -n 25
  count_ctest "unit" build/unit.log
else
  note_failure "build"
fi

step "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
mkdir -p build-sanitize
if build build-sanitize -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON -DVESK_APP=OFF -DVESK_BENCH=OFF &&
   cmake --build build-sanitize -j"$jobs" --target unit_tests; then
  (cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest -L unit -j"$jobs" --output-on-failure) 2>&1 | tee build-sanitize/unit.log | tail -n 25
  count_ctest "sanitized unit" build-sanitize/unit.log
else
  note_failure "sanitizer build"
fi

step "Fuzz targets (${fuzz_seconds} s each)"
mkdir -p build-fuzz
if CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON -DVESK_APP=OFF -DVESK_BENCH=OFF &&
   cmake --build build-fuzz -j"$jobs"; then
  for target in build-fuzz/tests/fuzz_*; do
    name=${target##*/fuzz_}
    corpus=$(mktemp -d)
    seeds=tests/fuzz/corpus/$name
    [ -d "$seeds" ] || mkdir -p "$seeds"
    if "$target" -max_total_time="$fuzz_seconds" -print_final_stats=1 -timeout=10 "$corpus" "$seeds" \
         >"build-fuzz/$name.log" 2>&1; then
      echo "fuzz $name: ok ($(grep -Eo 'stat::number_of_executed_units: [0-9]+' "build-fuzz/$name.log" | tail -n 1))"
      passed=$((passed + 1))
    else
      tail -n 40 "build-fuzz/$name.log"
      note_failure "fuzz $name"
    fi
    rm -rf "$corpus"
  done
else
  note_failure "fuzz build"
fi

step "End-to-end tests in the real engine"
if [ -x build/Korrowan.app/korrowan ]; then
  (cd build && ctest -L e2e -j"$jobs" --output-on-failure) 2>&1 | tee build/e2e.log | tail -n 40
  count_ctest "end-to-end" build/e2e.log
else
  note_failure "end-to-end (no shell built)"
fi

# Why each end-to-end case failed, last, where a reader of the run's end sees it.
if [ -f build/e2e.log ] && grep -q '^FAIL ' build/e2e.log; then
  step "Failed end-to-end cases: what each reported"
  grep -A 40 '^FAIL ' build/e2e.log | grep -vE 'dbus-daemon|Failed to set fd limit' | head -n 300
fi

echo
for f in "${failures[@]}"; do echo "failed: $f"; done
echo "Tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
