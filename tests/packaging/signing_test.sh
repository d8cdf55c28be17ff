#!/bin/bash
# The Windows packages signed as scripts/package.sh signs them (sign.sh,
# osslsigncode), with the throwaway test signer of sign_samples.sh:
#   1. without a certificate sign.sh changes nothing; with one but no
#      password it fails;
#   2. Velmor.exe and VelmorCheck.exe signed (password from a file), the
#      setup made by makensis with its own build's defines and the signed
#      program, its uninstaller signed before packing and itself after
#      (password from the environment), the MSI signed: each verifies
#      against the test root (osslsigncode verify -CAfile), an unsigned
#      file does not; the password is in no command line and no output;
#   3. the signed programs are the built ones plus a signature and nothing
#      else (signature_only.py; their resources: signed_resources_test);
#   4. under Wine (private network, own prefix): the signed setup installs
#      the signed program and a signed uninstaller, which removes it; the
#      signed MSI installs and is removed.
# The signed files stay in OUT_DIR for signed_resources_test (linux preset).
#   signing_test.sh SAMPLES OUT_DIR APP_EXE CHECK_EXE SETUP NSI MAKE_MSI WXS ICON VERSION WINE_RUN
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/wine_helpers.sh"
enter_sandbox "$0" "$@"

samples=$1 out=$2 app_exe=$3 check_exe=$4 setup=$5 nsi=$6 make_msi=$7 wxs=$8 icon=$9 version=${10}
WINE_RUN=${11}
sign=$(dirname "$make_msi")/sign.sh
new_prefix signing-test
rm -rf "$out"
mkdir -p "$out"
unset VELMOR_SIGN_PKCS12 VELMOR_SIGN_PASSWORD VELMOR_SIGN_PASSWORD_FILE VELMOR_SIGN_TIMESTAMP_URL

# Every osslsigncode run goes through this wrapper, which records its
# arguments (what ps would show).
mkdir -p "$work/bin"
cat >"$work/bin/osslsigncode" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$work/osslsigncode-args.txt"
exec "$(command -v osslsigncode)" "\$@"
EOF
chmod +x "$work/bin/osslsigncode"
export PATH="$work/bin:$PATH"
# sign.sh's private folders land here, where the test can look for leftovers.
export TMPDIR=$work/tmp
mkdir -p "$TMPDIR"
password=$(cat "$samples/test-signer.password")

# --- 1. no certificate, no password ----------------------------------------
step "sign.sh without a certificate: nothing changes"
cp "$app_exe" "$work/plain.exe"
"$sign" "$work/plain.exe" >"$work/plain.out" 2>&1 || fail "sign.sh without a certificate failed"
cmp -s "$app_exe" "$work/plain.exe" || fail "sign.sh changed a file without a certificate"
step "a certificate without a password: refused"
VELMOR_SIGN_PKCS12=$samples/test-signer.p12 "$sign" "$work/plain.exe" >"$work/nopass.out" 2>&1 &&
  fail "sign.sh signed without a password"
cmp -s "$app_exe" "$work/plain.exe" || fail "a refused signing changed the file"
[ -e "$work/osslsigncode-args.txt" ] && fail "osslsigncode ran without a certificate or password"

# --- 2. the signed set --------------------------------------------------------
step "signing the programs, the setup (and its uninstaller) and the MSI"
export VELMOR_SIGN_PKCS12=$samples/test-signer.p12
cp "$app_exe" "$out/Velmor.exe"
cp "$check_exe" "$out/VelmorCheck.exe"
VELMOR_SIGN_PASSWORD_FILE=$samples/test-signer.password "$sign" "$out/Velmor.exe" "$out/VelmorCheck.exe" \
  >"$work/sign-programs.out" 2>&1 || fail "signing the programs failed"
# The setup as its build makes it (the defines file holds that command
# line), packing the signed program.
mapfile -t defines < <(grep -v -e '^-DAPP_EXE=' -e '^-DOUTFILE=' "$setup.defines")
signed_setup=$out/$(basename "$setup")
VELMOR_SIGN_PASSWORD=$password makensis -V2 -WX -NOCD -INPUTCHARSET UTF8 "${defines[@]}" \
  "-DAPP_EXE=$out/Velmor.exe" "-DOUTFILE=$signed_setup" "$nsi" >"$work/makensis.out" 2>&1 ||
  fail "makensis failed"
