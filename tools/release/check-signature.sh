#!/bin/sh
# Checks the signature of a site's manifest with the openssl tool alone, apart
# from velmor-release:  check-signature.sh SITE_FOLDER PUBLIC_KEY_FILE
# The public key file is the one keygen wrote beside the secret key (PEM).
# Prints "Verified OK" and ends with status 0 when the key signed manifest.json.
set -eu
site=$1
public_key=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# manifest.json.sig holds Base64 of r then s, 32 bytes each; openssl reads
# an ECDSA signature in DER, a SEQUENCE of the two INTEGERs.
tr -d ' \r\n' < "$site/manifest.json.sig" | openssl base64 -d -A -out "$work/raw"
[ "$(wc -c < "$work/raw")" -eq 64 ] || { echo "manifest.json.sig is not 64 bytes of Base64" >&2; exit 1; }
r=$(head -c 32 "$work/raw" | od -An -v -tx1 | tr -d ' \n')
s=$(tail -c 32 "$work/raw" | od -An -v -tx1 | tr -d ' \n')
printf 'asn1=SEQUENCE:signature\n[signature]\nr=INTEGER:0x%s\ns=INTEGER:0x%s\n' "$r" "$s" > "$work/signature.cnf"
openssl asn1parse -genconf "$work/signature.cnf" -out "$work/signature.der" -noout
openssl dgst -sha256 -verify "$public_key" -signature "$work/signature.der" "$site/manifest.json"
