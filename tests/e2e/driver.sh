#!/usr/bin/env bash
# Functions for driver scripts, which run beside the shell in its display.

# Waits until the file holds a line matching the extended regular expression.
wait_for_line() { # file regex [seconds]
  local tries=$(( ${3:-30} * 10 ))
  for _ in $(seq 1 "$tries"); do
    grep -qE -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits until at least COUNT lines of FILE match REGEX.
wait_for_count() { # file regex count [seconds]
  local tries=$(( ${4:-10} * 10 ))
  for _ in $(seq 1 "$tries"); do
    [ "$(grep -cE -- "$2" "$1" 2>/dev/null)" -ge "$3" ] && return 0
    sleep 0.1
  done
  return 1
}

# Prints the id of the visible Korrowan window once there is one.
wait_for_window() { # [seconds]
  local tries=$(( ${1:-30} * 10 )) win
  for _ in $(seq 1 "$tries"); do
    win=$(xdotool search --onlyvisible --name '^Korrowan$' 2>/dev/null | head -n 1)
    if [ -n "$win" ]; then echo "$win"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Prints the process ids of every descendant of a process.
descendants() { # pid
  local child
  for child in $(pgrep -P "$1"); do
    echo "$child"
    descendants "$child"
  done
}

# Prints the ids of the engine's web processes among a process's descendants, found
# by their own name (the bubblewrap around one names it in its arguments too).
web_processes() { # pid
  local pid
  for pid in $(descendants "$1"); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = WebKitWebProces ] && echo "$pid"
  done
  return 0
}

# Whether the process has ended (a zombie counts as ended).
has_ended() { # pid
  [ ! -e "/proc/$1/stat" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
}