VELMOR_SIGN_PASSWORD=$password "$make_msi" "$out/Velmor.msi" "$version" "$out/Velmor.exe" "$icon" "$wxs" \
  >"$work/make-msi.out" 2>&1 || fail "make_msi.sh failed"
VELMOR_SIGN_PASSWORD=$password "$sign" "$out/Velmor.msi" >"$work/sign-msi.out" 2>&1 || fail "signing the MSI failed"

# Programs, uninstaller, setup, MSI: five signatures, SHA-256, the password
# in none of the arguments and none of the output.
[ "$(wc -l <"$work/osslsigncode-args.txt")" -eq 5 ] ||
  fail "osslsigncode ran $(wc -l <"$work/osslsigncode-args.txt") times, expected 5: $(cat "$work/osslsigncode-args.txt")"
grep -c -- '^sign .* -h sha256 .*-readpass ' "$work/osslsigncode-args.txt" | grep -qx 5 ||
  fail "not every signing used SHA-256 and -readpass: $(cat "$work/osslsigncode-args.txt")"
grep -q -- "-readpass $samples/test-signer.password " "$work/osslsigncode-args.txt" ||
  fail "no signing read the password file given"
grep -q -- "-readpass $TMPDIR/velmor-sign\.[^ ]*/password " "$work/osslsigncode-args.txt" ||
  fail "no signing took the password from the environment (through a private file)"
[ -z "$(ls -A "$TMPDIR")" ] || fail "sign.sh left files behind: $(ls -A "$TMPDIR")"
grep -q -- "-pass " "$work/osslsigncode-args.txt" && fail "a password was passed as an argument"
grep -rlF -- "${password#it\'s a }" "$work"/*.txt "$work"/*.out && fail "the password appears in the output above"

step "osslsigncode verify against the test root"
for file in "$out/Velmor.exe" "$out/VelmorCheck.exe" "$signed_setup" "$out/Velmor.msi"; do
  osslsigncode verify -CAfile "$samples/test-root.pem" -in "$file" >"$work/verify.out" 2>&1 ||
    fail "$(basename "$file") does not verify"
  grep -q "Signer's certificate:" "$work/verify.out" && grep -q "Velmor Test Signer" "$work/verify.out" ||
    fail "$(basename "$file") is not signed by the test signer"
done
osslsigncode verify -CAfile "$samples/test-root.pem" -in "$app_exe" >"$work/verify-unsigned.out" 2>&1 &&
  fail "the unsigned program verifies (is this check blind?)"

# --- 3. a signature and nothing else ------------------------------------------
step "the signed programs are the built ones plus a signature"
python3 "$here/signature_only.py" "$app_exe" "$out/Velmor.exe" || fail "Velmor.exe changed beyond its signature"
python3 "$here/signature_only.py" "$check_exe" "$out/VelmorCheck.exe" || fail "VelmorCheck.exe changed beyond its signature"

# --- 4. under Wine -------------------------------------------------------------
step "the signed setup installs and its signed uninstaller removes"
program_dir=$local_app_data/Programs/Velmor
run_setup 0 "$signed_setup" /S
cmp -s "$out/Velmor.exe" "$program_dir/Velmor.exe" || fail "the installed Velmor.exe is not the signed one"
osslsigncode verify -CAfile "$samples/test-root.pem" -in "$program_dir/uninstall.exe" >"$work/verify-uninstaller.out" 2>&1 ||
  fail "the installed uninstaller does not verify"
cp "$program_dir/uninstall.exe" "$out/uninstall.exe"
run_setup 0 "$program_dir/uninstall.exe" /S
for _ in $(seq 1 40); do [ -e "$program_dir" ] || break; sleep 0.25; done
[ -e "$program_dir" ] && fail "the signed uninstaller left $(ls "$program_dir")"

step "the signed MSI installs and is removed"
run_setup 0 msiexec /i "Z:${out//\//\\}\\Velmor.msi" /qn
cmp -s "$out/Velmor.exe" "$program_dir/Velmor.exe" || fail "the MSI did not install the signed Velmor.exe"
run_setup 0 msiexec /x "Z:${out//\//\\}\\Velmor.msi" /qn
[ -e "$program_dir" ] && fail "the MSI's removal left $(ls "$program_dir")"

echo "signing checked"
exit 0
