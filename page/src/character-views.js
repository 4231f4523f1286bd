// What the player sees of the character list: the sidebar selector, the
// Character Management table and form, the counts and the QUICK PLAY button.
import { MAX_CHARACTERS } from './character-manager.js';
import { showAlert, showConfirm } from './alert-dialog.js';
import { escapeHtml } from './text.js';
import { closeDialog, openDialog } from './modal-dialogs.js';

const elements = {
  select: document.getElementById('characterSelect'),
  tableBody: document.getElementById('characterTableBody'),
  count: document.getElementById('characterCount'),
  limitInfo: document.getElementById('quickPlayLimitInfo'),
  addButton: document.getElementById('addCharacterBtn'),
  newUsername: document.getElementById('newUsername'),
  newPassword: document.getElementById('newPassword'),
  newQuickLaunch: document.getElementById('newQuickLaunch'),
  quickPlayButton: document.getElementById('quickPlayButton'),
  quickPlayCount: document.getElementById('quickPlayCount'),
  modal: document.getElementById('characterModal'),
  managementLink: document.getElementById('characterManagement'),
  closeButton: document.getElementById('closeCharacterModal'),
  closeFooterButton: document.getElementById('closeCharacterModalBtn'),
};

/** Draws everything the player sees of `manager`'s list. */
export function updateCharacterUI(manager) {
  updateCharacterSelect(manager);
  renderCharacterTable(manager);
  updateCharacterCount(manager);
  updateQuickPlayButton(manager);
}

export function updateCharacterSelect(manager) {
  const { select } = elements;
  const characters = manager.getAllCharacters();
  select.replaceChildren();
  if (characters.length === 0) {
    select.append(new Option('No character selected', ''));
    select.disabled = true;
    return;
  }
  const selected = manager.getSelectedCharacter();
  for (const character of characters) {
    const option = document.createElement('option');
    option.value = character.id;
    option.textContent = character.quickLaunch ? `${character.username} (Quick Launch)` : character.username;
    option.selected = selected !== null && selected.id === character.id;
    select.append(option);
  }
  select.disabled = false;
}

const EMPTY_TABLE_ROW =
  '<tr class="no-characters"><td colspan="3" style="text-align: center; color: var(--text-muted);">No characters added yet</td></tr>';

function characterRow(character) {
  const id = escapeHtml(character.id);
  const username = escapeHtml(character.username);
  const badge = character.quickLaunch ? '<span class="quick-launch-badge">Quick Launch</span>' : '';
  return `<tr>
    <td><span class="character-username">${username}</span>${badge}</td>
    <td><div class="quick-launch-toggle"><input type="checkbox" class="quick-launch-checkbox" data-id="${id}" aria-label="Quick Launch for ${username}"${character.quickLaunch ? ' checked' : ''}></div></td>
    <td><div class="character-actions"><button type="button" class="delete-btn" data-id="${id}" aria-label="Delete ${username}">Delete</button></div></td>
  </tr>`;
}

export function renderCharacterTable(manager) {
  const characters = manager.getAllCharacters();
  elements.tableBody.innerHTML = characters.length === 0 ? EMPTY_TABLE_ROW : characters.map(characterRow).join('');
  for (const checkbox of elements.tableBody.querySelectorAll('.quick-launch-checkbox')) {
    checkbox.addEventListener('change', () => onQuickLaunchToggled(manager, checkbox));
  }
  for (const button of elements.tableBody.querySelectorAll('.delete-btn')) {
    button.addEventListener('click', () => onDeleteClicked(manager, button.getAttribute('data-id')));
  }
}

async function onQuickLaunchToggled(manager, checkbox) {
  try {
    manager.toggleQuickLaunch(checkbox.getAttribute('data-id'));
    updateCharacterUI(manager);
  } catch (error) {
    checkbox.checked = !checkbox.checked;
    await showAlert(error.message, 'Quick Play Limit');
  }
}

async function onDeleteClicked(manager, id) {
  const character = manager.getAllCharacters().find((c) => c.id === id);
  if (!character) return;
  const confirmed = await showConfirm(
    `Are you sure you want to delete character "${character.username}"?`,
    'Delete Character',
  );
  if (!confirmed) return;
  try {
    manager.deleteCharacter(id);
  } catch (error) {
    console.error('Failed to delete character:', error);
  }
  updateCharacterUI(manager);
}

export function updateCharacterCount(manager) {
  elements.count.textContent = `${manager.getAllCharacters().length} / ${MAX_CHARACTERS} characters`;
  elements.addButton.disabled = !manager.canAddMore();
  updateQuickPlayLimitInfo(manager);
}

export function updateQuickPlayLimitInfo(manager) {
  elements.limitInfo.style.display = manager.getQuickPlayCount() >= manager.getMaxQuickPlay() ? 'flex' : 'none';
}

export function updateQuickPlayButton(manager) {
  const enabled = manager.getQuickPlayCount();
  elements.quickPlayButton.disabled = enabled === 0;
  elements.quickPlayCount.textContent = enabled === 1 ? '1 character enabled' : `${enabled} characters enabled`;
}

async function onAddCharacter(manager) {
  const username = elements.newUsername.value.trim();
  const password = elements.newPassword.value;
  try {
    manager.addCharacter(username, password, elements.newQuickLaunch.checked);
  } catch (error) {
    await showAlert(error.message, 'Error');
    return;
  }
  elements.newUsername.value = '';
  elements.newPassword.value = '';
  elements.newQuickLaunch.checked = false;
  updateCharacterUI(manager);
  await showAlert(`Character "${username}" added successfully!`, 'Success');
}

function closeCharacterModal() {
  closeDialog(elements.modal);
}

/** Wires the selector and the Character Management dialog to `manager`. */
export function setupCharacterControls(manager) {
  elements.managementLink.addEventListener('click', (event) => {
    event.preventDefault();
    updateCharacterUI(manager);
    openDialog(elements.modal, {
      focus: elements.closeButton,
      onEscape: closeCharacterModal,
      returnFocusTo: elements.managementLink,
    });
  });
  elements.closeButton.addEventListener('click', closeCharacterModal);
  elements.closeFooterButton.addEventListener('click', closeCharacterModal);
  elements.modal.addEventListener('click', (event) => {
    if (event.target === elements.modal) closeCharacterModal();
  });
  elements.addButton.addEventListener('click', () => onAddCharacter(manager));
  elements.select.addEventListener('change', () => {
    if (elements.select.value) manager.selectCharacter(elements.select.value);
  });
}
