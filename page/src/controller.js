// The page controller: start-up sequence, settings, update check and download,
// PLAY and QUICK PLAY with the close countdown, and the wiring of the controls.
import {
  appWindow,
  describeError,
  invoke,
  isDesktopMode,
  listen,
  logMessage,
  setStatus,
  showAlert,
  sleep,
} from './helpers.js';
import { setupCharacterControls, updateCharacterUI, updateQuickPlayButton } from './character-views.js';
import { fetchRecentUpdates, openLink } from './news.js';
import { SITE_URL } from './settings.js';

const CONFIG_STORAGE_KEY = 'launcher_config';
const RELAUNCH_DELAY_MS = 2000;

const $ = (id) => document.getElementById(id);
const elements = {
  settingsButton: $('settingsButton'),
  minimize: $('minimize'),
  close: $('close'),
  playButton: $('playButton'),
  playButtonText: $('playButtonText'),
  status: $('status'),
  progressContainer: $('progressContainer'),
  progressFill: $('progressFill'),
  progressDetails: $('progressDetails'),
  quickPlayButton: $('quickPlayButton'),
  settingsModal: $('settingsModal'),
  closeSettings: $('closeSettings'),
  cancelSettings: $('cancelSettings'),
  saveSettings: $('saveSettings'),
  resetSettings: $('resetSettings'),
  closeOnLaunch: $('closeOnLaunch'),
  closeDelay: $('closeDelay'),
  closeDelayValue: $('closeDelayValue'),
  generalTab: $('generalTab'),
  whatsNewTab: $('whatsNewTab'),
};

let characterManager = null;
let currentConfig = { closeOnLaunch: false, autoUpdate: true, closeDelay: 5 };

/** Script start: progress events, then the start-up sequence (not awaited). */
export function startController(manager) {
  characterManager = manager;
  if (isDesktopMode) {
    listen('download-progress', ({ payload }) => showProgress(payload)).catch((error) =>
      console.error('Failed to listen for download progress:', error),
    );
  }
  initializeLauncher();
}

function showProgress({ percentage, speed, eta }) {
  elements.progressFill.style.width = `${percentage}%`;
  elements.progressDetails.textContent = `${percentage}% - ${speed} KB/s - ETA: ${eta}s`;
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
  await fetchRecentUpdates();
  await logMessage('Checking for launcher updates...');
  await checkForUpdates();
  await logMessage('=== Launcher Initialization Complete ===');
}

/** Waits for the key of stored passwords, so that no control encrypts before it is known. */
async function useCredentialKey() {
  if ((await characterManager.useCredentialKey()) === 'built-in') {
    await logMessage('Stored passwords are protected by the built-in passphrase only (no desktop keyring)');
  }
}

// ---- Settings ----

function showConfigInControls(config) {
  elements.closeOnLaunch.checked = Boolean(config.closeOnLaunch);
  elements.closeDelay.value = config.closeDelay;
  elements.closeDelayValue.textContent = config.closeDelay;
}

export async function loadConfig() {
  try {
    let config = currentConfig;
    if (isDesktopMode) {
      config = await invoke('get_config');
      console.log('Loaded config:', config);
    } else {
      const stored = localStorage.getItem(CONFIG_STORAGE_KEY);
      if (stored !== null) config = JSON.parse(stored);
    }
    if (config === null || typeof config !== 'object') throw new TypeError('Settings are not a record');
    currentConfig = config;
    showConfigInControls(currentConfig);
  } catch (error) {
    console.error('Failed to load config:', error);
  }
}

export async function saveConfig() {
  currentConfig = {
    closeOnLaunch: elements.closeOnLaunch.checked,
    autoUpdate: true,
    closeDelay: parseInt(elements.closeDelay.value, 10),
  };
  try {
    if (isDesktopMode) {
      await invoke('save_config', { config: currentConfig });
    } else {
      localStorage.setItem(CONFIG_STORAGE_KEY, JSON.stringify(currentConfig));
    }
    console.log('Config saved:', currentConfig);
  } catch (error) {
    console.error('Failed to save config:', error);
  }
}

