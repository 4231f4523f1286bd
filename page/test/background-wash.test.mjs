// The wash over the animated background, in Chromium.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { openLauncher, startBrowser } from './support/browser.mjs';

let browser;
before(async () => {
  browser = await startBrowser();
});
afterEach(() => browser.closePages());
after(() => browser.close());

describe('the background wash', () => {
  it('covers the left column at device pixels, out of reach of pointer and screen reader, glowing red at 20% 30%', async () => {
    const { page, pageErrors } = await openLauncher(browser, { answers: {} });
    await page.waitForFunction(() => document.querySelector('.background-wash')?.width > 0);
    const wash = await page.evaluate(() => {
      const column = document.querySelector('.left-column');
      const canvas = document.querySelector('.left-column > .background-wash');
      const box = canvas.getBoundingClientRect();
      const pixel = (x, y) => [...canvas.getContext('2d').getImageData(x, y, 1, 1).data];
      return {
        box: [box.width, box.height],
        column: [column.clientWidth, column.clientHeight],
        pixels: [canvas.width, canvas.height],
        devicePixels: [column.clientWidth, column.clientHeight].map((side) => Math.round(side * devicePixelRatio)),
        hidden: canvas.getAttribute('aria-hidden'),
        pointer: getComputedStyle(canvas).pointerEvents,
        glow: pixel(Math.round(canvas.width * 0.2), Math.round(canvas.height * 0.3)),
        corner: pixel(0, canvas.height - 1),
      };
    });
    assert.deepEqual(wash.box, wash.column);
    assert.deepEqual(wash.pixels, wash.devicePixels);
    assert.equal(wash.hidden, 'true');
    assert.equal(wash.pointer, 'none');
    // The corner holds the veil alone; the red glow adds red and opacity.
    assert.ok(wash.glow[0] > wash.corner[0] + 10 && wash.glow[3] > wash.corner[3], `${wash.glow} over ${wash.corner}`);
    assert.deepEqual(pageErrors, []);
  });
});
