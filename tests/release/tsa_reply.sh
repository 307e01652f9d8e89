#!/bin/bash
# A time-stamping authority's answer to one HTTP request, for socat: reads an
# RFC 3161 query posted on standard input and writes the reply that
# openssl ts makes with the configuration <dir>/tsa.cnf.
#
#   tsa_reply.sh [<dir>]   (by default $TSA_DIR)
set -eu
dir=${1:-$TSA_DIR}
length=0
while IFS=$'\r' read -r line && [ -n "$line" ]; do
    case ${line,,} in content-length:*) length=${line#*: } ;; esac
done
head -c "$length" >"$dir/query.tsq"
openssl ts -reply -config "$dir/tsa.cnf" -queryfile "$dir/query.tsq" -out "$dir/reply.tsr" 2>>"$dir/reply.log"
printf 'HTTP/1.0 200 OK\r\nContent-Type: application/timestamp-reply\r\nContent-Length: %s\r\n\r\n' \
    "$(stat -c %s "$dir/reply.tsr")"
cat "$dir/reply.tsr"
