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
# The authority's Ed25519 key is derived from this machine's identifier
# (/etc/machine-id), so every build on one machine makes the same key and
# the same subject: a home that installed the authority of an earlier build
# still trusts the server certificates of a clean rebuild. Without a machine
# identifier the key is random.
set -euo pipefail
resources=${1:?resources dir}
out=${2:?certificate dir}
mkdir -p "$resources" "$out"
cd "$out"

seed=""
for f in /etc/machine-id /var/lib/dbus/machine-id; do
  if [ -s "$f" ]; then
    seed=$(openssl dgst -sha256 -mac HMAC -macopt key:velmora-server-ca "$f" | awk '{print $NF}')
    break
  fi
done
[ -n "$seed" ] || seed=$(openssl rand -hex 32)
# PKCS#8 wrapping of a raw Ed25519 private key (RFC 8410).
printf "$(printf '302e020100300506032b657004220420%s' "$seed" | sed 's/../\\x&/g')" > ca.key.der
openssl pkey -inform DER -in ca.key.der -out ca.key 2>/dev/null
rm -f ca.key.der
chmod 600 ca.key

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
openssl req -x509 -new -key ca.key -config ca.cnf -days 3650 -set_serial 1 -out ca.pem 2>/dev/null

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

openssl x509 -in ca.pem -outform DER -out "$resources/ServerSecureCA.cer"
