// The player's settings: `currentConfig`, loading and saving it through the
// host, and the Settings dialog that edits it.
import { invoke } from './host-bridge.js';
import { closeDialog, openDialog } from './modal-dialogs.js';

const $ = (id) => document.getElementById(id);
const elements = {
  settingsButton: $('settingsButton'),
  settingsModal: $('settingsModal'),
  closeSettings: $('closeSettings'),
  cancelSettings: $('cancelSettings'),
  saveSettings: $('saveSettings'),
  resetSettings: $('resetSettings'),
  closeOnLaunch: $('closeOnLaunch'),
  closeDelay: $('closeDelay'),
  closeDelayValue: $('closeDelayValue'),
  settingsContent: document.querySelector('.settings-content'),
  generalTab: $('generalTab'),
  whatsNewTab: $('whatsNewTab'),
};

let currentConfig = { closeOnLaunch: false, autoUpdate: true, closeDelay: 5 };

/** The settings as last loaded or saved. */
export function getCurrentConfig() {
  return currentConfig;
}

function showConfigInControls(config) {
  elements.closeOnLaunch.checked = Boolean(config.closeOnLaunch);
  elements.closeDelay.value = config.closeDelay;
  elements.closeDelayValue.textContent = config.closeDelay;
}

export async function loadConfig() {
  try {
    const config = await invoke('get_config');
    console.log('Loaded config:', config);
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
    await invoke('save_config', { config: currentConfig });
    console.log('Config saved:', currentConfig);
  } catch (error) {
    console.error('Failed to save config:', error);
  }
}

function openSettings(event) {
  event.preventDefault();
  openDialog(elements.settingsModal, {
    focus: elements.closeSettings,
    onEscape: cancelSettings,
    returnFocusTo: elements.settingsButton,
  });
}

function closeSettings() {
  closeDialog(elements.settingsModal);
}

/** Closes the dialog and puts the stored values back into its controls. */
function cancelSettings() {
  closeSettings();
  loadConfig();
}

function selectSettingsTab(tab) {
  for (const other of document.querySelectorAll('.settings-tab')) other.classList.remove('active');
  for (const pane of document.querySelectorAll('.settings-tab-content')) pane.classList.remove('active');
  tab.classList.add('active');
  const pane = tab.getAttribute('data-tab') === 'general' ? elements.generalTab : elements.whatsNewTab;
  pane.classList.add('active');
  // The changelog holds no control: its scrolling pane takes the focus itself,
  // so that the keys can scroll it.
  if (pane === elements.whatsNewTab) elements.settingsContent.tabIndex = 0;
  else elements.settingsContent.removeAttribute('tabindex');
}

/** Wires the Settings button and the dialog's controls. */
export function setupSettingsDialog() {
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
  elements.cancelSettings.addEventListener('click', cancelSettings);
  elements.closeSettings.addEventListener('click', closeSettings);
  elements.settingsModal.addEventListener('click', (event) => {
    if (event.target === elements.settingsModal) closeSettings();
  });
}
