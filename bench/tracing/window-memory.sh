#!/bin/sh
# The memory the tracing window costs in the real program: started in a
# virtual X server with a fresh settings folder and an empty practice
# record, its resident set read from /proc before the window opens (Ctrl+T),
# while it is open and after it is closed (Ctrl+W), each after the program
# has settled. Prints one line per run and the medians.
#   bench/tracing/window-memory.sh BUILD/velmora [RUNS]
# With VELMORA_HEAPTRACK=FILE the first run goes under heaptrack instead,
# its record written to FILE.gz, to see what allocates.
set -eu
exe=$(realpath "$1")
runs=${2:-5}
here=$(dirname "$(realpath "$0")")
exec xvfb-run -a -s "-screen 0 1920x1200x24 -nolisten tcp" sh -c '
  exe=$1; runs=$2
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  rss() { awk "/^VmRSS/ { printf \"%.1f\", \$2 / 1024 }" /proc/$1/status; }
  # The newest visible window whose name holds the text.
  window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1; }
  out=$(mktemp -d)
  i=0
  while [ $i -lt $runs ]; do
    cfg=$(mktemp -d)
    if [ $i -eq 0 ] && [ -n "${VELMORA_HEAPTRACK:-}" ]; then
      XDG_CONFIG_HOME=$cfg XDG_DATA_HOME=$cfg/data SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb \
        heaptrack -o "$VELMORA_HEAPTRACK" "$exe" >/dev/null 2>&1 &
      sleep 4
      pid=$(pgrep -n -f "^$exe" || true)
    else
      XDG_CONFIG_HOME=$cfg XDG_DATA_HOME=$cfg/data SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb "$exe" >/dev/null 2>&1 &
      pid=$!
    fi
    sleep 4
    main=$(window Velmora || true)
    [ -n "$main" ] || main=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    before=$(rss $pid)
    xdotool windowactivate --sync "$main" key --clearmodifiers ctrl+t
    sleep 4
    open=$(rss $pid)
    tw=$(window "なぞり書き")
    xdotool windowactivate --sync "$tw" key --clearmodifiers ctrl+w
    sleep 4
    closed=$(rss $pid)
    echo "run $i: before $before MiB, open $open MiB (+$(echo "$open - $before" | bc)), closed $closed MiB (+$(echo "$closed - $before" | bc))"
    echo "$before $open $closed" >> $out/rows
    kill $pid 2>/dev/null || true
    wait $pid 2>/dev/null || true
    # heaptrack writes its record out after the program has gone.
    [ $i -ne 0 ] || [ -z "${VELMORA_HEAPTRACK:-}" ] || sleep 8
    rm -rf "$cfg"
    i=$((i + 1))
  done
  med() { cut -d" " -f$1 $out/rows | sort -n | awk "{ v[NR] = \$1 } END { print v[int((NR + 1) / 2)] }"; }
  b=$(med 1); o=$(med 2); c=$(med 3)
  echo "median: before $b MiB, open $o MiB (+$(echo "$o - $b" | bc)), closed $c MiB (+$(echo "$c - $b" | bc))"
  rm -rf "$out"
  kill $wm 2>/dev/null || true
' sh "$exe" "$runs"
