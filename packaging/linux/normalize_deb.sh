#!/bin/sh
# Makes a Debian package a function of its contents: CPack stamps every
# member with the build's clock, so the package is unpacked and built again
# by dpkg-deb with every date set to the last commit's (source_date_epoch.sh;
# dpkg-deb itself sorts the members, owns them by root and dates the ar
# members by SOURCE_DATE_EPOCH).
#   normalize_deb.sh PACKAGE.deb
set -eu
deb=$1
epoch=$("$(dirname "$0")/../source_date_epoch.sh")
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
dpkg-deb --raw-extract "$deb" "$work/root"
find "$work/root" -exec touch --no-dereference --date="@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$work/root" "$work/package.deb" >/dev/null
mv "$work/package.deb" "$deb"
