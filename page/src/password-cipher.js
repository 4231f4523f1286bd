// Reversible password storage in OpenSSL's salted passphrase format, so that
// `openssl enc -aes-256-cbc -md md5 -a -A [-d] -pass pass:...` reads and writes
// the same texts: Base64("Salted__" ‖ salt ‖ AES-256-CBC(PKCS#7)), with key and
// IV from EVP_BytesToKey over MD5 with one iteration.
import { cbc } from '@noble/ciphers/aes.js';
import { md5 } from '@noble/hashes/legacy.js';

const MARKER = new TextEncoder().encode('Salted__');
const SALT_LENGTH = 8;
const KEY_LENGTH = 32;
const IV_LENGTH = 16;
const BLOCK_LENGTH = 16;

function concatBytes(...parts) {
  const out = new Uint8Array(parts.reduce((sum, part) => sum + part.length, 0));
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

/** EVP_BytesToKey(MD5, count 1): D1 = MD5(P‖S), Dn = MD5(Dn-1‖P‖S). */
export function deriveKeyAndIv(passphraseBytes, salt) {
  let material = new Uint8Array(0);
  let block = new Uint8Array(0);
  while (material.length < KEY_LENGTH + IV_LENGTH) {
    block = md5(concatBytes(block, passphraseBytes, salt));
    material = concatBytes(material, block);
  }
  return {
    key: material.slice(0, KEY_LENGTH),
    iv: material.slice(KEY_LENGTH, KEY_LENGTH + IV_LENGTH),
  };
}

function toBase64(bytes) {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text) {
  let binary;
  try {
    binary = atob(text);
  } catch {
    throw new Error('Stored password is not valid Base64');
  }
  return Uint8Array.from(binary, (char) => char.charCodeAt(0));
}

/** Encrypts `password` under `passphrase` with a fresh random salt. */
export function encryptWithPassphrase(password, passphrase, salt = crypto.getRandomValues(new Uint8Array(SALT_LENGTH))) {
  const { key, iv } = deriveKeyAndIv(new TextEncoder().encode(passphrase), salt);
  const cipherText = cbc(key, iv).encrypt(new TextEncoder().encode(password));
  return toBase64(concatBytes(MARKER, salt, cipherText));
}

/** Decrypts a text made by `encryptWithPassphrase` or by openssl; throws when it cannot. */
export function decryptWithPassphrase(stored, passphrase) {
  const bytes = fromBase64(String(stored));
  const header = MARKER.length + SALT_LENGTH;
  if (bytes.length < header || !MARKER.every((byte, i) => bytes[i] === byte)) {
    throw new Error('Stored password lacks the Salted__ marker');
  }
  const cipherText = bytes.subarray(header);
  if (cipherText.length === 0 || cipherText.length % BLOCK_LENGTH !== 0) {
    throw new Error('Stored password has a cipher text of invalid length');
  }
  const { key, iv } = deriveKeyAndIv(new TextEncoder().encode(passphrase), bytes.subarray(MARKER.length, header));
  let plain;
  try {
    plain = cbc(key, iv).decrypt(cipherText);
  } catch {
    throw new Error('Stored password could not be decrypted (wrong passphrase or damaged text)');
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(plain);
  } catch {
    throw new Error('Stored password does not decrypt to UTF-8 text');
  }
}
