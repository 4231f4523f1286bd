// The built page in Chromium with a stand-in for the launcher's host bridge.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { encryptWithPassphrase } from '../src/password-cipher.js';
import {
  PASSPHRASE,
  SITE_URL,
  bridgeCalls,
  logLines,
  openAlert,
  openLauncher,
  pausedClock,
  startBrowser,
  waitForCalls,
  waitForText,
} from './support/browser.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
afterEach(() => browser.closePages());
after(() => browser.close());

function character(id, username, password, quickLaunch = false) {
  return {
    id,
    username,
    passwordHash: password === '' ? '' : encryptWithPassphrase(password, PASSPHRASE),
    quickLaunch,
    createdAt: '2025-10-23T08:15:02.417Z',
  };
}

const UPDATE_INFO = {
  updateAvailable: true,
  version: '2.3.0',
  file: { os: 'standalone', version: '2.3.0', url: null, size: 1234, hash: 'ab'.repeat(32), changelog: null },
};

describe('start-up', () => {
  it('writes the start-up log lines in order and ends ready to play', async () => {
    const { page, pageErrors } = await openLauncher(browser, { answers: {} });
    await waitForText(page, '#status', 'Ready to play!');
    await waitForCalls(page, 'write_log', 18);
    const lines = await logLines(page);
    const userAgent = await page.evaluate(() => navigator.userAgent);
    assert.deepEqual(lines.slice(0, 6), [
      '[INFO] === Velmor Launcher Starting ===',
      '[INFO] Desktop mode: true',
      `[INFO] User Agent: ${userAgent}`,
      '[INFO] Loading configuration...',
      '[INFO] Loading characters...',
      '[INFO] Setting up event listeners...',
    ]);
    assert.deepEqual(lines.slice(6, 9), [
      '[INFO] Fetching recent updates...',
      '[INFO] Starting fetchRecentUpdates()',
      `[INFO] Fetching from: ${SITE_URL}/api/updates/latest`,
    ]);
    assert.deepEqual(lines.slice(11), [
      '[INFO] Successfully got data. Updates count: 1',
      '[INFO] Rendering 1 update cards',
      '[INFO] Update cards rendered successfully',
      '[INFO] Setting up View All button',
      '[INFO] fetchRecentUpdates() completed',
      '[INFO] Checking for launcher updates...',
      '[INFO] === Launcher Initialization Complete ===',
    ]);
    const full = (await bridgeCalls(page, 'write_log'))[0].args.message;
    assert.match(full, /^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z\] \[INFO\] === Velmor Launcher Starting ===$/);
    const commands = (await bridgeCalls(page)).map((call) => call.command).filter((c) => c !== 'write_log');
    assert.deepEqual(commands, [
      'get_characters',
      'get_credential_key',
      'get_config',
      'get_characters',
      'fetch_updates',
      'check_for_updates',
    ]);
    assert.equal(await page.isEnabled('#playButton'), true);
    assert.equal(await page.isEnabled('#quickPlayButton'), false);
    assert.deepEqual(pageErrors, []);
  });

  it('does not wait for log writes: unanswered ones hold nothing up and keep their order', async () => {
    const { page } = await openLauncher(browser, { answers: { write_log: 'hold' } });
    await waitForText(page, '#status', 'Ready to play!');
    await waitForCalls(page, 'write_log', 18);
    const lines = await logLines(page);
    assert.equal(lines[0], '[INFO] === Velmor Launcher Starting ===');
    assert.equal(lines.at(-1), '[INFO] === Launcher Initialization Complete ===');
  });

  it('pulses "Checking for updates..." while the check runs', async () => {
    const { page } = await openLauncher(browser, { answers: { check_for_updates: 'hold' } });
    await waitForCalls(page, 'check_for_updates');
    await waitForText(page, '#status', 'Checking for updates...');
    assert.equal(await page.getAttribute('#status', 'class'), 'status-text loading');
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('status')).animationName), 'pulse');
    assert.equal(await page.isEnabled('#playButton'), false);
    await page.evaluate(() => window.__bridge.settle('check_for_updates', { error: 'Failed to fetch manifest: offline' }));
    await waitForText(page, '#status', 'Update check failed - Ready to play anyway');
    assert.equal(await page.getAttribute('#status', 'class'), 'status-text');
    assert.equal(await page.isEnabled('#playButton'), true);
    // Whoever helps the player reads the reason in the log.
    assert.ok((await logLines(page)).includes('[ERROR] Update check failed: Failed to fetch manifest: offline'));
  });

  it('downloads a due update, showing each progress event, then enables PLAY', async () => {
    const { page } = await openLauncher(browser, {
      answers: { check_for_updates: { value: UPDATE_INFO }, download_update: 'hold' },
    });
    await waitForCalls(page, 'download_update');
    assert.deepEqual((await bridgeCalls(page, 'download_update'))[0].args, { updateInfo: UPDATE_INFO });
    await waitForText(page, '#status', 'Downloading update...');
    assert.equal(await page.isVisible('#progressContainer'), true);
    await page.evaluate(() => window.__bridge.emit('download-progress', { percentage: 42.5, speed: '812.30', eta: 7 }));
    await waitForText(page, '#progressDetails', '42.5% - 812.30 KB/s - ETA: 7s');
    assert.equal(await page.evaluate(() => document.getElementById('progressFill').style.width), '42.5%');
    assert.equal(await page.isEnabled('#playButton'), false);
    await page.evaluate(() => window.__bridge.settle('download_update', { value: null }));
    await waitForText(page, '#status', 'Update complete - Ready to play!');
    assert.equal(await page.isVisible('#progressContainer'), false);
    assert.equal(await page.isEnabled('#playButton'), true);
  });

  it('reports a failed download and keeps PLAY disabled', async () => {
    const error = `Hash mismatch! Expected: ${'ab'.repeat(32)}, Got: ${'cd'.repeat(32)}`;
    const { page } = await openLauncher(browser, {
      answers: { check_for_updates: { value: UPDATE_INFO }, download_update: { error } },
    });
    await waitForText(page, '#status', `Download failed: ${error}`);
    assert.equal(await page.isVisible('#progressContainer'), false);
    assert.equal(await page.isEnabled('#playButton'), false);
    assert.ok((await logLines(page)).includes(`[ERROR] Download failed: ${error}`));
  });

  it('skips news items that are not posts and always goes on to the update check', async () => {
    const post = { id: 3, title: 'Patch notes', slug: 'patch-notes', date: '2025-11-05T23:21:24+00:00' };
    const { page, pageErrors } = await openLauncher(browser, {
      answers: {
        fetch_updates: {
          value: { success: true, updates: [post, null, 7, 'text', [1], { id: 4, title: 'No slug or date' }] },
        },
      },
    });
    await waitForText(page, '#status', 'Ready to play!');
    assert.deepEqual(await page.locator('.update-card h4').allTextContents(), ['Patch notes']);
    const lines = await logLines(page);
    for (const item of [2, 3, 4, 5, 6]) {
      assert.ok(lines.includes(`[INFO] Skipping update ${item}: not a post with id, title, slug and date`), `item ${item}`);
    }
    assert.ok(lines.includes('[INFO] Rendering 1 update cards'));
    assert.equal((await bridgeCalls(page, 'check_for_updates')).length, 1);
    assert.deepEqual(pageErrors, []);
  });

  it('shows "No updates available" when no item of the news is a post', async () => {
    const { page } = await openLauncher(browser, {
      answers: { fetch_updates: { value: { success: true, updates: [null] } } },
    });
    await waitForText(page, '#status', 'Ready to play!');
    assert.equal(await page.textContent('.update-cards'), 'No updates available');
  });
});

