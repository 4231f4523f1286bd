// The page's start-up: the sequence that loads settings, characters and news
// and runs the update check, and the wiring of every control to its flow.
import { appWindow, describeError, isDesktopMode, logMessage } from './helpers.js';
import { setupCharacterControls, updateCharacterUI } from './character-views.js';
import { launchGame, launchQuickPlay, useCharacterManager } from './launch.js';
import { loadConfig, setupSettingsDialog } from './launcher-settings.js';
import { fetchRecentUpdates, openLink } from './news.js';
import { SITE_URL } from './settings.js';
import { checkForUpdates, listenForProgress } from './update.js';

let characterManager = null;

/** Script start: progress events, then the start-up sequence (not awaited). */
export function startController(manager) {
  characterManager = manager;
  useCharacterManager(manager);
  listenForProgress();
  initializeLauncher();
}

export async function initializeLauncher() {
  console.log('Initializing launcher...');
  console.log('isDesktopMode:', isDesktopMode);
  await logMessage('=== Velmor Launcher Starting ===');
  await logMessage(`Desktop mode: ${isDesktopMode}`);
  await logMessage(`User Agent: ${navigator.userAgent}`);
  await logMessage('Loading configuration...');
  await loadConfig();
  await logMessage('Loading characters...');
  await characterManager.loadCharacters();
  await useCredentialKey();
  updateCharacterUI();
  await logMessage('Setting up event listeners...');
  setupEventListeners();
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
async function useCredentialKey() {
  if ((await characterManager.useCredentialKey()) === 'built-in') {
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

export function setupEventListeners() {
  setupWindowButtons();
  document.getElementById('playButton').addEventListener('click', launchGame);
  document.getElementById('quickPlayButton').addEventListener('click', launchQuickPlay);
  // The community link leads to the game's web site.
  document.querySelector('.quick-link:not(#characterManagement)').addEventListener('click', (event) => {
    event.preventDefault();
    logMessage(`Community Website clicked: ${SITE_URL}`).then(() => openLink(SITE_URL));
  });
  setupCharacterControls();
  setupSettingsDialog();
}
