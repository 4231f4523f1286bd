// Real Chromium (Debian's) driven by playwright-core, showing the built page
// from a loopback server, optionally with a stand-in for the launcher's host.
import { mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { buildSettings, outputDir } from '../../tools/build.mjs';
import { contentSecurityPolicy, startStaticServer } from '../../tools/static-server.mjs';

export const SETTINGS = buildSettings();
export const SITE_URL = SETTINGS.VELMOR_SITE_URL;
export const PASSPHRASE = SETTINGS.VELMOR_CREDENTIAL_PASSPHRASE;

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Starts the page server and a fresh browser profile; `close()` ends both. */
export async function startBrowser() {
  const server = await startStaticServer(outputDir(), { csp: contentSecurityPolicy(SETTINGS) });
  const profile = await mkdtemp(path.join(os.tmpdir(), 'velmor-page-test-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    viewport: { width: 1280, height: 720 },
    timezoneId: 'UTC',
    locale: 'en-US',
  });
  return {
    context,
    pageUrl: `${server.url}/index.html`,
    /** Closes every open tab, so that finished tests stop drawing. */
    async closePages() {
      await Promise.all(context.pages().map((page) => page.close()));
    },
    async close() {
      await context.close();
      await server.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** The answers the stand-in host gives unless a test says otherwise. */
export const DEFAULT_ANSWERS = {
  get_config: { value: { closeOnLaunch: false, autoUpdate: true, closeDelay: 5 } },
  get_characters: { value: [] },
  fetch_updates: {
    value: {
      success: true,
      updates: [{ id: 1, title: 'Patch notes', slug: 'patch-notes', date: '2025-11-06T11:34:32+00:00' }],
    },
  },
  check_for_updates: { value: { updateAvailable: false, version: '2.3.0', file: null } },
  // A keyring key: records made with the built-in passphrase still have to open.
  get_credential_key: { value: { key: 'DEFAULT-TEST-KEYRING-KEY', source: 'keyring' } },
};

// Runs inside the page before its own script: a host bridge that records each
// call and answers from a table. An answer is { value }, { error } or "hold"
// (the test settles it later through window.__bridge).
function installFakeBridge(answers) {
  const calls = [];
  const listeners = {};
  const held = {};
  window.__bridge = {
    calls,
    answers,
    emit(name, payload) {
      for (const handler of listeners[name] ?? []) handler({ payload });
    },
    heldCount(command) {
      return (held[command] ?? []).length;
    },
    settle(command, outcome) {
      const call = held[command].shift();
      if ('error' in outcome) call.reject(outcome.error);
      else call.resolve(outcome.value);
    },
  };
  const record = (command, args) => calls.push({ command, args: JSON.parse(JSON.stringify(args ?? null)) });
  window.hostBridge = {
    invoke(command, args) {
      record(command, args);
      const answer = answers[command] ?? { value: null };
      if (answer === 'hold') {
        return new Promise((resolve, reject) => (held[command] ??= []).push({ resolve, reject }));
      }
      if ('error' in answer) return Promise.reject(answer.error);
      return Promise.resolve(structuredClone(answer.value));
    },
    listen(name, handler) {
      (listeners[name] ??= []).push(handler);
      return Promise.resolve(() => {});
    },
    getCurrentWindow() {
      return {
        minimize: () => Promise.resolve(record('window.minimize')),
        close: () => Promise.resolve(record('window.close')),
      };
    },
  };
}

/**
 * Opens the page. With `answers` it runs in desktop mode against the stand-in
 * host; without, in preview mode. `beforeLoad(page)` runs before navigation
 * (routes, clock).
 */
export async function openLauncher(browser, { answers, beforeLoad } = {}) {
  const page = await browser.context.newPage();
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  const pageErrors = [];
  page.on('pageerror', (error) => pageErrors.push(error));
  if (answers) await page.addInitScript(installFakeBridge, { ...DEFAULT_ANSWERS, ...answers });
  if (beforeLoad) await beforeLoad(page);
  await page.goto(browser.pageUrl);
  return { page, consoleLines, pageErrors };
}

/** The calls the stand-in host has received so far, optionally of one command. */
export async function bridgeCalls(page, command) {
  const calls = await page.evaluate(() => window.__bridge.calls);
  return command ? calls.filter((call) => call.command === command) : calls;
}

/** The messages of the log lines written through write_log, without time stamps. */
export async function logLines(page) {
  const calls = await bridgeCalls(page, 'write_log');
  return calls.map((call) => call.args.message.replace(/^\[[^\]]+\] /, ''));
}

/** Waits until the element's text is `text`; on timeout names what it showed instead. */
export async function waitForText(page, selector, text, timeout = 5000) {
  try {
    await page.waitForFunction(([s, t]) => document.querySelector(s)?.textContent === t, [selector, text], {
      timeout,
    });
  } catch {
    const actual = await page.evaluate((s) => document.querySelector(s)?.textContent, selector);
    throw new Error(`${selector} shows ${JSON.stringify(actual)}, expected ${JSON.stringify(text)}`);
  }
}

/** Waits until the stand-in host has received `count` calls of `command`. */
export async function waitForCalls(page, command, count = 1) {
  await page.waitForFunction(
    ([c, n]) => window.__bridge.calls.filter((call) => call.command === c).length >= n,
    [command, count],
    { timeout: 5000 },
  );
}

/** The alert dialog's title and message once it is open. */
export async function openAlert(page) {
  await page.waitForSelector('#customAlertModal.active', { timeout: 5000 });
  return page.evaluate(() => ({
    title: document.getElementById('alertModalTitle').textContent,
    message: document.getElementById('alertModalMessage').textContent,
    ok: document.getElementById('alertOkBtn').textContent,
    cancelShown: getComputedStyle(document.getElementById('alertCancelBtn')).display !== 'none',
  }));
}

/** Freezes the page's clock before load; tests move it with page.clock.runFor. */
export async function pausedClock(page) {
  await page.clock.install({ time: new Date('2025-10-23T08:00:00Z') });
  await page.clock.pauseAt(new Date('2025-10-23T08:00:01Z'));
}
