// The page stands still while its window is not the active one, in Chromium.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { openLauncher, startBrowser } from './support/browser.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
afterEach(() => browser.closePages());
after(() => browser.close());

/** What the player would see move: the background, the still frame and the status pulse. */
function motion(page) {
  return page.evaluate(() => {
    const column = document.querySelector('.left-column');
    const still = document.querySelector('.left-column > .background-still');
    const status = document.getElementById('status');
    status.classList.add('loading');
    const pixels = still.width ? still.getContext('2d').getImageData(0, 0, still.width, still.height).data : [];
    let lit = 0;
    for (let i = 0; i < pixels.length; i += 4) if (pixels[i] + pixels[i + 1] + pixels[i + 2] > 0) lit += 1;
    return {
      background: getComputedStyle(column).backgroundImage.includes('/background.gif'),
      still: getComputedStyle(still).display !== 'none',
      stillCoversColumn: still.getBoundingClientRect().width === column.clientWidth,
      stillLitShare: pixels.length ? lit / (pixels.length / 4) : 0,
      pulse: getComputedStyle(status).animationPlayState,
    };
  });
}

/** Stands in for the web view telling the page about its window. */
function windowEvent(page, kind) {
  return page.evaluate((event) => {
    if (event === 'hidden' || event === 'visible') {
      Object.defineProperty(document, 'visibilityState', { value: event, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    } else {
      window.dispatchEvent(new FocusEvent(event));
    }
  }, kind);
}

describe('while the window is not the active one', () => {
  it('holds the background on its current frame and pauses animations, then moves again', async () => {
    const { page, pageErrors } = await openLauncher(browser, { answers: {} });
    await page.waitForFunction(() => document.querySelector('.left-column > .background-still'));
    await page.waitForFunction(() => [...document.images].every((image) => image.complete));
    assert.deepEqual(await motion(page), {
      background: true,
      still: false,
      stillCoversColumn: false,
      stillLitShare: 0,
      pulse: 'running',
    });

    const steps = [
      { event: 'blur', paused: true },
      { event: 'focus', paused: false },
      { event: 'hidden', paused: true },
      { event: 'visible', paused: false },
    ];
    for (const { event, paused } of steps) {
      await windowEvent(page, event);
      const seen = await motion(page);
      assert.equal(seen.background, !paused, `background animated after ${event}`);
      assert.equal(seen.still, paused, `still frame shown after ${event}`);
      assert.equal(seen.pulse, paused ? 'paused' : 'running', `status pulse after ${event}`);
      if (paused) {
        assert.equal(seen.stillCoversColumn, true, `still frame covers the column after ${event}`);
        // The frame is the night scene itself, not an empty canvas.
        assert.ok(seen.stillLitShare > 0.9, `still frame drawn after ${event}: ${seen.stillLitShare}`);
      }
    }
    assert.deepEqual(pageErrors, []);
  });
});
