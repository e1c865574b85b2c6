#!/bin/sh
# Runs a command in a fresh virtual X server with a small window manager and
# a plain blue desktop, as a desktop session would have it; with
# VELMORA_E2E_SCREEN1 set (WIDTHxHEIGHT), a second screen of that size and
# a green desktop.
second=${VELMORA_E2E_SCREEN1:+-screen 1 ${VELMORA_E2E_SCREEN1}x24}
exec xvfb-run -a -s "-screen 0 ${VELMORA_E2E_SCREEN:-2560x1600}x24 $second -nolisten tcp" \
  sh -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 1; xsetroot -solid "#3a6e8f"; [ -z "$VELMORA_E2E_SCREEN1" ] || DISPLAY=${DISPLAY%.*}.1 xsetroot -solid "#5a7d3c"; "$@"; rc=$?; kill $wm 2>/dev/null; exit $rc' sh "$@"
