// The built page in Chromium without the launcher's host: browser preview mode.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { SITE_URL, openAlert, openLauncher, pausedClock, startBrowser, waitForText } from './support/browser.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
afterEach(() => browser.closePages());
after(() => browser.close());

const NEWS_URL = `${SITE_URL}/api/updates/latest`;

/** Preview with a fixed random source, a paused clock and the news request answered or failed. */
function preview({ random = 0.5, news } = {}) {
  return openLauncher(browser, {
    beforeLoad: async (page) => {
      await page.addInitScript((value) => {
        Math.random = () => value;
      }, random);
      await page.route(NEWS_URL, (route) =>
        news
          ? route.fulfill({ status: 200, contentType: 'application/json', headers: { 'Access-Control-Allow-Origin': '*' }, body: JSON.stringify(news) })
          : route.abort('connectionrefused'),
      );
      await pausedClock(page);
    },
  });
}

describe('preview mode', () => {
  it('hides the window buttons, shows the fallback news and is ready after the simulated check', async () => {
    const { page, pageErrors } = await preview({ random: 0.5 });
    await page.waitForSelector('.update-card');
    assert.equal(await page.isVisible('#minimize'), false);
    assert.equal(await page.isVisible('#close'), false);
    assert.deepEqual(await page.locator('.update-card h4').allTextContents(), ['Test', 'First Update! - Revamped Core Systems']);
    assert.deepEqual(await page.locator('.update-date').allTextContents(), ['November 6, 2025', 'November 5, 2025']);
    await waitForText(page, '#status', 'Checking for updates...');
    await page.clock.runFor(1499);
    assert.equal(await page.isEnabled('#playButton'), false);
    await page.clock.runFor(1);
    await waitForText(page, '#status', 'Ready to play!');
    assert.equal(await page.isEnabled('#playButton'), true);
    assert.deepEqual(pageErrors, []);
  });

  it('simulates a download with the progress bar when the random draw is above 0.7', async () => {
    const { page } = await preview({ random: 0.8 });
    await waitForText(page, '#status', 'Checking for updates...');
    await page.clock.runFor(1500);
    await waitForText(page, '#status', 'Downloading update...');
    assert.equal(await page.isVisible('#progressContainer'), true);
    assert.equal(await page.textContent('#progressDetails'), '0% - 130.00 KB/s - ETA: 25s');
    await page.clock.runFor(50 * 25);
    await waitForText(page, '#progressDetails', '50% - 130.00 KB/s - ETA: 13s');
    assert.equal(await page.evaluate(() => document.getElementById('progressFill').style.width), '50%');
    await page.clock.runFor(50 * 26);
    await waitForText(page, '#status', 'Update complete - Ready to play!');
    assert.equal(await page.isVisible('#progressContainer'), false);
    assert.equal(await page.isEnabled('#playButton'), true);
  });

  it('renders news fetched by the browser itself', async () => {
    const { page } = await preview({
      news: { success: true, updates: [{ id: 1, title: '<i>Fresh</i>', slug: 'fresh', date: '2025-12-01T10:00:00+00:00' }] },
    });
    await waitForText(page, '.update-card h4', '<i>Fresh</i>');
    assert.equal(await page.locator('.update-cards i').count(), 0);
  });

  it('keeps characters and settings in local storage and shows Preview Mode dialogs', async () => {
    const { page } = await preview();
    await page.clock.runFor(1500);
    await waitForText(page, '#status', 'Ready to play!');

    await page.click('#playButton');
    assert.deepEqual(await openAlert(page), {
      title: 'Preview Mode',
      message: 'In browser preview mode.\nIn the desktop app, this would launch the client.\nNo character selected\nClose delay: 5 seconds',
      ok: 'OK',
      cancelShown: false,
    });
    // Line feeds of a message read as spaces in the dialog.
    assert.equal(
      await page.innerText('#alertModalMessage'),
      'In browser preview mode. In the desktop app, this would launch the client. No character selected Close delay: 5 seconds',
    );
    assert.equal(await page.textContent('#playButtonText'), 'LAUNCHING...');
    await page.click('#alertOkBtn');
    await waitForText(page, '#playButtonText', 'PLAY');

    await page.click('#characterManagement');
    for (const [name, quick] of [['Aldric', true], ['Brenna', false]]) {
      await page.fill('#newUsername', name);
      await page.fill('#newPassword', 'pw');
      await page.setChecked('#newQuickLaunch', quick);
      await page.click('#addCharacterBtn');
      await openAlert(page);
      await page.click('#alertOkBtn');
    }
    await page.click('#closeCharacterModalBtn');
    await page.click('#settingsButton');
    await page.fill('#closeDelay', '9');
    await page.click('#saveSettings');

    await page.reload();
    await page.clock.runFor(1500);
    await waitForText(page, '#status', 'Ready to play!');
    assert.deepEqual(await page.locator('#characterSelect option').allTextContents(), ['Aldric (Quick Launch)', 'Brenna']);
    assert.equal(await page.textContent('#closeDelayValue'), '9');
    const stored = await page.evaluate(() => ({
      config: JSON.parse(localStorage.getItem('launcher_config')),
      characters: JSON.parse(localStorage.getItem('velmor_characters')).map((c) => c.username),
    }));
    assert.deepEqual(stored, { config: { closeOnLaunch: false, autoUpdate: true, closeDelay: 9 }, characters: ['Aldric', 'Brenna'] });

    await page.selectOption('#characterSelect', { label: 'Brenna' });
    await page.click('#playButton');
    assert.equal(
      (await openAlert(page)).message,
      'In browser preview mode.\nIn the desktop app, this would launch the client.\nCharacter: Brenna\nClose delay: 9 seconds',
    );
    await page.click('#alertOkBtn');
    await page.click('#quickPlayButton');
    assert.deepEqual(await openAlert(page), {
      title: 'Preview Mode',
      message:
        'In browser preview mode.\nIn the desktop app, this would launch 1 client(s) with Quick Play:\nAldric\nEach with their own credentials.',
      ok: 'OK',
      cancelShown: false,
    });
    await page.click('#alertOkBtn');
    assert.equal(await page.isEnabled('#quickPlayButton'), true);
  });

  it('opens a news card in a new tab', async () => {
    const postPattern = `${SITE_URL}/updates/**`;
    await browser.context.route(postPattern, (route) => route.fulfill({ contentType: 'text/html', body: '<p>post</p>' }));
    try {
      const { page } = await preview();
      await page.waitForSelector('.update-card');
      const popup = browser.context.waitForEvent('page');
      await page.click('.update-card');
      const tab = await popup;
      await tab.waitForLoadState();
      assert.equal(tab.url(), `${SITE_URL}/updates/test`);
      await tab.close();
    } finally {
      await browser.context.unroute(postPattern);
    }
  });
});
