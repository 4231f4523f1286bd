// Stored passwords under the player's own key: the built page in Chromium with
// a stand-in host whose `get_credential_key` answers as a keyring would, and
// the cipher texts checked with the openssl tool.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, afterEach, before, describe, it } from 'node:test';
import { encryptWithPassphrase } from '../src/password-cipher.js';
import {
  PASSPHRASE,
  bridgeCalls,
  logLines,
  openLauncher,
  startBrowser,
  waitForCalls,
  waitForText,
} from './support/browser.mjs';

const KEY = 'q0Vx3l3jJm0yY9yQx3D1s6cQmJp1b2Wm1f0o8kZ8p5E=';
const KEYRING = { get_credential_key: { value: { key: KEY, source: 'keyring' } } };
const BUILT_IN_LINE = '[INFO] Stored passwords are protected by the built-in passphrase only (no desktop keyring)';

/** The password openssl reads from `stored` under `passphrase`, or null when it cannot. */
function opensslDecrypt(stored, passphrase) {
  try {
    return execFileSync('openssl', ['enc', '-d', '-aes-256-cbc', '-md', 'md5', '-a', '-A', '-pass', `pass:${passphrase}`], {
      input: `${stored}\n`,
      stdio: ['pipe', 'pipe', 'ignore'], // openssl warns about its key derivation on stderr
    }).toString('utf8');
  } catch {
    return null;
  }
}

function character(id, username, passwordHash, quickLaunch = false) {
  return { id, username, passwordHash, quickLaunch, createdAt: '2025-10-23T08:15:02.417Z' };
}

let browser;
before(async () => {
  browser = await startBrowser();
});
afterEach(() => browser.closePages());
after(() => browser.close());

async function addCharacter(page, username, password) {
  await page.click('#characterManagement');
  await page.fill('#newUsername', username);
  await page.fill('#newPassword', password);
  await page.click('#addCharacterBtn');
  await page.waitForSelector('#customAlertModal.active');
  await page.click('#alertOkBtn');
}

describe('the credential key', () => {
  it("encrypts a new character's password under the keyring's key, not the built-in passphrase", async () => {
    const { page } = await openLauncher(browser, { answers: KEYRING });
    await waitForText(page, '#status', 'Ready to play!');
    await addCharacter(page, 'Aldric', 'pässwört 1');
    const [saved] = (await bridgeCalls(page, 'save_characters')).at(-1).args.characters;
    assert.equal(opensslDecrypt(saved.passwordHash, KEY), 'pässwört 1');
    assert.notEqual(opensslDecrypt(saved.passwordHash, PASSPHRASE), 'pässwört 1');
    assert.ok(!(await logLines(page)).includes(BUILT_IN_LINE));

    await page.click('#closeCharacterModal');
    await page.click('#playButton');
    await waitForCalls(page, 'launch_client');
    assert.deepEqual((await bridgeCalls(page, 'launch_client'))[0].args, { username: 'Aldric', password: 'pässwört 1' });
  });

  it('plays a record stored under the built-in passphrase and moves it to the key at the next save', async () => {
    const old = character('1', 'Aldric', encryptWithPassphrase('old pw', PASSPHRASE));
    const keyed = character('2', 'Brenna', encryptWithPassphrase('keyed pw', KEY));
    // Opens with neither: kept as it is rather than lost.
    const foreign = character('3', 'Cael', encryptWithPassphrase('foreign pw', 'another key'));
    const { page } = await openLauncher(browser, {
      answers: { ...KEYRING, get_characters: { value: [old, keyed, foreign] } },
    });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('#playButton');
    await waitForCalls(page, 'launch_client');
    assert.deepEqual((await bridgeCalls(page, 'launch_client'))[0].args, { username: 'Aldric', password: 'old pw' });
    assert.deepEqual(await bridgeCalls(page, 'save_characters'), [], 'start-up and PLAY change no file');

    await page.click('#characterManagement');
    await page.locator('.quick-launch-checkbox').nth(1).check();
    await waitForCalls(page, 'save_characters');
    const saved = (await bridgeCalls(page, 'save_characters'))[0].args.characters;
    assert.equal(opensslDecrypt(saved[0].passwordHash, KEY), 'old pw');
    assert.notEqual(opensslDecrypt(saved[0].passwordHash, PASSPHRASE), 'old pw');
    assert.deepEqual(
      [saved[1].passwordHash, saved[1].quickLaunch, saved[2].passwordHash],
      [keyed.passwordHash, true, foreign.passwordHash],
    );
  });

  it('wires no control before the key has arrived', async () => {
    const { page } = await openLauncher(browser, { answers: { get_credential_key: 'hold' } });
    await waitForCalls(page, 'get_config');
    await page.click('#characterManagement');
    assert.equal(await page.isVisible('#characterModal'), false);
    assert.deepEqual(await bridgeCalls(page, 'fetch_updates'), []);
    await page.evaluate((key) => window.__bridge.settle('get_credential_key', { value: { key, source: 'keyring' } }), KEY);
    await waitForText(page, '#status', 'Ready to play!');
    await addCharacter(page, 'Aldric', 'pw');
    const [saved] = (await bridgeCalls(page, 'save_characters')).at(-1).args.characters;
    assert.equal(opensslDecrypt(saved.passwordHash, KEY), 'pw');
  });

  const fallbacks = [
    { name: 'the host has no keyring', answer: { value: { key: PASSPHRASE, source: 'built-in' } } },
    { name: 'the host does not know the command', answer: { error: 'command get_credential_key not found' } },
  ];
  for (const { name, answer } of fallbacks) {
    it(`uses the built-in passphrase and says so once when ${name}`, async () => {
      const { page } = await openLauncher(browser, { answers: { get_credential_key: answer } });
      await waitForText(page, '#status', 'Ready to play!');
      await waitForCalls(page, 'write_log', 19);
      const lines = await logLines(page);
      assert.equal(lines.filter((line) => line === BUILT_IN_LINE).length, 1);
      assert.equal(lines.indexOf(BUILT_IN_LINE), lines.indexOf('[INFO] Loading characters...') + 1);
      await addCharacter(page, 'Aldric', 'pw');
      const [saved] = (await bridgeCalls(page, 'save_characters')).at(-1).args.characters;
      assert.equal(opensslDecrypt(saved.passwordHash, PASSPHRASE), 'pw');
    });
  }
});
