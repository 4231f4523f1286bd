// Stands in for the launcher's host when the page is opened in an ordinary
// browser (preview): settings and characters live in local storage, the update
// is simulated, the news comes from the site through the browser's own fetch,
// links open in new tabs, and a launch only shows what it would start.
import { showAlert } from './alert-dialog.js';
import { logMessage } from './log.js';
import { sleep } from './sleep.js';
import { ALL_POSTS_URL, NEWS_URL, reportFetchFailure } from './news.js';
import { CREDENTIAL_PASSPHRASE } from './settings.js';

const CONFIG_STORAGE_KEY = 'launcher_config';
const CHARACTERS_STORAGE_KEY = 'velmor_characters';

/** Shown when the site cannot be reached. */
const FALLBACK_NEWS = {
  success: true,
  updates: [
    { id: 6, title: 'Test', slug: 'test', date: '2025-11-06T11:34:32+00:00' },
    {
      id: 5,
      title: 'First Update! - Revamped Core Systems',
      slug: 'first-update-revamped-core-systems',
      date: '2025-11-05T23:21:24+00:00',
    },
  ],
};

export function createPreviewHost() {
  const listeners = {};
  const emit = (name, payload) => {
    for (const handler of listeners[name] ?? []) handler({ payload });
  };
  // The settings as last read or stored; a launch shows their close delay.
  let config = { closeOnLaunch: false, autoUpdate: true, closeDelay: 5 };

  async function simulateUpdateCheck() {
    await sleep(1500);
    return { updateAvailable: Math.random() > 0.7 };
  }

  async function simulateDownload() {
    for (let percentage = 0; percentage <= 100; percentage += 2) {
      const speed = (50 + Math.random() * 100).toFixed(2);
      emit('download-progress', { percentage, speed, eta: Math.ceil((100 - percentage) / 4) });
      await sleep(50);
    }
    return null;
  }

  async function fetchNews() {
    try {
      await logMessage('Making browser fetch request...');
      const response = await fetch(NEWS_URL);
      await logMessage(`Fetch response status: ${response.status} ${response.statusText}`);
      const body = await response.text();
      await logMessage(`Response body length: ${body.length} characters`);
      return JSON.parse(body);
    } catch (error) {
      await reportFetchFailure(error);
      await logMessage('Using fallback data (browser preview mode)');
      return FALLBACK_NEWS;
    }
  }

  async function openInNewTab(url) {
    window.open(url, '_blank', 'noopener');
    const what = url === ALL_POSTS_URL ? 'Opened View All URL in new tab' : 'Opened URL in new tab';
    await logMessage(`${what}: ${url}`);
    return null;
  }

  async function showLaunch(lines) {
    await showAlert(lines.join('\n'), 'Preview Mode');
    return { simulated: true };
  }

  const commands = {
    write_log: () => null,
    get_config() {
      const stored = localStorage.getItem(CONFIG_STORAGE_KEY);
      const loaded = stored === null ? config : JSON.parse(stored);
      if (loaded !== null && typeof loaded === 'object') config = loaded;
      return loaded;
    },
    save_config({ config: saved }) {
      config = saved;
      localStorage.setItem(CONFIG_STORAGE_KEY, JSON.stringify(saved));
      return null;
    },
    // A browser keeps no keyring.
    get_credential_key: () => ({ key: CREDENTIAL_PASSPHRASE, source: 'built-in' }),
    get_characters() {
      const stored = localStorage.getItem(CHARACTERS_STORAGE_KEY);
      return stored === null ? [] : JSON.parse(stored);
    },
    save_characters({ characters }) {
      localStorage.setItem(CHARACTERS_STORAGE_KEY, JSON.stringify(characters));
      return null;
    },
    check_for_updates: simulateUpdateCheck,
    download_update: simulateDownload,
    fetch_updates: fetchNews,
    open_url: ({ url }) => openInNewTab(url),
    launch_client: ({ username }) =>
      showLaunch([
        'In browser preview mode.',
        'In the desktop app, this would launch the client.',
        username ? `Character: ${username}` : 'No character selected',
        `Close delay: ${config.closeDelay} seconds`,
      ]),
    launch_quick_play: ({ credentials }) =>
      showLaunch([
        'In browser preview mode.',
        `In the desktop app, this would launch ${credentials.length} client(s) with Quick Play:`,
        credentials.map((c) => c.username).join(', '),
        'Each with their own credentials.',
      ]),
  };

  return {
    async invoke(command, args) {
      const run = commands[command];
      if (!run) throw `Unknown command: ${command}`;
      return run(args ?? {});
    },
    async listen(name, handler) {
      (listeners[name] ??= []).push(handler);
      return () => {
        listeners[name] = listeners[name].filter((h) => h !== handler);
      };
    },
    // A browser tab has no launcher window to minimize or close.
    getCurrentWindow: () => null,
  };
}