describe('PLAY', () => {
  const cases = [
    { name: 'no character', characters: [], sent: { username: '', password: '' } },
    {
      name: 'the selected character',
      characters: [character('1', 'Aldric', 'pw one'), character('2', 'Brenna', 'pässwört 2', true)],
      sent: { username: 'Brenna', password: 'pässwört 2' },
    },
    { name: 'a character without a password', characters: [character('1', 'Aldric', '')], sent: { username: 'Aldric', password: '' } },
  ];
  for (const { name, characters, sent } of cases) {
    it(`launches with ${name} and is ready again 2000 ms later`, async () => {
      const { page } = await openLauncher(browser, {
        answers: { get_characters: { value: characters } },
        beforeLoad: pausedClock,
      });
      await waitForText(page, '#status', 'Ready to play!');
      await page.click('#playButton');
      await waitForText(page, '#status', 'Client launched successfully');
      assert.deepEqual((await bridgeCalls(page, 'launch_client')).map((c) => c.args), [sent]);
      assert.equal(await page.textContent('#playButtonText'), 'LAUNCHED');
      assert.equal(await page.isEnabled('#playButton'), false);
      await page.clock.runFor(1999);
      assert.equal(await page.textContent('#playButtonText'), 'LAUNCHED');
      await page.clock.runFor(1);
      await waitForText(page, '#playButtonText', 'PLAY');
      await waitForText(page, '#status', 'Ready to play!');
      assert.equal(await page.isEnabled('#playButton'), true);
    });
  }

  it('with close-on-launch counts down and closes the window', async () => {
    const { page } = await openLauncher(browser, {
      answers: { get_config: { value: { closeOnLaunch: true, autoUpdate: true, closeDelay: 2 } } },
      beforeLoad: pausedClock,
    });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('#playButton');
    await waitForText(page, '#status', 'Closing in 2 seconds...');
    await page.clock.runFor(1000);
    await waitForText(page, '#status', 'Closing in 1 seconds...');
    assert.deepEqual(await bridgeCalls(page, 'window.close'), []);
    await page.clock.runFor(1000);
    await waitForCalls(page, 'window.close');
    assert.equal(await page.textContent('#status'), 'Closing in 1 seconds...');
    assert.equal(await page.textContent('#playButtonText'), 'LAUNCHED');
    assert.equal(await page.isEnabled('#playButton'), false);
  });

  const failures = [
    { name: 'the host refuses', answers: { launch_client: { error: 'Client JAR not found' } }, characters: [], status: 'Launch failed: Client JAR not found' },
    {
      name: 'the stored password cannot be decrypted',
      answers: {},
      characters: [{ ...character('1', 'Aldric', 'x'), passwordHash: 'U2FsdGVkX19hYmNkZWZnaA==' }],
      status: 'Launch failed: Error: Stored password has a cipher text of invalid length',
    },
  ];
  for (const { name, answers, characters, status } of failures) {
    it(`reports a failure when ${name} and offers PLAY again`, async () => {
      const { page } = await openLauncher(browser, { answers: { ...answers, get_characters: { value: characters } } });
      await waitForText(page, '#status', 'Ready to play!');
      await page.click('#playButton');
      await waitForText(page, '#status', status);
      assert.equal(await page.textContent('#playButtonText'), 'PLAY');
      assert.equal(await page.isEnabled('#playButton'), true);
      assert.ok((await logLines(page)).includes(`[ERROR] ${status}`));
    });
  }
});

