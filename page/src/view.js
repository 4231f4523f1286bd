// The sidebar's live parts: the status line's pulse, the progress bar and the
// PLAY and QUICK PLAY buttons. The flows and the host's events change what the
// player sees of them only through these functions.
import { updateQuickPlayButton } from './character-views.js';

const $ = (id) => document.getElementById(id);
const elements = {
  status: $('status'),
  progressContainer: $('progressContainer'),
  progressFill: $('progressFill'),
  progressDetails: $('progressDetails'),
  playButton: $('playButton'),
  playButtonText: $('playButtonText'),
  quickPlayButton: $('quickPlayButton'),
};

/** The status line pulses while the update check runs. */
export function showChecking(checking) {
  elements.status.classList.toggle('loading', checking);
}

export function showProgressBar(shown) {
  elements.progressContainer.style.display = shown ? 'block' : 'none';
}

/** One progress report of a download, its values shown as they arrive. */
export function showProgress({ percentage, speed, eta }) {
  elements.progressFill.style.width = `${percentage}%`;
  elements.progressDetails.textContent = `${percentage}% - ${speed} KB/s - ETA: ${eta}s`;
}

export function enablePlay() {
  elements.playButton.disabled = false;
}

/** PLAY disabled, reading `text` ("LAUNCHING...", "LAUNCHED"). */
export function showPlayBusy(text) {
  elements.playButton.disabled = true;
  elements.playButtonText.textContent = text;
}

export function showPlayLabel(text) {
  elements.playButtonText.textContent = text;
}

export function resetPlayButton() {
  elements.playButton.disabled = false;
  elements.playButtonText.textContent = 'PLAY';
}

export function disableQuickPlay() {
  elements.quickPlayButton.disabled = true;
}

/** QUICK PLAY enabled again, with its count redrawn from `manager`'s list. */
export function resetQuickPlayButton(manager) {
  elements.quickPlayButton.disabled = false;
  updateQuickPlayButton(manager);
}
