#!/bin/sh
# Prints the packages' date in seconds: SOURCE_DATE_EPOCH when set, else the
# time of the last commit of the checkout this script is in, else
# 1980-01-01 (the earliest date a cabinet or zip can hold).
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif ! git -C "$(dirname "$0")" log -1 --format=%ct 2>/dev/null; then
  echo "source_date_epoch.sh: no git history: the packages are dated 1980-01-01" >&2
  echo 315532800
fi
