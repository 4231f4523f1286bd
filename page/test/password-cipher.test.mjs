import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { describe, it } from 'node:test';
import { decryptWithPassphrase, encryptWithPassphrase } from '../src/password-cipher.js';

const PASSPHRASE = 'TEST-PASSPHRASE-ÄÖ-42';

function openssl(args, input) {
  return execFileSync('openssl', ['enc', '-aes-256-cbc', '-md', 'md5', '-a', '-A', ...args, '-pass', `pass:${PASSPHRASE}`], {
    input,
    stdio: ['pipe', 'pipe', 'ignore'], // openssl warns about its key derivation on stderr
  });
}

const PASSWORDS = ['a', 'hunter2', '15 bytes long!!', 'sixteen bytes!!!', 'pässwörd with ünïcode ✓', ' spaces ', 'x'.repeat(100)];

describe('stored password format', () => {
  it('has the Salted__ marker, a fresh salt and the padded length', () => {
    const cases = [
      { password: 'a', length: 44 },
      { password: '15 bytes long!!', length: 44 },
      { password: 'sixteen bytes!!!', length: 64 },
      { password: 'y'.repeat(31), length: 64 },
    ];
    for (const { password, length } of cases) {
      const stored = encryptWithPassphrase(password, PASSPHRASE);
      assert.match(stored, /^U2FsdGVkX1[A-Za-z0-9+/]+={0,2}$/, password);
      assert.equal(stored.length, length, password);
    }
  });

  it('gives two different texts for the same password, each decrypting to it', () => {
    const first = encryptWithPassphrase('same', PASSPHRASE);
    const second = encryptWithPassphrase('same', PASSPHRASE);
    assert.notEqual(first, second);
    assert.equal(decryptWithPassphrase(first, PASSPHRASE), 'same');
    assert.equal(decryptWithPassphrase(second, PASSPHRASE), 'same');
  });

  it('derives key and IV as openssl does for the same salt', () => {
    const salt = Uint8Array.from([1, 2, 3, 4, 5, 6, 7, 8]);
    const stored = Buffer.from(encryptWithPassphrase('hunter2', PASSPHRASE, salt), 'base64');
    assert.deepEqual([...stored.subarray(0, 16)], [...Buffer.from('Salted__'), ...salt]);
    // With an explicit salt openssl writes the bare cipher text, without the header.
    const expected = execFileSync(
      'openssl',
      ['enc', '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-S', '0102030405060708', '-pass', `pass:${PASSPHRASE}`],
      { input: 'hunter2', stdio: ['pipe', 'pipe', 'ignore'] },
    ).toString();
    assert.equal(stored.subarray(16).toString('base64'), expected);
  });
});

describe('openssl interoperability', () => {
  for (const password of PASSWORDS) {
    it(`openssl decrypts the page's text of ${JSON.stringify(password.slice(0, 20))}`, () => {
      const stored = encryptWithPassphrase(password, PASSPHRASE);
      assert.equal(openssl(['-d'], stored + '\n').toString('utf8'), password);
    });
    it(`the page decrypts openssl's text of ${JSON.stringify(password.slice(0, 20))}`, () => {
      const stored = openssl(['-salt'], Buffer.from(password, 'utf8')).toString().trim();
      assert.equal(decryptWithPassphrase(stored, PASSPHRASE), password);
    });
  }
});

describe('decryption failures', () => {
  const valid = encryptWithPassphrase('hunter2', PASSPHRASE);
  const cases = [
    { name: 'not Base64', stored: '%%%not base64%%%', message: /not valid Base64/ },
    { name: 'no marker', stored: Buffer.from('NotSalt_12345678' + 'x'.repeat(16)).toString('base64'), message: /Salted__ marker/ },
    { name: 'empty text', stored: '', message: /Salted__ marker/ },
    { name: 'marker and salt only', stored: Buffer.from('Salted__12345678').toString('base64'), message: /invalid length/ },
    { name: 'cut cipher text', stored: Buffer.from(valid, 'base64').subarray(0, 24).toString('base64'), message: /invalid length/ },
    { name: 'another passphrase', stored: valid, passphrase: 'OTHER-PASSPHRASE', message: /could not be decrypted|UTF-8/ },
  ];
  for (const { name, stored, passphrase = PASSPHRASE, message } of cases) {
    it(`raises an error for ${name}`, () => {
      assert.throws(() => decryptWithPassphrase(stored, passphrase), message);
    });
  }
});