describe('QUICK PLAY', () => {
  const cases = [
    {
      characters: [character('1', 'Aldric', 'pw1', true), character('2', 'Brenna', 'pw2'), character('3', 'Cael', 'pw3', true)],
      count: '2 characters enabled',
      credentials: [
        { username: 'Aldric', password: 'pw1' },
        { username: 'Cael', password: 'pw3' },
      ],
      status: 'Launched 2 clients with Quick Play',
    },
    {
      characters: [character('1', 'Aldric', 'pw1'), character('2', 'Brenna', 'pw2', true)],
      count: '1 character enabled',
      credentials: [{ username: 'Brenna', password: 'pw2' }],
      status: 'Launched 1 client with Quick Play',
    },
  ];
  for (const { characters, count, credentials, status } of cases) {
    it(`launches ${credentials.length} enabled character(s): "${status}"`, async () => {
      const { page } = await openLauncher(browser, {
        answers: { get_characters: { value: characters }, check_for_updates: 'hold' },
        beforeLoad: pausedClock,
      });
      // QUICK PLAY does not wait for the update check.
      await waitForCalls(page, 'check_for_updates');
      await waitForText(page, '#quickPlayCount', count);
      await page.click('#quickPlayButton');
      await waitForText(page, '#status', status);
      assert.deepEqual((await bridgeCalls(page, 'launch_quick_play')).map((c) => c.args), [{ credentials }]);
      assert.equal(await page.isEnabled('#quickPlayButton'), false);
      assert.equal(await page.isEnabled('#playButton'), false);
      await page.clock.runFor(2000);
      await waitForText(page, '#status', 'Ready to play!');
      assert.equal(await page.isEnabled('#quickPlayButton'), true);
      assert.equal(await page.textContent('#quickPlayCount'), count);
    });
  }

  it('reports a failed launch', async () => {
    const { page } = await openLauncher(browser, {
      answers: {
        get_characters: { value: [character('1', 'Aldric', 'pw1', true)] },
        launch_quick_play: { error: 'Failed to launch client 1 for Aldric with java: program not found' },
      },
    });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('#quickPlayButton');
    const status = 'Quick Play launch failed: Failed to launch client 1 for Aldric with java: program not found';
    await waitForText(page, '#status', status);
    assert.equal(await page.isEnabled('#quickPlayButton'), true);
    assert.ok((await logLines(page)).includes(`[ERROR] ${status}`));
  });
});

