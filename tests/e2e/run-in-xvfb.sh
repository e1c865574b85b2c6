#!/bin/sh
# Runs a command in a fresh virtual X server with a small window manager and
# a plain blue desktop, as a desktop session would have it.
exec xvfb-run -a -s "-screen 0 ${VELMORA_E2E_SCREEN:-2560x1600}x24 -nolisten tcp" \
  sh -c 'openbox >/dev/null 2>&1 & wm=$!; sleep 1; xsetroot -solid "#3a6e8f"; "$@"; rc=$?; kill $wm 2>/dev/null; exit $rc' sh "$@"
