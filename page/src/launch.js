// PLAY and QUICK PLAY: the launch through the host, the buttons' states after
// it and, with close-on-launch, the countdown that closes the window.
import { showAlert } from './alert-dialog.js';
import { appWindow, invoke } from './host-bridge.js';
import { logMessage } from './log.js';
import { describeError, setStatus } from './status.js';
import { getCurrentConfig } from './launcher-settings.js';
import {
  disableQuickPlay,
  resetPlayButton,
  resetQuickPlayButton,
  showPlayBusy,
  showPlayLabel,
} from './view.js';

const RELAUNCH_DELAY_MS = 2000;

// A host that only shows what it would start (browser preview) answers a
// launch with { simulated: true }: the buttons are offered again at once.
const onlySimulated = (answer) => answer?.simulated === true;

/** After a launch with close-on-launch: count down in the status line, then close. */
function startCloseCountdown() {
  const delay = getCurrentConfig().closeDelay;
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

/** PLAY: logs in the character `manager` has selected. */
export async function launchGame(manager) {
  showPlayBusy('LAUNCHING...');
  try {
    const character = manager.getSelectedCharacter();
    const password = character?.passwordHash ? manager.decryptPassword(character.passwordHash) : '';
    const username = character?.username ?? '';
    const answer = await invoke('launch_client', { username, password });
    if (onlySimulated(answer)) {
      resetPlayButton();
      return;
    }
    showPlayLabel('LAUNCHED');
    setStatus('Client launched successfully');
    afterLaunch(resetPlayButton);
  } catch (error) {
    console.error('Failed to launch game:', error);
    logMessage(`Launch failed: ${describeError(error)}`, 'ERROR');
    setStatus(`Launch failed: ${describeError(error)}`);
    resetPlayButton();
  }
}

/** With close-on-launch the window counts down and closes; otherwise `resetButton` runs after a pause. */
function afterLaunch(resetButton) {
  if (getCurrentConfig().closeOnLaunch === true) {
    startCloseCountdown();
    return;
  }
  setTimeout(() => {
    resetButton();
    setStatus('Ready to play!');
  }, RELAUNCH_DELAY_MS);
}

/** QUICK PLAY: logs in each of `manager`'s characters marked for it. */
export async function launchQuickPlay(manager) {
  disableQuickPlay();
  try {
    const enabled = manager.getAllCharacters().filter((c) => c.quickLaunch === true);
    if (enabled.length === 0) {
      await showAlert('No characters with Quick Play enabled', 'Quick Play');
      resetQuickPlayButton(manager);
      return;
    }
    const credentials = enabled.map((c) => ({
      username: c.username,
      password: manager.decryptPassword(c.passwordHash),
    }));
    const answer = await invoke('launch_quick_play', { credentials });
    if (onlySimulated(answer)) {
      resetQuickPlayButton(manager);
      return;
    }
    const count = credentials.length;
    setStatus(`Launched ${count} client${count > 1 ? 's' : ''} with Quick Play`);
    afterLaunch(() => resetQuickPlayButton(manager));
  } catch (error) {
    console.error('Failed to launch Quick Play:', error);
    logMessage(`Quick Play launch failed: ${describeError(error)}`, 'ERROR');
    setStatus(`Quick Play launch failed: ${describeError(error)}`);
    resetQuickPlayButton(manager);
  }
}
