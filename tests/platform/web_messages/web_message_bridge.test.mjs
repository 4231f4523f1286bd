// The page bridge over WebView2's web messages, in Chromium (the engine under
// WebView2): the shell's real script, a stand-in for window.chrome.webview,
// and the shell's own reading of what the script sends.
//   VELMOR_BRIDGE_SAMPLES=<bridge_samples program> VELMOR_PAGE_DIR=<page/> node --test web_message_bridge.test.mjs
// The browser driver comes from the page's own modules.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, it } from 'node:test';

const { chromium } = createRequire(path.join(process.env.VELMOR_PAGE_DIR, 'package.json'))('playwright-core');

const samplesProgram = process.env.VELMOR_BRIDGE_SAMPLES;
const samples = JSON.parse(execFileSync(samplesProgram, { encoding: 'utf8' }));

/** How the shell reads each message the script sent. */
function hostReading(messages) {
  return execFileSync(samplesProgram, ['read'], { input: messages.join('\n') + '\n', encoding: 'utf8' })
    .trim()
    .split('\n');
}

let browser;
let page;
before(async () => {
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
  page = await browser.newPage();
  // WebView2 gives the page window.chrome.webview: postMessage to the host,
  // "message" events from it.
  await page.addInitScript(() => {
    const webview = new EventTarget();
    webview.sent = [];
    webview.postMessage = (message) => webview.sent.push(message);
    window.chrome = { webview };
    window.fromHost = (data) => webview.dispatchEvent(new MessageEvent('message', { data }));
  });
  await page.addInitScript({ content: samples.script });
  // Served as the shell serves the page: on its own origin, from memory.
  await page.route('https://launcher.velmor.invalid/**', (route) =>
    route.fulfill({
      contentType: 'text/html',
      body: '<nav class="navbar"><span id="title">Velmor</span><button id="close">x</button></nav>',
    }));
  await page.goto('https://launcher.velmor.invalid/index.html');
});
after(() => browser?.close());

it('numbers each call and settles it with the answer that names its number, in any order', async () => {
  const outcome = await page.evaluate(async (samples) => {
    const send = window.fromHost;
    const config = window.hostBridge.invoke('get_config', { reason: 'start' });
    const launch = window.hostBridge.invoke('launch_client');
    const minimize = window.hostBridge.getCurrentWindow().minimize();
    send(JSON.stringify({ kind: 'answer', id: 99, text: '{"ok":1}' }));  // nobody asked
    send({ kind: 'answer', id: 1, text: '{"ok":0}' });                      // not text
    send(samples.answerError);
    send(samples.answerNull);
    send(samples.answerOk);
    return {
      sent: window.chrome.webview.sent,
      config: await config,
      launch: await launch.catch((error) => `rejected: ${error}`),
      minimize: await minimize,
    };
  }, samples);

  assert.deepEqual(outcome.config, { closeOnLaunch: false, closeDelay: 5 });
  assert.equal(outcome.launch, 'rejected: Client JAR not found');
  assert.equal(outcome.minimize, undefined);
  assert.deepEqual(hostReading(outcome.sent), [
    'call get_config #1 {"reason":"start"}',
    'call launch_client #2 {}',
    'window minimize #3',
  ]);
});

it('hands events to their listeners and lets the navigation bar, not its buttons, move the window', async () => {
  const outcome = await page.evaluate(async (samples) => {
    const send = window.fromHost;
    const seen = [];
    await window.hostBridge.listen('download-progress', (event) => seen.push(event));
    send(samples.event);
    window.chrome.webview.sent.length = 0;
    const press = (id) => document.getElementById(id).dispatchEvent(
      new MouseEvent('mousedown', { bubbles: true, button: 0, screenX: 40, screenY: 12 }));
    press('close');
    press('title');
    return { seen, sent: window.chrome.webview.sent };
  }, samples);

  assert.deepEqual(outcome.seen, [{ event: 'download-progress', payload: { percent: 42 } }]);
  assert.deepEqual(hostReading(outcome.sent), ['window drag #4']);
});
