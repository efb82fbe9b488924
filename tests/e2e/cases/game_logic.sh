#!/usr/bin/env bash
# The demo game's rules without a window: every level can be finished, movement, falls, the save format.
set -euo pipefail
exec node --test "$(dirname "$0")/../fixtures/game_logic/rules.test.mjs"
