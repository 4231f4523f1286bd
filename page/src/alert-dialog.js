// The in-page alert and confirm dialogs, both on the one alert dialog.
import { closeDialog, openDialog } from './modal-dialogs.js';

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
