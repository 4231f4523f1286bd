// Makes the page's pictures and the application icons from the drawings in
// tools/art.js, rendered by Debian's Chromium:
//   public/icon.png         670 × 670 launcher icon
//   public/logo.png         840 × 359 game logo (drawn at 3000 × 1281, scaled down)
//   public/background.gif   765 × 503 looping background, 120 frames
//   icons/hicolor/N×N/apps/com.velmor.launcher.png, icons/window-icon.png
// The outputs are committed; a page build does not run this.
// Needs the URW base fonts (Debian package fonts-urw-base35) for the lettering.
/* global velmorArt -- tools/art.js defines it in the page that draws the images */
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { PAGE_DIR } from './build.mjs';
import { encodeAnimatedGif } from './gif-encoder.mjs';

const ICON_SIZES = [16, 32, 48, 64, 128, 256];
// The logo is shown 280 px wide; stored at three times that rather than at its
// drawing's 3000 px, because the web view keeps every decoded pixel in memory.
const LOGO_WIDTH = 840;
const ICON_NAME = 'com.velmor.launcher.png';

async function save(relativePath, bytes) {
  const file = path.join(PAGE_DIR, relativePath);
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, bytes);
  console.log(`${relativePath}: ${bytes.length} bytes`);
}

const fromDataUrl = (url) => Buffer.from(url.slice(url.indexOf(',') + 1), 'base64');

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
  const page = await browser.newPage();
  await page.setContent('<!doctype html><body></body>');
  await page.addScriptTag({ path: path.join(PAGE_DIR, 'tools/art.js') });
  await page.evaluate(() => document.fonts.load('bold 100px P052'));

  await save('public/icon.png', fromDataUrl(await page.evaluate(() => velmorArt.icon(670))));
  for (const size of ICON_SIZES) {
    const png = fromDataUrl(await page.evaluate((s) => velmorArt.icon(s), size));
    await save(`icons/hicolor/${size}x${size}/apps/${ICON_NAME}`, png);
    if (size === 256) await save('icons/window-icon.png', png);
  }
  const logo = await page.evaluate(async (width) => {
    const drawing = new Image();
    drawing.src = velmorArt.logo();
    await drawing.decode();
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = Math.round((drawing.naturalHeight * width) / drawing.naturalWidth);
    const context = canvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(drawing, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/png');
  }, LOGO_WIDTH);
  await save('public/logo.png', fromDataUrl(logo));

  const scene = await page.evaluate(() => velmorArt.scene);
  const frames = [];
  for (let i = 0; i < scene.frames; i += 1) {
    frames.push(Buffer.from(await page.evaluate((n) => velmorArt.backgroundFrame(n), i), 'base64'));
  }
  // 40 and 30 ms in turn: 4.2 s a cycle.
  const delays = frames.map((_, i) => (i % 2 === 0 ? 4 : 3));
  await save('public/background.gif', encodeAnimatedGif({ width: scene.width, height: scene.height, frames, delays }));
} finally {
  await browser.close();
}
