#!/usr/bin/env bash
# Regenerates the test CA and the local test site's certificate (127.0.0.1 and
# localhost). Outputs are checked in; the CA key is thrown away, so a new
# server certificate always comes with a new CA. 127.0.0.1 is also a DNS name:
# libcurl's Schannel backend, which checks a certificate from a CA file itself,
# compares only DNS names with the host.
set -euo pipefail
cd "$(dirname "$0")"

DAYS=36525
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$work/ca.key" -out ca.pem -days "$DAYS" -subj "/CN=Pellmoor Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout server.key -out "$work/server.csr" -subj "/CN=localhost"

cat >"$work/server.ext" <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EXT

openssl x509 -req -in "$work/server.csr" -CA ca.pem -CAkey "$work/ca.key" -CAcreateserial \
  -CAserial "$work/ca.srl" -days "$DAYS" -extfile "$work/server.ext" -out server.pem
