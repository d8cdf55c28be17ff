#!/bin/bash
# Makes the signed and unsigned stand-in bootstrappers the setup's tests
# serve, with throwaway certificates made here and now (nothing is trusted
# anywhere unless a test puts test-root.der into its own Wine prefix):
#   unsigned.exe                 the stand-in as built
#   signed-by-test-signer.exe    signed by "Velmor Test Signer", issued by
#                                "Velmor Test Root" (test-root.der)
#   self-signed-microsoft.exe    signed by a self-signed certificate that
#                                calls itself "Microsoft Corporation"
#   test-signer.p12              the test signer's key and chain (PKCS#12),
#   test-signer.password         its password, for signing_test.sh
#   test-root.pem                the test root, for osslsigncode verify
#   sign_samples.sh STAND_IN_EXE OUT_DIR
set -eu
stand_in=$1 out=$2
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/velmor-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/ext.cnf" <<'CONF'
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[signer]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = codeSigning
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
CONF
ossl() { openssl "$@" 2>"$work/openssl.err" || { cat "$work/openssl.err" >&2; exit 1; }; }

ossl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Velmor Test Root" \
  -keyout "$work/root.key" -out "$work/root.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
ossl req -newkey rsa:2048 -nodes -subj "/CN=Velmor Test Signer/O=Velmor Test" \
  -keyout "$work/signer.key" -out "$work/signer.csr"
ossl x509 -req -in "$work/signer.csr" -CA "$work/root.pem" -CAkey "$work/root.key" -CAcreateserial \
  -days 2 -extfile "$work/ext.cnf" -extensions signer -out "$work/signer.pem"
ossl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Microsoft Corporation/O=Microsoft Corporation" \
  -keyout "$work/impostor.key" -out "$work/impostor.pem" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning"
ossl x509 -in "$work/root.pem" -outform DER -out "$out/test-root.der"
cp "$work/root.pem" "$out/test-root.pem"
# A password with a space and a quote: it must pass through untouched.
openssl rand -hex 12 | sed "s/^/it's a /" >"$out/test-signer.password"
ossl pkcs12 -export -inkey "$work/signer.key" -in "$work/signer.pem" -certfile "$work/root.pem" \
  -passout "file:$out/test-signer.password" -out "$out/test-signer.p12"

sign() {  # sign CERT KEY CHAIN... OUT
  osslsigncode sign -h sha256 -certs "$1" -key "$2" -n "WebView2 stand-in" -in "$stand_in" -out "$3" \
    >"$work/sign.out" 2>&1 || { cat "$work/sign.out" >&2; exit 1; }
}
cat "$work/signer.pem" "$work/root.pem" >"$work/signer-chain.pem"
cp "$stand_in" "$out/unsigned.exe"
rm -f "$out/signed-by-test-signer.exe" "$out/self-signed-microsoft.exe"
sign "$work/signer-chain.pem" "$work/signer.key" "$out/signed-by-test-signer.exe"
sign "$work/impostor.pem" "$work/impostor.key" "$out/self-signed-microsoft.exe"
