// Screenshots of the built page at 1280 × 720: the main window (desktop mode
// against a stand-in host, mid-download and ready) and each dialog, written to
// page/screenshots/. Build the page first (npm run build).
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { PAGE_DIR } from './build.mjs';
import { encryptWithPassphrase } from '../src/password-cipher.js';
import { PASSPHRASE, openLauncher, startBrowser, waitForText } from '../test/support/browser.mjs';

const OUT = path.join(PAGE_DIR, 'screenshots');
const NEWS = {
  success: true,
  updates: [
    { id: 12, title: 'Winter Festival: Embers over Kvir', slug: 'winter-festival', date: '2025-12-12T18:00:00+00:00' },
    { id: 11, title: 'Patch 2.3.0 - Dragon Roost Rework', slug: 'patch-2-3-0', date: '2025-11-28T10:30:00+00:00' },
    { id: 10, title: 'Server Maintenance Complete', slug: 'maintenance', date: '2025-11-20T07:15:00+00:00' },
    { id: 9, title: 'Guild Wars Season 4 Begins', slug: 'guild-wars-4', date: '2025-11-14T16:00:00+00:00' },
    { id: 6, title: 'Test', slug: 'test', date: '2025-11-06T11:34:32+00:00' },
    { id: 5, title: 'First Update! - Revamped Core Systems', slug: 'first-update', date: '2025-11-05T23:21:24+00:00' },
  ],
};
const CHARACTERS = [
  ['Aldric', true],
  ['Brenna', false],
  ['Cael_Emberborn', true],
].map(([username, quickLaunch], i) => ({
  id: String(1761207302417 + i),
  username,
  passwordHash: encryptWithPassphrase('pw', PASSPHRASE),
  quickLaunch,
  createdAt: '2025-10-23T08:15:02.417Z',
}));
const UPDATE = {
  updateAvailable: true,
  version: '2.3.0',
  file: { os: 'standalone', version: '2.3.0', url: null, size: 48213331, hash: 'ab'.repeat(32), changelog: null },
};

await mkdir(OUT, { recursive: true });
const browser = await startBrowser();
const shot = async (page, name) => {
  await page.waitForTimeout(400); // let transitions settle
  await page.screenshot({ path: path.join(OUT, `${name}.png`) });
  console.log(path.join(OUT, `${name}.png`));
};
try {
  const answers = {
    get_characters: { value: CHARACTERS },
    fetch_updates: { value: NEWS },
    check_for_updates: { value: UPDATE },
    download_update: 'hold',
  };
  const { page } = await openLauncher(browser, { answers });
  await waitForText(page, '#status', 'Downloading update...');
  await page.evaluate(() => window.__bridge.emit('download-progress', { percentage: 64, speed: '1843.27', eta: 9 }));
  await shot(page, 'main-downloading');
  await page.evaluate(() => window.__bridge.settle('download_update', { value: null }));
  await waitForText(page, '#status', 'Update complete - Ready to play!');
  await shot(page, 'main-ready');

  await page.click('#characterManagement');
  await shot(page, 'dialog-characters');
  await page.click('.delete-btn >> nth=1');
  await shot(page, 'dialog-confirm-over-characters');
  await page.click('#alertCancelBtn');
  await page.click('#closeCharacterModalBtn');

  await page.click('#settingsButton');
  await shot(page, 'dialog-settings-general');
  await page.click('.settings-tab[data-tab="whats-new"]');
  await shot(page, 'dialog-settings-whats-new');
  await page.click('#cancelSettings');

  await page.hover('.quick-play-tooltip');
  await shot(page, 'tooltip-quick-play');

  const preview = await openLauncher(browser);
  await preview.page.waitForSelector('.update-card');
  await preview.page.waitForSelector('#playButton:not([disabled])', { timeout: 10000 });
  await preview.page.click('#playButton');
  await preview.page.waitForSelector('#customAlertModal.active');
  await shot(preview.page, 'preview-alert');
} finally {
  await browser.close();
}
