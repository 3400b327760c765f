#!/usr/bin/env bash
# Makes a throwaway home folder whose certificate store (~/.pki/nssdb, where the
# embedded web view looks on Linux) trusts the stand-in's CA, so that a web
# view started with HOME pointing there accepts the stand-in's TLS ports and
# still refuses the untrusted and mismatched ones.
#   make_nss_home.sh CERT_DIR      (CERT_DIR as made by make_certs.py)
# Leaves CERT_DIR/nss-home; needs certutil (libnss3-tools).
set -euo pipefail
certs=$(cd "$1" && pwd)
home="$certs/nss-home"
db="$home/.pki/nssdb"
if [[ -f "$db/.complete" && "$db/.complete" -nt "$certs/ca.pem" ]]; then
  exit 0
fi
work=$(mktemp -d "$certs/.nss-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/.pki/nssdb"
certutil -N -d "sql:$work/.pki/nssdb" --empty-password
certutil -A -d "sql:$work/.pki/nssdb" -n "zldk stand-in CA" -t "C,," -i "$certs/ca.pem"
touch "$work/.pki/nssdb/.complete"
rm -rf "$home"
mv "$work" "$home"
chmod 700 "$home"
trap - EXIT
