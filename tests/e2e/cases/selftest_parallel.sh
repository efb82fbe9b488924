#!/usr/bin/env bash
# Runs at the same time each work in their own folder and all pass.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/selftest.sh"
selftest_environment

for round in 1 2 3; do
  pids=()
  for run in 1 2; do
    ( run_selftest "$KORROWAN" "$WORK/out-$run"; echo "$STATUS" >"$WORK/status-$run" ) &
    pids+=($!)
  done
  wait "${pids[@]}"
  for run in 1 2; do
    STATUS=$(cat "$WORK/status-$run")
    expect_status 0
    expect_selftest_output "$WORK/out-$run" yes 0
  done
done
expect_nothing_left
pass
