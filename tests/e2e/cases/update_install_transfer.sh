#!/usr/bin/env bash
# Downloads that fail on the way: a 404, a connection cut half way, and a body
# longer or shorter than the feed's size. Each shows its exact failure alert
# and leaves the application folder and the temporary folder as they were.
source "$(dirname "$0")/../lib.sh"
source "$E2E_DIR/tools/updates.sh"
source "$E2E_DIR/tools/bundles.sh"
source "$E2E_DIR/tools/refusals.sh"
refusals_begin

release test
pack "$WORK/release" "$WORK/update.tar.gz"
size=$(stat -c %s "$WORK/update.tar.gz")

offer "$WORK/update.tar.gz" "$NEXT"
printf '/vesk.json 200 feed.json\n/update.tar.gz 404\n' >"$WORK/feed/mode"
expect_refusal not_found "$(literally "the server answered 404")"

offer "$WORK/update.tar.gz" "$NEXT"
printf '/vesk.json 200 feed.json\n/update.tar.gz cut update.tar.gz\n' >"$WORK/feed/mode"
expect_refusal cut "$(literally "Connection terminated unexpectedly")"

offer "$WORK/update.tar.gz" "$NEXT" "" $((size - 1))
expect_refusal longer "$(literally "the download is incomplete ($size of $((size - 1)) bytes)")"

offer "$WORK/update.tar.gz" "$NEXT" "" $((size + 4096))
expect_refusal shorter "$(literally "the download is incomplete ($size of $((size + 4096)) bytes)")"

CASE_NAME=update_install_transfer
pass
