// The page with the keyboard alone and through the accessibility tree, in
// Chromium with a stand-in host: dialogs that hold the focus, Escape, focus
// return, clean accessible names and an axe-core audit.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { after, afterEach, before, describe, it } from 'node:test';
import { encryptWithPassphrase } from '../src/password-cipher.js';
import { PASSPHRASE, bridgeCalls, openAlert, openLauncher, startBrowser, waitForText } from './support/browser.mjs';

const AXE_SOURCE = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

let browser;
before(async () => {
  browser = await startBrowser();
});
afterEach(() => browser.closePages());
after(() => browser.close());

const ALDRIC = {
  id: '1',
  username: 'Aldric',
  passwordHash: encryptWithPassphrase('pw', PASSPHRASE),
  quickLaunch: true,
  createdAt: '2025-10-23T08:15:02.417Z',
};

async function readyLauncher(answers = {}) {
  const opened = await openLauncher(browser, { answers: { get_characters: { value: [ALDRIC] }, ...answers } });
  await waitForText(opened.page, '#status', 'Ready to play!');
  return opened;
}

/** Id (or text) of the focused element, and the open dialog that holds it, if any. */
function focusState(page) {
  return page.evaluate(() => {
    const focused = document.activeElement;
    return {
      focused: focused?.id || focused?.textContent.trim() || focused?.tagName,
      dialog: focused?.closest('.modal')?.id ?? null,
      visible: Boolean(focused && focused !== document.body && focused.getClientRects().length > 0),
    };
  });
}

/** Presses `key` `times` times; returns every dialog the focus was in on the way. */
async function pressAndTrack(page, key, times) {
  const seen = [];
  for (let i = 0; i < times; i += 1) {
    await page.keyboard.press(key);
    seen.push(await focusState(page));
  }
  return seen;
}

const inertOutside = (page, dialogId) =>
  page.evaluate(
    (id) => [...document.body.children].filter((child) => child.id !== id).every((child) => child.inert),
    dialogId,
  );

describe('dialogs with the keyboard', () => {
  const dialogs = [
    { name: 'Settings', opener: '#settingsButton', dialog: 'settingsModal', stops: 8 },
    { name: 'Character Management', opener: '#characterManagement', dialog: 'characterModal', stops: 8 },
  ];
  for (const { name, opener, dialog, stops } of dialogs) {
    it(`${name}: Tab cycles inside, the page behind is inert, Escape closes and the focus returns`, async () => {
      const { page } = await readyLauncher();
      await page.focus(opener);
      await page.keyboard.press('Enter');
      await page.waitForSelector(`#${dialog}.active`);
      assert.equal((await focusState(page)).dialog, dialog);
      assert.equal(await inertOutside(page, dialog), true);

      const forward = await pressAndTrack(page, 'Tab', stops * 2 + 1);
      const backward = await pressAndTrack(page, 'Shift+Tab', stops + 2);
      for (const state of [...forward, ...backward]) assert.deepEqual({ ...state, focused: '' }, { focused: '', dialog, visible: true });
      // The cycle visits every control once before it comes round again.
      assert.equal(new Set(forward.map((s) => s.focused)).size, stops);

      // A click on PLAY behind the dialog does nothing.
      await page.mouse.click(1110, 245);
      assert.deepEqual(await bridgeCalls(page, 'launch_client'), []);

      await page.keyboard.press('Escape');
      await page.waitForSelector(`#${dialog}.active`, { state: 'detached' });
      assert.equal(await page.isVisible(`#${dialog}`), false);
      assert.deepEqual(await focusState(page), {
        focused: await page.evaluate((s) => document.querySelector(s).id, opener),
        dialog: null,
        visible: true,
      });
      assert.equal(await inertOutside(page, null), false);
    });
  }

  it('Escape in Settings answers as Cancel: the stored values come back', async () => {
    const { page } = await readyLauncher({ get_config: { value: { closeOnLaunch: false, autoUpdate: true, closeDelay: 9 } } });
    await page.click('#settingsButton');
    await page.check('#closeOnLaunch');
    await page.fill('#closeDelay', '3');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => !document.getElementById('closeOnLaunch').checked);
    assert.equal(await page.textContent('#closeDelayValue'), '9');
    assert.deepEqual(await bridgeCalls(page, 'save_config'), []);
  });

  it('an alert over Character Management holds the focus; Escape closes one layer at a time', async () => {
    const { page } = await readyLauncher();
    await page.click('#characterManagement');
    await page.fill('#newUsername', 'Brenna');
    await page.focus('#addCharacterBtn');
    await page.keyboard.press('Enter');
    assert.equal((await openAlert(page)).message, 'Username and password are required');
    assert.equal(await inertOutside(page, 'customAlertModal'), true);
    for (const state of await pressAndTrack(page, 'Tab', 3)) assert.deepEqual(state, { focused: 'alertOkBtn', dialog: 'customAlertModal', visible: true });
    assert.deepEqual(await pressAndTrack(page, 'Shift+Tab', 1), [{ focused: 'alertOkBtn', dialog: 'customAlertModal', visible: true }]);

    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#customAlertModal'), false);
    assert.equal(await page.isVisible('#characterModal'), true);
    assert.deepEqual(await focusState(page), { focused: 'addCharacterBtn', dialog: 'characterModal', visible: true });
    assert.equal(await inertOutside(page, 'characterModal'), true);
    assert.equal(await page.inputValue('#newUsername'), 'Brenna');

    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#characterModal'), false);
    assert.deepEqual(await focusState(page), { focused: 'characterManagement', dialog: null, visible: true });
  });

  it('Escape on a deletion question keeps the character; after a deletion the focus stays in the dialog', async () => {
    const { page } = await readyLauncher();
    await page.click('#characterManagement');
    await page.focus('.delete-btn');
    await page.keyboard.press('Enter');
    const question = await openAlert(page);
    assert.equal(question.ok, 'Delete');
    assert.deepEqual(await focusState(page), { focused: 'alertCancelBtn', dialog: 'customAlertModal', visible: true });
    const cycle = await pressAndTrack(page, 'Tab', 4);
    assert.deepEqual(
      cycle.map((s) => s.focused),
      ['alertOkBtn', 'alertCancelBtn', 'alertOkBtn', 'alertCancelBtn'],
    );
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#customAlertModal'), false);
    assert.equal(await page.textContent('.character-username'), 'Aldric');
    assert.deepEqual(await bridgeCalls(page, 'save_characters'), []);
    assert.deepEqual(await focusState(page), { focused: 'Delete', dialog: 'characterModal', visible: true });

    // Its row is gone after Delete, so the focus falls back into the dialog.
    await page.keyboard.press('Enter');
    await openAlert(page);
    await page.click('#alertOkBtn');
    await waitForText(page, '#characterTableBody', 'No characters added yet');
    await page.waitForFunction(() => document.activeElement?.closest('#characterModal'));
    assert.equal((await focusState(page)).dialog, 'characterModal');
  });
});

