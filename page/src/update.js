// The update check at start-up and the download of a due client, with its
// progress bar; PLAY is enabled once either has settled.
import { invoke, listen } from './host-bridge.js';
import { logMessage } from './log.js';
import { describeError, setStatus } from './status.js';
import { enablePlay, showChecking, showProgress, showProgressBar } from './view.js';

/** Progress events of a download move the bar for the life of the page. */
export function listenForProgress() {
  listen('download-progress', ({ payload }) => showProgress(payload)).catch((error) =>
    console.error('Failed to listen for download progress:', error),
  );
}

async function updateCheckFailed(error) {
  await logMessage(`Update check failed: ${describeError(error)}`, 'ERROR');
  setStatus('Update check failed - Ready to play anyway');
  enablePlay();
}

export async function checkForUpdates() {
  setStatus('Checking for updates...');
  showChecking(true);
  try {
    let updateInfo;
    try {
      updateInfo = await invoke('check_for_updates');
    } catch (error) {
      console.error('check_for_updates failed:', error);
      await updateCheckFailed(error);
      return;
    }
    if (updateInfo == null) {
      const error = 'it answered without update information';
      console.error('check_for_updates failed:', error);
      await updateCheckFailed(error);
    } else if (updateInfo.updateAvailable === true) {
      await downloadUpdate(updateInfo);
    } else {
      setStatus('Ready to play!');
      enablePlay();
    }
  } catch (error) {
    console.error('Update check failed:', error);
    await updateCheckFailed(error);
  } finally {
    showChecking(false);
  }
}

/** Downloads the client that `updateInfo` (the check's answer, unchanged) names. */
export async function downloadUpdate(updateInfo) {
  setStatus('Downloading update...');
  showProgressBar(true);
  try {
    await invoke('download_update', { updateInfo });
    setStatus('Update complete - Ready to play!');
    showProgressBar(false);
    enablePlay();
  } catch (error) {
    console.error('Download failed:', error);
    await logMessage(`Download failed: ${describeError(error)}`, 'ERROR');
    setStatus(`Download failed: ${describeError(error)}`);
    showProgressBar(false);
  }
}
