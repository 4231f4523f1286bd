// Modal dialogs that hold the keyboard: while one is open, the rest of the page
// is inert (neither focusable, clickable nor visible to assistive technology),
// Tab and Shift+Tab cycle inside the topmost dialog, Escape dismisses it, and
// on closing the focus goes back to the control that opened it. Without a
// dialog, Tab cycles through the page's controls the same way, so the focus
// never leaves for the web view itself, where nothing shows it.

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

// Open dialogs, bottom first: { modal, returnFocusTo, onEscape }.
const stack = [];

/** The controls of `root` that Tab reaches, in document order. */
export function tabStops(root) {
  return [...root.querySelectorAll(FOCUSABLE)].filter(
    (element) => !element.disabled && !element.inert && element.getClientRects().length > 0,
  );
}

function topDialog() {
  return stack.at(-1) ?? null;
}

// Everything but the topmost dialog is inert; with no dialog open, nothing is.
function updateInert() {
  const top = topDialog();
  for (const child of document.body.children) child.inert = top !== null && child !== top.modal;
}

/**
 * Shows `modal` (its `active` class) above the page and any open dialog.
 * `onEscape` runs for the Escape key; `focus` is the control that gets the focus.
 */
export function openDialog(modal, { focus, onEscape, returnFocusTo = document.activeElement }) {
  if (stack.some((entry) => entry.modal === modal)) return;
  stack.push({ modal, onEscape, returnFocusTo });
  modal.classList.add('active');
  updateInert();
  (focus ?? tabStops(modal)[0])?.focus();
}

function canTakeFocus(element) {
  return element instanceof HTMLElement && element.isConnected && tabStops(document.body).includes(element);
}

// The flow that closed the dialog goes on once it has closed: it may enable
// the opener only then (PLAY after a launch) or remove it (the row of a
// deleted character). Look again after that, and when the focus was lost,
// give it to the opener or else to the dialog underneath.
function returnFocus(opener, fallbackRoot) {
  const focusOpener = () => {
    if (!canTakeFocus(opener)) return false;
    opener.focus();
    return true;
  };
  focusOpener();
  setTimeout(() => {
    const active = document.activeElement;
    if (active && active !== document.body && active.isConnected) return;
    if (!focusOpener() && fallbackRoot) tabStops(fallbackRoot)[0]?.focus();
  }, 0);
}

export function closeDialog(modal) {
  const index = stack.findIndex((entry) => entry.modal === modal);
  modal.classList.remove('active');
  if (index === -1) return;
  const [entry] = stack.splice(index, 1);
  updateInert();
  if (index === stack.length) returnFocus(entry.returnFocusTo, topDialog()?.modal ?? null);
}

function cycleFocus(event, modal) {
  const stops = tabStops(modal);
  if (stops.length === 0) {
    event.preventDefault();
    return;
  }
  const first = stops[0];
  const last = stops.at(-1);
  const inside = modal.contains(document.activeElement);
  if (event.shiftKey && (!inside || document.activeElement === first)) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (!inside || document.activeElement === last)) {
    event.preventDefault();
    first.focus();
  }
}

// WebKitGTK reports Shift+Tab (the toolkit's ISO_Left_Tab) by its key code
// alone, not by the key name.
const isTab = (event) => event.key === 'Tab' || event.keyCode === 9;

document.addEventListener(
  'keydown',
  (event) => {
    const top = topDialog();
    if (isTab(event)) {
      cycleFocus(event, top ? top.modal : document.body);
    } else if (event.key === 'Escape' && top) {
      event.preventDefault();
      top.onEscape();
    }
  },
  true,
);
