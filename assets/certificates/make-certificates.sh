#!/usr/bin/env bash
# Makes the certificate authority of the services and the local test
# server's certificates with openssl.
#   make-certificates.sh RESOURCES_DIR CERT_DIR
# RESOURCES_DIR gets "ServerSecureCA.cer" (the authority, DER), which the
# game installs in the keychain once per home. CERT_DIR (in the build tree)
# gets the authority's key and certificate and two server certificates for
# localhost / 127.0.0.1: "server.pem" signed by the authority and
# "unrelated-server.pem" signed by an unrelated one.
#
# The authority's Ed25519 key is made at random by the first run in a
# build tree and stays there (mode 0600, never in the source tree or the
# bundle); later runs in the same tree keep the authority, so a home that
# installed it stays trusting the test server. A new build tree makes a new
# authority: ServerSecureCA.cer differs from build tree to build tree.
set -euo pipefail
resources=${1:?resources dir}
out=${2:?certificate dir}
mkdir -p "$resources"
resources=$(cd "$resources" && pwd)
umask 077  # every key is made readable by its owner only
mkdir -p "$out"
chmod 700 "$out"
cd "$out"

cat > ca.cnf <<'CNF'
[req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca
[dn]
O = Velmora
CN = Velmora Server CA
[v3_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
# "ca.random" marks an authority made here at random; any other (one of an
# older build, whose key was derived from the machine's identifier) is
# replaced.
if [ ! -f ca.random ] || [ ! -s ca.key ] || [ ! -s ca.pem ] ||
   [ "$(openssl pkey -in ca.key -pubout 2>/dev/null)" != "$(openssl x509 -in ca.pem -noout -pubkey 2>/dev/null)" ]; then
  rm -f ca.random ca.key ca.pem
  openssl genpkey -algorithm ed25519 -out ca.key 2>/dev/null
  openssl req -x509 -new -key ca.key -config ca.cnf -days 3650 -set_serial 1 -out ca.pem 2>/dev/null
  touch ca.random
fi
chmod 600 ca.key

cat > server.ext <<'EXT'
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
authorityKeyIdentifier = keyid
EXT

server_cert() {  # name ca-cert ca-key
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$1.key" \
    -subj "/O=Velmora/CN=localhost" -out "$1.csr" 2>/dev/null
  openssl x509 -req -in "$1.csr" -CA "$2" -CAkey "$3" -set_serial "0x$(openssl rand -hex 8)" -days 825 \
    -extfile server.ext -out "$1.pem" 2>/dev/null
  rm -f "$1.csr"
  chmod 600 "$1.key"
}
server_cert server ca.pem ca.key

# An authority nobody trusts, and its server.
openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout unrelated-ca.key \
  -config ca.cnf -subj "/O=Elsewhere/CN=Unrelated CA" -days 3650 -out unrelated-ca.pem 2>/dev/null
server_cert unrelated-server unrelated-ca.pem unrelated-ca.key

# The certificate (public) goes into the bundle, readable by all.
(umask 022 && openssl x509 -in ca.pem -outform DER -out "$resources/ServerSecureCA.cer")
chmod 644 "$resources/ServerSecureCA.cer"
