#!/bin/sh
# Screens and their parts start timers and tweens through their screen's
# clock (app/screenclock.h), so that hiding a screen stops all of them. Only
# the clock itself and the app-wide overlays, which outlive any screen (the
# toast, the volume warning), start theirs on the runtime.
# Usage: screen_starts.sh SOURCE_ROOT
cd "$1" || exit 2
found=$(grep -rnE '(performWithDelay|performQuietly|transitionTo|transitionFrom)\(' app screens practice sharing \
          --include='*.cpp' --include='*.h' |
        grep -vE '^app/(screenclock|toast|volumewarning)\.(cpp|h):')
if [ -n "$found" ]; then
  echo "started on the runtime, not through the screen's clock (hiding the screen would not stop it):"
  echo "$found"
  exit 1
fi
