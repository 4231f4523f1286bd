// The page's start-up: the sequence that loads settings, characters and news
// and runs the update check, and the wiring of every control to its flow.
import { appWindow, isDesktopMode } from './host-bridge.js';
import { logMessage } from './log.js';
import { describeError } from './status.js';
import { setupCharacterControls, updateCharacterUI } from './character-views.js';
import { launchGame, launchQuickPlay } from './launch.js';
import { loadConfig, setupSettingsDialog } from './launcher-settings.js';
import { fetchRecentUpdates, openLink } from './news.js';
import { SITE_URL } from './settings.js';
import { checkForUpdates, listenForProgress } from './update.js';

/** Script start: progress events, then the start-up sequence (not awaited) with `manager`'s characters. */
export function startController(manager) {
  listenForProgress();
  initializeLauncher(manager);
}

export async function initializeLauncher(manager) {
  console.log('Initializing launcher...');
  console.log('isDesktopMode:', isDesktopMode);
  await logMessage('=== Velmor Launcher Starting ===');
  await logMessage(`Desktop mode: ${isDesktopMode}`);
  await logMessage(`User Agent: ${navigator.userAgent}`);
  await logMessage('Loading configuration...');
  await loadConfig();
  await logMessage('Loading characters...');
  await manager.loadCharacters();
  await useCredentialKey(manager);
  updateCharacterUI(manager);
  await logMessage('Setting up event listeners...');
  setupEventListeners(manager);
  await logMessage('Fetching recent updates...');
  await showNews();
  await logMessage('Checking for launcher updates...');
  await checkForUpdates();
  await logMessage('=== Launcher Initialization Complete ===');
}

/** The news never holds up the update check: whatever it holds, start-up goes on. */
async function showNews() {
  try {
    await fetchRecentUpdates();
  } catch (error) {
    console.error('Failed to show updates:', error);
    await logMessage(`Failed to show updates: ${describeError(error)}`, 'ERROR');
  }
}

/** Waits for the key of stored passwords, so that no control encrypts before it is known. */
async function useCredentialKey(manager) {
  if ((await manager.useCredentialKey()) === 'built-in') {
    await logMessage('Stored passwords are protected by the built-in passphrase only (no desktop keyring)');
  }
}

function setupWindowButtons() {
  const minimize = document.getElementById('minimize');
  const close = document.getElementById('close');
  if (!appWindow) {
    // Nothing to minimize or close: the page shows in an ordinary browser tab.
    minimize.style.display = 'none';
    close.style.display = 'none';
    return;
  }
  minimize.addEventListener('click', () =>
    appWindow.minimize().catch((error) => console.error('Failed to minimize:', error)),
  );
  close.addEventListener('click', () => appWindow.close().catch((error) => console.error('Failed to close:', error)));
}

export function setupEventListeners(manager) {
  setupWindowButtons();
  document.getElementById('playButton').addEventListener('click', () => launchGame(manager));
  document.getElementById('quickPlayButton').addEventListener('click', () => launchQuickPlay(manager));
  // The community link leads to the game's web site.
  document.querySelector('.quick-link:not(#characterManagement)').addEventListener('click', (event) => {
    event.preventDefault();
    logMessage(`Community Website clicked: ${SITE_URL}`).then(() => openLink(SITE_URL));
  });
  setupCharacterControls(manager);
  setupSettingsDialog();
}