describe('the main window with the keyboard and a screen reader', () => {
  it('Tab goes round the visible controls and never stops on something unseen', async () => {
    const { page } = await readyLauncher();
    const round = await pressAndTrack(page, 'Tab', 28);
    assert.ok(round.every((s) => s.visible && s.dialog === null), JSON.stringify(round));
    const names = round.map((s) => s.focused);
    assert.equal(names[names.indexOf('Community Website') + 1], 'settingsButton');
    const back = await pressAndTrack(page, 'Shift+Tab', 2);
    assert.ok(back.every((s) => s.visible), JSON.stringify(back));
  });

  it('names links and buttons without their decorative glyphs', async () => {
    const { page } = await readyLauncher();
    const snapshot = await page.locator('body').ariaSnapshot();
    for (const expected of [
      'button "Settings"',
      'link "Character Management"',
      'link "Community Website"',
      'button "Minimize"',
      'button "Close"',
    ]) {
      assert.ok(snapshot.includes(`${expected}`), `${expected} in\n${snapshot}`);
    }
    assert.doesNotMatch(snapshot, /[◆⚙]/u);
    await page.click('#settingsButton');
    await page.click('.settings-tab[data-tab="whats-new"]');
    assert.doesNotMatch(await page.locator('#updatesList').ariaSnapshot(), /◆/u);
  });
});

describe('axe-core audit', () => {
  async function seriousFindings(page) {
    await page.addScriptTag({ content: AXE_SOURCE });
    // Let transitions (dialog fade, hover) settle before colours are measured.
    await page.waitForTimeout(400);
    const violations = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations);
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
  }

  const views = [
    { name: 'the main window', open: async () => {} },
    { name: 'Settings', open: (page) => page.click('#settingsButton') },
    { name: 'Settings, What\'s New?', open: async (page) => {
      await page.click('#settingsButton');
      await page.click('.settings-tab[data-tab="whats-new"]');
    } },
    { name: 'Character Management', open: (page) => page.click('#characterManagement') },
    {
      name: 'an alert over Character Management',
      open: async (page) => {
        await page.click('#characterManagement');
        await page.click('#addCharacterBtn');
        await openAlert(page);
      },
    },
  ];
  for (const { name, open } of views) {
    it(`finds nothing serious or critical in ${name}`, async () => {
      const { page } = await readyLauncher();
      await open(page);
      assert.deepEqual(await seriousFindings(page), []);
    });
  }
});
