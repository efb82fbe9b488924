#!/usr/bin/env bash
# Video and audio elements play game files from the loopback file server: a
# video named in the HTML plays to its end after a seek, an audio element
# plays its <source> child, and a looping video set by script starts again.
source "$(dirname "$0")/../lib.sh"
use_fixture media
# One second of 64x48 VP8 video at 15 frames a second, and one second of Vorbis.
gst-launch-1.0 -q videotestsrc num-buffers=15 ! video/x-raw,width=64,height=48,framerate=15/1 \
  ! vp8enc ! webmmux ! filesink location="$WORK/game/clip.webm" || fail "no test video"
gst-launch-1.0 -q audiotestsrc num-buffers=8 samplesperbuffer=1000 ! audio/x-raw,rate=8000,channels=1 \
  ! audioconvert ! vorbisenc ! oggmux ! filesink location="$WORK/game/tone.ogg" || fail "no test sound"
cat >"$WORK/wait.sh" <<'DRIVER'
wait_for_line "$OUT" '^\[game\] media done$' 90 || exit 1
kill "$SHELL_PID"
DRIVER
run_shell --driver "$WORK/wait.sh" --timeout 120
echo "seen:"; grep -E '^\[game\] ' "$OUT" || true
expect_line "$OUT" "[game] video loaded width=64 height=48"
expect_line "$OUT" "[game] video seeked at=0.5"
# The engine now and then ends a video without its "ended" event; every byte
# served and the last frame reached is what the file server owes.
grep -qE '^\[game\] video (ended|at its end without an ended event at=1\.00 .*buffered=0\.00-1\.00)$' "$OUT" ||
  fail "the video did not play to its end"
expect_line "$OUT" "[game] source audio ended"
expect_line "$OUT" "[game] loop restarted"
expect_no_line "$OUT" "[game] loop ended"
pass
