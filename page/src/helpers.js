// Shared pieces of the page script: the mode and the host bridge handles,
// log lines, the status line, the in-page alert and confirm dialogs, escaping,
// date formatting and a timed wait.
import { closeDialog, openDialog } from './modal-dialogs.js';

/** True when the launcher's host placed its bridge into the page. */
export const isDesktopMode = Boolean(globalThis.hostBridge);

// The host the page talks to: the launcher's own bridge, or in an ordinary
// browser the stand-in that the entry point connects.
let hostBridge = globalThis.hostBridge ?? null;

/** The launcher's own window (minimize, close); null when there is none to control. */
export let appWindow = hostBridge ? hostBridge.getCurrentWindow() : null;

/** Puts `bridge` in place of the launcher's host (browser preview). */
export function connectHost(bridge) {
  hostBridge = bridge;
  appWindow = bridge.getCurrentWindow();
}

/** Runs a host command; rejects with the command's error text. */
export function invoke(command, args) {
  return hostBridge.invoke(command, args);
}

/** Registers a handler for a host event; resolves with an unlisten function. */
export function listen(eventName, handler) {
  return hostBridge.listen(eventName, handler);
}

/**
 * The first `limit` UTF-16 units of a text, one fewer when the cut would fall
 * inside a surrogate pair: half an emoji is no text the host can read.
 */
export function cutText(text, limit) {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  const splitsPair = limit > 0 && last >= 0xd800 && last <= 0xdbff;
  return text.slice(0, splitsPair ? limit - 1 : limit);
}

export function formatLogLine(date, level, message) {
  return `[${date.toISOString()}] [${level}] ${message}`;
}

/**
 * Prints one log line and hands it to the host, which appends it to the
 * launcher log. The answer is not waited for: the bridge delivers calls in the
 * order they are made, so the line is written before any later call runs, and
 * a start-up that logs each step pays no round trip per line.
 */
export function logMessage(message, level = 'INFO') {
  const line = formatLogLine(new Date(), level, message);
  if (level === 'ERROR') console.error(line);
  else console.log(line);
  // Runs up to its first await at once, so the call is made before this returns.
  (async () => {
    try {
      await invoke('write_log', { message: line });
    } catch (error) {
      console.error('Failed to write log:', error);
    }
  })();
  return Promise.resolve();
}

export function setStatus(text) {
  document.getElementById('status').textContent = text;
}

/** How a failure reads in the status line: host error texts as they are. */
export function describeError(error) {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}

/** The bare message of a failure, for log lines. */
export function errorMessage(error) {
  return error instanceof Error ? error.message : String(error);
}

function alertElements() {
  return {
    modal: document.getElementById('customAlertModal'),
    title: document.getElementById('alertModalTitle'),
    message: document.getElementById('alertModalMessage'),
    ok: document.getElementById('alertOkBtn'),
    cancel: document.getElementById('alertCancelBtn'),
  };
}

/** Shows the alert dialog with an OK button; resolves with true once it is pressed. */
export function showAlert(message, title = 'Alert') {
  const dialog = alertElements();
  dialog.title.textContent = title;
  dialog.message.textContent = message;
  dialog.cancel.style.display = 'none';
  dialog.ok.textContent = 'OK';
  return new Promise((resolve) => {
    const onOk = () => {
      closeDialog(dialog.modal);
      dialog.ok.removeEventListener('click', onOk);
      resolve(true);
    };
    dialog.ok.addEventListener('click', onOk);
    openDialog(dialog.modal, { focus: dialog.ok, onEscape: onOk });
  });
}

/** Asks for a confirmation of a deletion; resolves true for Delete, false for Cancel. */
export function showConfirm(message, title = 'Confirm') {
  const dialog = alertElements();
  dialog.title.textContent = title;
  dialog.message.textContent = message;
  dialog.cancel.style.display = 'inline-block';
  dialog.ok.textContent = 'Delete';
  return new Promise((resolve) => {
    const finish = (answer) => {
      closeDialog(dialog.modal);
      dialog.ok.removeEventListener('click', onOk);
      dialog.cancel.removeEventListener('click', onCancel);
      resolve(answer);
    };
    const onOk = () => finish(true);
    const onCancel = () => finish(false);
    dialog.ok.addEventListener('click', onOk);
    dialog.cancel.addEventListener('click', onCancel);
    // Escape never deletes: it answers as Cancel does.
    openDialog(dialog.modal, { focus: dialog.cancel, onEscape: onCancel });
  });
}

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Escapes a text for use inside markup, in element content and attribute values. */
export function escapeHtml(text) {
  return String(text ?? '').replace(/[&<>"']/g, (char) => HTML_ESCAPES[char]);
}

/** A news date for display, such as "November 6, 2025", in the local time zone. */
export function formatDate(dateText) {
  return new Date(dateText).toLocaleDateString('en-US', { year: 'numeric', month: 'long', day: 'numeric' });
}

export function sleep(milliseconds) {
  return new Promise((resolve) => setTimeout(resolve, milliseconds));
}
