# Samples the space taken under folders while a case runs; sourced after lib.sh.

# Starts sampling FOLDER... every 20 ms into $WORK/peak.<n>, one file per folder.
start_peak() { # folder...
  PEAK_FOLDERS=("$@")
  (
    while :; do
      i=0
      for folder in "${PEAK_FOLDERS[@]}"; do
        du -sb "$folder" 2>/dev/null | cut -f1 >>"$WORK/peak.$i"
        i=$((i + 1))
      done
      sleep 0.02
    done
  ) &
  PEAK_PID=$!
}

# Stops sampling and prints the largest size seen in each folder, one per line.
stop_peak() {
  kill "$PEAK_PID" 2>/dev/null || true
  wait "$PEAK_PID" 2>/dev/null || true
  local i
  for i in "${!PEAK_FOLDERS[@]}"; do
    sort -n "$WORK/peak.$i" 2>/dev/null | tail -n 1
    rm -f "$WORK/peak.$i"
  done
}