describe('dialogs', () => {
  it('puts the alert on top of the Character Management dialog, where it takes the clicks', async () => {
    const { page } = await openLauncher(browser, { answers: { get_characters: { value: [character('1', 'Aldric', 'pw')] } } });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('#characterManagement');
    await page.fill('#newUsername', '  aldric ');
    await page.fill('#newPassword', 'pw');
    await page.click('#addCharacterBtn');
    assert.deepEqual(await openAlert(page), {
      title: 'Error',
      message: 'Character with this username already exists',
      ok: 'OK',
      cancelShown: false,
    });
    const onTop = await page.evaluate(() => {
      const ok = document.getElementById('alertOkBtn').getBoundingClientRect();
      return document.elementFromPoint(ok.x + ok.width / 2, ok.y + ok.height / 2)?.id;
    });
    assert.equal(onTop, 'alertOkBtn');
    await page.click('#alertOkBtn');
    assert.equal(await page.isVisible('#customAlertModal'), false);
    assert.equal(await page.isVisible('#characterModal'), true);
    assert.equal(await page.inputValue('#newUsername'), '  aldric ');
  });

  it('adds a character, then deletes it after confirmation', async () => {
    const { page } = await openLauncher(browser, { answers: {} });
    await waitForText(page, '#status', 'Ready to play!');
    assert.equal(await page.isDisabled('#characterSelect'), true);
    await page.click('#characterManagement');
    await page.fill('#newUsername', ' Aldric ');
    await page.fill('#newPassword', 'secret');
    await page.check('#newQuickLaunch');
    await page.click('#addCharacterBtn');
    assert.equal((await openAlert(page)).message, 'Character "Aldric" added successfully!');
    await page.click('#alertOkBtn');
    assert.deepEqual(
      [await page.inputValue('#newUsername'), await page.inputValue('#newPassword'), await page.isChecked('#newQuickLaunch')],
      ['', '', false],
    );
    const saved = (await bridgeCalls(page, 'save_characters')).at(-1).args.characters;
    assert.equal(saved.length, 1);
    assert.equal(saved[0].username, 'Aldric');
    assert.match(saved[0].passwordHash, /^U2FsdGVkX1/);
    assert.equal(await page.textContent('#characterCount'), '1 / 10 characters');
    assert.equal(await page.textContent('#characterSelect option'), 'Aldric (Quick Launch)');
    assert.equal(await page.textContent('#quickPlayCount'), '1 character enabled');

    await page.click('.delete-btn');
    assert.deepEqual(await openAlert(page), {
      title: 'Delete Character',
      message: 'Are you sure you want to delete character "Aldric"?',
      ok: 'Delete',
      cancelShown: true,
    });
    await page.click('#alertCancelBtn');
    assert.equal(await page.textContent('#characterCount'), '1 / 10 characters');
    await page.click('.delete-btn');
    await openAlert(page);
    await page.click('#alertOkBtn');
    await waitForText(page, '#characterTableBody', 'No characters added yet');
    assert.equal(await page.textContent('#characterSelect'), 'No character selected');
    assert.equal(await page.isDisabled('#characterSelect'), true);
    assert.deepEqual((await bridgeCalls(page, 'save_characters')).at(-1).args.characters, []);
    // A confirm leaves no trace on the next alert.
    await page.click('#addCharacterBtn');
    assert.deepEqual(await openAlert(page), {
      title: 'Error',
      message: 'Username and password are required',
      ok: 'OK',
      cancelShown: false,
    });
  });

  it('shows the limits: a third Quick Play character is refused and ten characters fill the list', async () => {
    const ten = Array.from({ length: 10 }, (_, i) => character(String(1000 + i), `Hero${i}`, 'pw', i < 2));
    const { page } = await openLauncher(browser, { answers: { get_characters: { value: ten } } });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('#characterManagement');
    assert.equal(await page.textContent('#characterCount'), '10 / 10 characters');
    assert.equal(await page.isDisabled('#addCharacterBtn'), true);
    assert.equal(await page.isVisible('#quickPlayLimitInfo'), true);
    const third = page.locator('.quick-launch-checkbox').nth(2);
    await third.check({ force: true }).catch(() => {});
    assert.deepEqual(await openAlert(page), {
      title: 'Quick Play Limit',
      message: 'Maximum 2 characters can have Quick Play enabled',
      ok: 'OK',
      cancelShown: false,
    });
    await page.click('#alertOkBtn');
    assert.equal(await third.isChecked(), false);
    await page.locator('.quick-launch-checkbox').nth(0).uncheck();
    assert.equal(await page.isVisible('#quickPlayLimitInfo'), false);
    assert.equal(await page.textContent('#quickPlayCount'), '1 character enabled');
  });

  it('saves settings, and Cancel puts the stored values back', async () => {
    const { page } = await openLauncher(browser, {
      answers: { get_config: { value: { closeOnLaunch: false, autoUpdate: false, closeDelay: 20 } } },
    });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('#settingsButton');
    assert.equal(await page.inputValue('#closeDelay'), '15');
    assert.equal(await page.textContent('#closeDelayValue'), '20');
    await page.check('#closeOnLaunch');
    await page.fill('#closeDelay', '7');
    assert.equal(await page.textContent('#closeDelayValue'), '7');
    await page.click('#cancelSettings');
    assert.equal(await page.isVisible('#settingsModal'), false);
    await page.waitForFunction(() => !document.getElementById('closeOnLaunch').checked);
    assert.equal(await page.textContent('#closeDelayValue'), '20');

    await page.click('#settingsButton');
    await page.click('.settings-tab[data-tab="whats-new"]');
    assert.equal(await page.isVisible('#whatsNewTab'), true);
    assert.equal(await page.isVisible('#generalTab'), false);
    await page.click('.settings-tab[data-tab="general"]');
    await page.check('#closeOnLaunch');
    await page.click('#saveSettings');
    await waitForCalls(page, 'save_config');
    assert.deepEqual((await bridgeCalls(page, 'save_config'))[0].args, {
      config: { closeOnLaunch: true, autoUpdate: true, closeDelay: 15 },
    });
    assert.equal(await page.isVisible('#settingsModal'), false);
  });

  it('gives the glyph-only buttons and the dialogs accessible names', async () => {
    const { page } = await openLauncher(browser, { answers: {} });
    const snapshot = await page.locator('body').ariaSnapshot();
    for (const expected of ['button "Minimize"', 'button "Close"', 'button "PLAY"', 'img "Automatically login']) {
      assert.ok(snapshot.includes(expected), `${expected} in\n${snapshot}`);
    }
    await page.click('#settingsButton');
    assert.match(await page.locator('#settingsModal').ariaSnapshot(), /dialog "Settings"/);
  });
});

