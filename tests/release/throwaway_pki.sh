#!/bin/bash
# Makes a throwaway code-signing identity in <dir>, which must lie outside the
# repository and the build trees: a CA (ca.pem), a code-signing certificate
# it issued (signer.pem) and its key (signer.key), the two as a PKCS#12 file
# (signer.p12) under the password in the file pass, a SoftHSM token
# (softhsm2.conf, tokens/) holding the same key under the PIN in the file pin,
# as object "signer" of token "halvenor-test", and a time-stamping authority
# the CA certified (tsa/: tsa.pem, tsa.key and tsa.cnf, the configuration of
# openssl ts -reply). Valid for two days.
#
#   throwaway_pki.sh <dir>
set -euo pipefail
dir=$1
cd "$dir"

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=halvenor-fix throwaway CA" \
    -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout signer.key -out signer.csr \
    -subj "/CN=halvenor-fix throwaway signer" 2>/dev/null
cat >signer.ext <<'EOF'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=codeSigning
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid
EOF
openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile signer.ext -out signer.pem 2>/dev/null

mkdir tsa
openssl req -newkey rsa:2048 -nodes -keyout tsa/tsa.key -out tsa/tsa.csr \
    -subj "/CN=halvenor-fix throwaway TSA" 2>/dev/null
printf '%s\n' basicConstraints=critical,CA:FALSE keyUsage=critical,digitalSignature \
    extendedKeyUsage=critical,timeStamping >tsa/tsa.ext
openssl x509 -req -in tsa/tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
    -extfile tsa/tsa.ext -out tsa/tsa.pem 2>/dev/null
echo 01 >tsa/serial
cat >tsa/tsa.cnf <<EOF
[tsa]
default_tsa = tsa_config
[tsa_config]
serial = $PWD/tsa/serial
signer_cert = $PWD/tsa/tsa.pem
certs = $PWD/ca.pem
signer_key = $PWD/tsa/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
EOF
rm -f ca.key signer.csr signer.ext tsa/tsa.csr tsa/tsa.ext

# Random secrets, made here and never printed.
openssl rand -hex 16 | tr -d '\n' >pass
openssl rand -hex 4 | tr -d '\n' >pin
openssl pkcs12 -export -inkey signer.key -in signer.pem -certfile ca.pem -out signer.p12 \
    -name signer -passout file:pass

mkdir tokens
printf 'directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n' "$PWD" >softhsm2.conf
export SOFTHSM2_CONF=$PWD/softhsm2.conf
so_pin=$(openssl rand -hex 4)
softhsm2-util --init-token --free --label halvenor-test --pin "$(cat pin)" --so-pin "$so_pin" >/dev/null
openssl pkcs8 -topk8 -nocrypt -in signer.key -out signer.p8
softhsm2-util --import signer.p8 --token halvenor-test --label signer --id 01 --pin "$(cat pin)" >/dev/null
rm -f signer.p8