function openSettings(event) {
  event.preventDefault();
  elements.settingsModal.classList.add('active');
  elements.closeSettings.focus();
}

function closeSettings() {
  elements.settingsModal.classList.remove('active');
}

function selectSettingsTab(tab) {
  for (const other of document.querySelectorAll('.settings-tab')) other.classList.remove('active');
  for (const pane of document.querySelectorAll('.settings-tab-content')) pane.classList.remove('active');
  tab.classList.add('active');
  const pane = tab.getAttribute('data-tab') === 'general' ? elements.generalTab : elements.whatsNewTab;
  pane.classList.add('active');
}

function setupSettingsDialog() {
  elements.settingsButton.addEventListener('click', openSettings);
  elements.closeDelay.addEventListener('input', () => {
    elements.closeDelayValue.textContent = elements.closeDelay.value;
  });
  for (const tab of document.querySelectorAll('.settings-tab')) {
    tab.addEventListener('click', () => selectSettingsTab(tab));
  }
  elements.resetSettings.addEventListener('click', () => {
    elements.closeOnLaunch.checked = false;
    elements.closeDelay.value = 5;
    elements.closeDelayValue.textContent = '5';
  });
  elements.saveSettings.addEventListener('click', async () => {
    await saveConfig();
    closeSettings();
  });
  elements.cancelSettings.addEventListener('click', () => {
    closeSettings();
    loadConfig();
  });
  elements.closeSettings.addEventListener('click', closeSettings);
  elements.settingsModal.addEventListener('click', (event) => {
    if (event.target === elements.settingsModal) closeSettings();
  });
}

// ---- Wiring ----

export function setupEventListeners() {
  if (isDesktopMode) {
    elements.minimize.addEventListener('click', () =>
      appWindow.minimize().catch((error) => console.error('Failed to minimize:', error)),
    );
    elements.close.addEventListener('click', () =>
      appWindow.close().catch((error) => console.error('Failed to close:', error)),
    );
  } else {
    elements.minimize.style.display = 'none';
    elements.close.style.display = 'none';
  }
  elements.playButton.addEventListener('click', launchGame);
  elements.quickPlayButton.addEventListener('click', launchQuickPlay);
  // The community link leads to the game's web site.
  document.querySelector('.quick-link:not(#characterManagement)').addEventListener('click', (event) => {
    event.preventDefault();
    logMessage(`Community Website clicked: ${SITE_URL}`).then(() => openLink(SITE_URL, 'Opened community site in new tab'));
  });
  setupCharacterControls();
  setupSettingsDialog();
}

// ---- Update check and download ----

function enablePlay() {
  elements.playButton.disabled = false;
}

function updateCheckFailed() {
  setStatus('Update check failed - Ready to play anyway');
  enablePlay();
}

export async function checkForUpdates() {
  setStatus('Checking for updates...');
  elements.status.classList.add('loading');
  try {
    if (!isDesktopMode) {
      await simulateUpdateCheck();
      return;
    }
    let updateInfo;
    try {
      updateInfo = await invoke('check_for_updates');
    } catch (error) {
      console.error('check_for_updates failed:', error);
      updateCheckFailed();
      return;
    }
    if (updateInfo == null) {
      console.error('check_for_updates failed: it answered without update information');
      updateCheckFailed();
    } else if (updateInfo.updateAvailable === true) {
      await downloadUpdate(updateInfo);
    } else {
      setStatus('Ready to play!');
      enablePlay();
    }
  } catch (error) {
    console.error('Update check failed:', error);
    updateCheckFailed();
  } finally {
    elements.status.classList.remove('loading');
  }
}

export async function downloadUpdate(updateInfo) {
  setStatus('Downloading update...');
  elements.progressContainer.style.display = 'block';
  try {
    await invoke('download_update', { updateInfo });
    setStatus('Update complete - Ready to play!');
    elements.progressContainer.style.display = 'none';
    enablePlay();
  } catch (error) {
    console.error('Download failed:', error);
    setStatus(`Download failed: ${describeError(error)}`);
    elements.progressContainer.style.display = 'none';
  }
}

