#!/bin/bash
# Builds the release packages a second time from a fresh clone of HEAD in
# another folder (deeper, other name) and compares them byte for byte with
# this build's. This build must be of HEAD: with changed tracked files the
# test is skipped (77), in CI it fails.
#   reproducible_test.sh SOURCE_DIR BUILD_DIR PRESET TARGETS FILE...
# TARGETS: comma-separated targets to build in the clone; FILEs: paths
# relative to the build folder. Unsigned builds only: the signing settings
# are cleared.
set -u
source_dir=$1 build_dir=$2 preset=$3 targets=$4
shift 4
unset VELMOR_SIGN_PKCS12 VELMOR_SIGN_PASSWORD VELMOR_SIGN_PASSWORD_FILE VELMOR_SIGN_TIMESTAMP_URL SOURCE_DATE_EPOCH

skip() {
  echo "reproducible_test: $*" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
}
changed=$(git -C "$source_dir" status --porcelain --untracked-files=no) || skip "$source_dir is not a git checkout"
[ -z "$changed" ] || skip "tracked files differ from HEAD, so this build is not of HEAD: $changed"

work=$build_dir/reproducible
rm -rf "$work"
# A folder of another depth and name than the first build's.
clone=$work/another/place/velmor-second
git clone --quiet --no-hardlinks "$source_dir" "$clone" || exit 1
[ "$(git -C "$clone" rev-parse HEAD)" = "$(git -C "$source_dir" rev-parse HEAD)" ] || {
  echo "the clone is not at HEAD" >&2
  exit 1
}
second=$clone/build/$preset
(
  cd "$clone" &&
  cmake --preset "$preset" >"$work/configure.log" 2>&1 &&
  cmake --build --preset "$preset" -j 2 --target ${targets//,/ } >"$work/build.log" 2>&1
) || {
  tail -n 40 "$work/configure.log" "$work/build.log" >&2
  exit 1
}

status=0
for file in "$@"; do
  if [ ! -f "$build_dir/$file" ] || [ ! -f "$second/$file" ]; then
    echo "missing: $file" >&2
    status=1
  elif cmp -s "$build_dir/$file" "$second/$file"; then
    echo "same: $file $(sha256sum <"$build_dir/$file" | cut -c1-16)"
  else
    echo "DIFFERENT: $file ($(cmp -l "$build_dir/$file" "$second/$file" 2>/dev/null | wc -l) bytes differ," \
      "first at $(cmp "$build_dir/$file" "$second/$file" | sed -n 's/.* byte \([0-9]*\).*/\1/p'))" >&2
    status=1
  fi
done
# The second tree is kept for a look when something differs.
[ "$status" -eq 0 ] && rm -rf "$work"
exit "$status"
