#!/bin/sh
# Signs Windows files in place (Authenticode, SHA-256) with osslsigncode when
# a certificate is given, and does nothing otherwise:
#   sign.sh FILE...
# VELMOR_SIGN_PKCS12           the PKCS#12 file (certificate, chain, key)
# VELMOR_SIGN_PASSWORD_FILE    a file holding its password, or
# VELMOR_SIGN_PASSWORD         the password itself (passed on in a private file)
# VELMOR_SIGN_TIMESTAMP_URL    an RFC 3161 time-stamp service (optional)
# The password never appears on a command line or in the output.
set -eu
[ -n "${VELMOR_SIGN_PKCS12:-}" ] || exit 0

if [ ! -r "$VELMOR_SIGN_PKCS12" ]; then
  echo "sign.sh: cannot read VELMOR_SIGN_PKCS12 ($VELMOR_SIGN_PKCS12)" >&2
  exit 1
fi
if [ -n "${VELMOR_SIGN_PASSWORD_FILE:-}" ]; then
  [ -r "$VELMOR_SIGN_PASSWORD_FILE" ] || { echo "sign.sh: cannot read VELMOR_SIGN_PASSWORD_FILE" >&2; exit 1; }
elif [ -z "${VELMOR_SIGN_PASSWORD+set}" ]; then
  echo "sign.sh: VELMOR_SIGN_PKCS12 needs VELMOR_SIGN_PASSWORD_FILE or VELMOR_SIGN_PASSWORD" >&2
  exit 1
fi

# osslsigncode reads the password from a file (-readpass): the one given,
# or one made here, readable by us alone, for the password from the
# environment (printf is built in, so it is in no process's arguments).
password_file=${VELMOR_SIGN_PASSWORD_FILE:-}
if [ -z "$password_file" ]; then
  private=$(umask 077 && mktemp -d "${TMPDIR:-/tmp}/velmor-sign.XXXXXX")
  trap 'rm -rf "$private"' EXIT
  password_file=$private/password
  (umask 077 && printf '%s\n' "$VELMOR_SIGN_PASSWORD" >"$password_file")
fi

sign_one() {
  file=$1
  set -- sign -pkcs12 "$VELMOR_SIGN_PKCS12" -h sha256 -n Velmor -i https://velmor.io/
  [ -z "${VELMOR_SIGN_TIMESTAMP_URL:-}" ] || set -- "$@" -ts "$VELMOR_SIGN_TIMESTAMP_URL"
  rm -f "$file.signed"
  if ! osslsigncode "$@" -readpass "$password_file" -in "$file" -out "$file.signed" >"$file.sign-log" 2>&1; then
    echo "sign.sh: signing $file failed:" >&2
    cat "$file.sign-log" >&2
    rm -f "$file.signed" "$file.sign-log"
    exit 1
  fi
  rm -f "$file.sign-log"
  mv "$file.signed" "$file"
  echo "signed $(basename "$file")"
}

for file in "$@"; do
  sign_one "$file"
done
