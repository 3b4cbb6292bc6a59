#!/bin/sh
# The demo's alarm command: one line per notification, appended to the file named by
# its argument. The monitor runs it without a shell; its facts come in the environment.
line="$CORVANEL_TIME $CORVANEL_EVENT $CORVANEL_NAME"
[ -n "${CORVANEL_PORT:-}" ] && line="$line port $CORVANEL_PORT"
[ -n "${CORVANEL_DOWN_SECONDS:-}" ] && line="$line (down ${CORVANEL_DOWN_SECONDS} s)"
printf '%s\n' "$line" >> "$1"
