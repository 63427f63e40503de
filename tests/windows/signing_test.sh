#!/usr/bin/env bash
# The signed Windows release, made by make-archive.sh with a throwaway
# self-signed certificate and a time-stamp server of its own on 127.0.0.1:
# each signed program verifies against that certificate with its time stamp;
# the signed archive holds the unsigned one's files, byte for byte apart from
# the signatures; and a signing that fails leaves no archive behind.
#   signing_test.sh BUILD_DIR DEPS_PREFIX UNSIGNED_ZIP
set -euo pipefail
# Nothing of a real signing may reach the test's.
unset PELLMOOR_SIGN_PASSWORD PELLMOOR_TIMESTAMP_URL

if [ $# -ne 3 ]; then
  echo "usage: $0 BUILD_DIR DEPS_PREFIX UNSIGNED_ZIP" >&2
  exit 2
fi
build=$(realpath "$1") deps=$(realpath "$2") unsigned_zip=$(realpath "$3")
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
make_archive=$repo/packaging/windows/make-archive.sh
SIGNED=(pellmoor.exe pellmoor-cli.exe)

work=$(mktemp -d)
tsa_pid=""
finish() {
  [ -z "$tsa_pid" ] || kill "$tsa_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT
cd "$work"

fail() {
  echo "signing test: $*" >&2
  exit 1
}

# A code-signing certificate in a .pfx, and a time-stamp authority's, both
# self-signed; the passwords travel by environment, as the release's does.
password="throwaway-$RANDOM$RANDOM"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=Pellmoor Test Publisher' \
  -addext extendedKeyUsage=codeSigning -keyout signer.key -out signer.pem 2>/dev/null
PASSWORD=$password openssl pkcs12 -export -inkey signer.key -in signer.pem -out signer.pfx -passout env:PASSWORD
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj '/CN=Pellmoor Test Time Stamps' \
  -addext extendedKeyUsage=critical,timeStamping -keyout tsa.key -out tsa.pem 2>/dev/null
echo 01 >tsa.serial
cat >tsa.cnf <<'CNF'
[tsa]
default_tsa = here
[here]
serial = tsa.serial
signer_cert = tsa.pem
signer_key = tsa.key
certs = tsa.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
CNF
# RFC 3161 over HTTP: a time-stamp query in, openssl's reply out.
cat >tsa.py <<'PY'
import http.server, subprocess
class TimeStamps(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers["Content-Length"]))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "/dev/stdin",
                                "-out", "/dev/stdout"], input=query, capture_output=True, check=True).stdout
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamps)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 tsa.py >tsa.port &
tsa_pid=$!
for _ in $(seq 50); do
  [ -s tsa.port ] && break
  sleep 0.1
done
[ -s tsa.port ] || fail "the time-stamp server did not start"
tsa_url=http://127.0.0.1:$(cat tsa.port)/

# make-archive.sh --sign with PASSWORD (none, wrong or right) and a time-stamp
# server; the password is exported by the shell, so it is on no command line.
sign_archive() {
  local which=$1 timestamp_url=$2 zip=$3
  (
    case $which in
      right) export PELLMOOR_SIGN_PASSWORD=$password ;;
      wrong) export PELLMOOR_SIGN_PASSWORD=wrong-$password ;;
    esac
    [ -z "$timestamp_url" ] || export PELLMOOR_TIMESTAMP_URL=$timestamp_url
    exec "$make_archive" "$build" "$deps" "$zip" --sign signer.pfx
  ) >out.log 2>&1
  local status=$?
  ! grep -qF -- "$password" out.log || fail "the password shows in make-archive's output"
  return "$status"
}

# Each failure leaves no archive, not even one that an earlier run left. Nothing
# answers on port 9: a time stamp that cannot be had fails the signing.
while IFS='|' read -r case which timestamp_url expected; do
  echo "stale" >failed.zip
  if sign_archive "$which" "$timestamp_url" failed.zip; then
    fail "$case: signing succeeded"
  fi
  grep -q -- "$expected" out.log || fail "$case: expected '$expected' in: $(cat out.log)"
  [ ! -e failed.zip ] || fail "$case: an archive is left at the target"
done <<'CASES'
no password|none||PELLMOOR_SIGN_PASSWORD, which is not set
wrong password|wrong||could not be signed
time stamp server down|right|http://127.0.0.1:9/|could not be signed
CASES

sign_archive right "$tsa_url" signed.zip || fail "signing failed: $(cat out.log)"

mkdir unsigned signed
(cd unsigned && unzip -q "$unsigned_zip")
(cd signed && unzip -q ../signed.zip)
diff <(cd unsigned && find . | sort) <(cd signed && find . | sort) >/dev/null ||
  fail "the signed archive's files differ from the unsigned one's: $(diff <(cd unsigned && find . | sort) <(cd signed && find . | sort))"

# A signed program is its unsigned self plus, beyond its end, the padding and
# the signature; inside, only the PE checksum and the certificate table's
# entry in the optional header change.
only_signature_added() {
  local unsigned=$1 signed=$2 size pe
  size=$(stat -c %s "$unsigned")
  [ "$(stat -c %s "$signed")" -gt "$size" ] || return 1
  pe=$(od -An -tu4 -j60 -N4 "$unsigned" | tr -d ' ')
  [ "$(od -An -tx2 -j$((pe + 24)) -N2 "$unsigned" | tr -d ' ')" = 020b ] || fail "$unsigned is not PE32+"
  local checksum=$((pe + 24 + 64)) certificates=$((pe + 24 + 144)) offset
  while read -r offset _; do
    offset=$((offset - 1))
    ((offset >= checksum && offset < checksum + 4)) && continue
    ((offset >= certificates && offset < certificates + 8)) && continue
    return 1
  done < <(cmp -l "$unsigned" <(head -c "$size" "$signed") || true)
}

signed_count=0
while IFS= read -r -d '' file; do
  name=${file#./}
  if [[ " ${SIGNED[*]} " == *" ${name#Pellmoor/} "* ]]; then
    osslsigncode verify -CAfile signer.pem -TSA-CAfile tsa.pem -in "signed/$name" >verify.log 2>&1 ||
      fail "$name does not verify: $(cat verify.log)"
    grep -q '^Message digest algorithm *: SHA256' verify.log || fail "$name is not signed with SHA-256"
    grep -q 'Timestamp Server Signature verification: ok' verify.log || fail "$name has no time stamp"
    only_signature_added "unsigned/$name" "signed/$name" || fail "$name changed beyond its signature"
    signed_count=$((signed_count + 1))
  else
    cmp -s "unsigned/$name" "signed/$name" || fail "$name is not the unsigned archive's"
  fi
done < <(cd unsigned && find . -type f -print0)
[ "$signed_count" -eq ${#SIGNED[@]} ] || fail "signed $signed_count programs, expected ${#SIGNED[@]}"
echo "signing test: ${SIGNED[*]} signed and time-stamped; every other file as unsigned"