export async function simulateUpdateCheck() {
  await sleep(1500);
  if (Math.random() > 0.7) {
    setStatus('Downloading update...');
    await simulateDownload();
    setStatus('Update complete - Ready to play!');
  } else {
    setStatus('Ready to play!');
  }
  enablePlay();
}

export async function simulateDownload() {
  elements.progressContainer.style.display = 'block';
  for (let percentage = 0; percentage <= 100; percentage += 2) {
    const speed = (50 + Math.random() * 100).toFixed(2);
    showProgress({ percentage, speed, eta: Math.ceil((100 - percentage) / 4) });
    await sleep(50);
  }
  elements.progressContainer.style.display = 'none';
}

// ---- Launching ----

/** After a launch with close-on-launch: count down in the status line, then close. */
function startCloseCountdown() {
  const delay = currentConfig.closeDelay;
  setStatus(`Closing in ${delay} seconds...`);
  let remaining = delay;
  const ticker = setInterval(() => {
    remaining -= 1;
    if (remaining > 0) setStatus(`Closing in ${remaining} seconds...`);
    else clearInterval(ticker);
  }, 1000);
  setTimeout(() => {
    appWindow.close().catch((error) => console.error('Failed to close:', error));
  }, delay * 1000);
}

function resetPlayButton() {
  elements.playButton.disabled = false;
  elements.playButtonText.textContent = 'PLAY';
}

export async function launchGame() {
  elements.playButton.disabled = true;
  elements.playButtonText.textContent = 'LAUNCHING...';
  try {
    const character = characterManager.getSelectedCharacter();
    if (!isDesktopMode) {
      await showAlert(
        [
          'In browser preview mode.',
          'In the desktop app, this would launch the client.',
          character ? `Character: ${character.username}` : 'No character selected',
          `Close delay: ${currentConfig.closeDelay} seconds`,
        ].join('\n'),
        'Preview Mode',
      );
      resetPlayButton();
      return;
    }
    const password = character?.passwordHash ? characterManager.decryptPassword(character.passwordHash) : '';
    const username = character?.username ?? '';
    await invoke('launch_client', { username, password });
    elements.playButtonText.textContent = 'LAUNCHED';
    setStatus('Client launched successfully');
    if (currentConfig.closeOnLaunch === true) {
      startCloseCountdown();
    } else {
      setTimeout(() => {
        resetPlayButton();
        setStatus('Ready to play!');
      }, RELAUNCH_DELAY_MS);
    }
  } catch (error) {
    console.error('Failed to launch game:', error);
    setStatus(`Launch failed: ${describeError(error)}`);
    resetPlayButton();
  }
}

function resetQuickPlayButton() {
  elements.quickPlayButton.disabled = false;
  updateQuickPlayButton();
}

export async function launchQuickPlay() {
  elements.quickPlayButton.disabled = true;
  try {
    const enabled = characterManager.getAllCharacters().filter((c) => c.quickLaunch === true);
    if (!isDesktopMode) {
      await showAlert(
        [
          'In browser preview mode.',
          `In the desktop app, this would launch ${enabled.length} client(s) with Quick Play:`,
          enabled.map((c) => c.username).join(', '),
          'Each with their own credentials.',
        ].join('\n'),
        'Preview Mode',
      );
      elements.quickPlayButton.disabled = false;
      return;
    }
    if (enabled.length === 0) {
      await showAlert('No characters with Quick Play enabled', 'Quick Play');
      elements.quickPlayButton.disabled = false;
      return;
    }
    const credentials = enabled.map((c) => ({
      username: c.username,
      password: characterManager.decryptPassword(c.passwordHash),
    }));
    await invoke('launch_quick_play', { credentials });
    const count = credentials.length;
    setStatus(`Launched ${count} client${count > 1 ? 's' : ''} with Quick Play`);
    if (currentConfig.closeOnLaunch === true) {
      startCloseCountdown();
    } else {
      setTimeout(() => {
        resetQuickPlayButton();
        setStatus('Ready to play!');
      }, RELAUNCH_DELAY_MS);
    }
  } catch (error) {
    console.error('Failed to launch Quick Play:', error);
    setStatus(`Quick Play launch failed: ${describeError(error)}`);
    resetQuickPlayButton();
  }
}