describe('text from records and the server', () => {
  it('shows markup characters in usernames and news titles as text', async () => {
    const name = `<img src=x onerror="window.__hit=1">&'`;
    const { page, pageErrors } = await openLauncher(browser, {
      answers: {
        get_characters: { value: [character('1', name, 'pw')] },
        fetch_updates: {
          value: {
            success: true,
            updates: [{ id: 9, title: '<b>Bold</b> & "quoted"', slug: 'a"b<c>', date: '2025-11-05T23:21:24+00:00' }],
          },
        },
      },
    });
    await waitForText(page, '#status', 'Ready to play!');
    assert.equal(await page.textContent('.update-card h4'), '<b>Bold</b> & "quoted"');
    assert.equal(await page.textContent('.update-date'), 'November 5, 2025');
    assert.equal(await page.textContent('#characterSelect option'), name);
    await page.click('#characterManagement');
    assert.equal(await page.textContent('.character-username'), name);
    await page.click('.delete-btn');
    assert.equal((await openAlert(page)).message, `Are you sure you want to delete character "${name}"?`);
    assert.equal(await page.locator('img[src="x"], b').count(), 0);
    assert.equal(await page.evaluate(() => window.__hit), undefined);

    await page.click('#alertCancelBtn');
    await page.click('#closeCharacterModal');
    await page.click('.update-card');
    await waitForCalls(page, 'open_url');
    assert.deepEqual((await bridgeCalls(page, 'open_url'))[0].args, { url: `${SITE_URL}/updates/a"b<c>` });
    assert.deepEqual(pageErrors, []);
  });

  it('never cuts a log line inside an emoji of a news title', async () => {
    // The result's JSON text is cut at 500 units: here the emoji's first half is unit 500.
    const prefix = '{"success":true,"updates":[{"id":1,"title":"';
    const title = `${'x'.repeat(499 - prefix.length)}\u{1F600} patch`;
    const news = { success: true, updates: [{ id: 1, title, slug: 'emoji', date: '2025-11-06T11:34:32+00:00' }] };
    const { page } = await openLauncher(browser, { answers: { fetch_updates: { value: news } } });
    await waitForText(page, '#status', 'Ready to play!');
    const line = (await logLines(page)).find((text) => text.includes('fetch_updates result: '));
    assert.equal(line, `[INFO] fetch_updates result: ${prefix}${'x'.repeat(499 - prefix.length)}`);
    assert.ok((await logLines(page)).every((text) => text.isWellFormed()));
  });

  const newsCases = [
    { name: 'success false', answer: { value: { success: false, updates: [] } }, text: 'No updates available' },
    { name: 'no updates', answer: { value: { success: true } }, text: 'No updates available' },
    { name: 'a bare number', answer: { value: 42 }, text: 'No updates available' },
    { name: 'a failed fetch', answer: { error: 'Failed to fetch updates: connection refused' }, text: 'Failed to load updates' },
  ];
  for (const { name, answer, text } of newsCases) {
    it(`shows "${text}" for news with ${name}`, async () => {
      const { page } = await openLauncher(browser, { answers: { fetch_updates: answer } });
      await waitForText(page, '.update-cards', text);
    });
  }

  it('opens View All and the community site through the host and logs a failed hand-off', async () => {
    const { page } = await openLauncher(browser, { answers: { open_url: { error: 'Failed to open URL: no browser' } } });
    await waitForText(page, '#status', 'Ready to play!');
    await page.click('.view-all-btn');
    await waitForCalls(page, 'open_url');
    assert.deepEqual((await bridgeCalls(page, 'open_url'))[0].args, { url: `${SITE_URL}/updates` });
    await page.waitForFunction(() => window.__bridge.calls.some((c) => c.args?.message?.includes('[ERROR]')));
    const lines = await logLines(page);
    assert.ok(lines.includes(`[INFO] View All button clicked: ${SITE_URL}/updates`));
    assert.ok(lines.includes(`[ERROR] Could not open ${SITE_URL}/updates: Failed to open URL: no browser`));
    await page.click('text=Community Website');
    await waitForCalls(page, 'open_url', 2);
    assert.deepEqual((await bridgeCalls(page, 'open_url'))[1].args, { url: SITE_URL });
  });
});
