#!/bin/sh
# The test prefix's "browser" (HKCU\Software\Wine\WineBrowser\Browsers):
# records each address instead of opening it.
if [ -n "${VELMOR_OPENED_URLS:-}" ]; then
  printf '%s\n' "$@" >> "$VELMOR_OPENED_URLS"
fi
exit 0
