// The saved characters: loading and saving the list, the limits, the
// selection PLAY uses, and the passwords kept as cipher text under the
// player's own key from the desktop keyring (the built-in passphrase when
// there is none).
import { CREDENTIAL_PASSPHRASE } from './settings.js';
import { decryptWithPassphrase, encryptWithPassphrase } from './password-cipher.js';
import { invoke } from './host-bridge.js';

export const MAX_CHARACTERS = 10;
export const MAX_QUICK_PLAY = 2;

export class CharacterManager {
  constructor() {
    this.characters = [];
    this.selectedCharacter = null;
    this.passphrase = CREDENTIAL_PASSPHRASE;
    this.loadCharacters();
    // Asked for at once, as a keyring may take a moment; start-up waits for
    // the answer before it wires the controls (useCredentialKey).
    this.keyAnswer = requestCredentialKey();
  }

  /**
   * Takes the host's key as the passphrase of every encryption from now on.
   * Resolves with where it came from: "keyring", or "built-in" when the host
   * had no keyring key to give.
   */
  async useCredentialKey() {
    const answer = await this.keyAnswer;
    if (typeof answer?.key === 'string' && answer.key !== '') this.passphrase = answer.key;
    return answer?.source === 'keyring' && this.passphrase !== CREDENTIAL_PASSPHRASE ? 'keyring' : 'built-in';
  }

  encryptPassword(password) {
    return encryptWithPassphrase(password, this.passphrase);
  }

  /** Tries the key, then the built-in passphrase, which protected the records stored before. */
  decryptPassword(passwordHash) {
    try {
      return decryptWithPassphrase(passwordHash, this.passphrase);
    } catch (error) {
      if (this.passphrase === CREDENTIAL_PASSPHRASE) throw error;
      try {
        return decryptWithPassphrase(passwordHash, CREDENTIAL_PASSPHRASE);
      } catch {
        throw error;
      }
    }
  }

  /**
   * Encrypts again under the key every password that opens only with the
   * built-in passphrase. Runs before each save, so records move when the
   * player next changes the list; one that opens with neither stays as it is.
   */
  moveToCredentialKey() {
    if (this.passphrase === CREDENTIAL_PASSPHRASE) return;
    for (const character of this.characters) {
      if (typeof character.passwordHash !== 'string' || character.passwordHash === '') continue;
      if (opensWith(character.passwordHash, this.passphrase)) continue;
      let password;
      try {
        password = decryptWithPassphrase(character.passwordHash, CREDENTIAL_PASSPHRASE);
      } catch {
        continue;
      }
      character.passwordHash = encryptWithPassphrase(password, this.passphrase);
    }
  }

  async loadCharacters() {
    try {
      const loaded = await invoke('get_characters');
      if (loaded != null && !Array.isArray(loaded)) throw new TypeError('The character list is not an array');
      this.characters = loaded ?? [];
      if (this.selectedCharacter) {
        // A later load replaces the records; keep pointing at the same character.
        this.selectedCharacter = this.findById(this.selectedCharacter.id) ?? this.selectedCharacter;
      } else if (this.characters.length > 0) {
        this.selectedCharacter = this.characters.find((c) => c.quickLaunch === true) ?? this.characters[0];
      }
    } catch (error) {
      console.error('Failed to load characters:', error);
      this.characters = [];
    }
  }

  async saveCharacters() {
    try {
      this.moveToCredentialKey();
      await invoke('save_characters', { characters: this.characters });
    } catch (error) {
      console.error('Failed to save characters:', error);
      throw error;
    }
  }

  /** Starts a save without waiting; a failure is already reported on the console. */
  startSave() {
    this.saveCharacters().catch(() => {});
  }

  addCharacter(username, password, quickLaunch = false) {
    if (this.characters.length >= MAX_CHARACTERS) {
      throw new Error(`Maximum ${MAX_CHARACTERS} characters allowed`);
    }
    if (!username || !password) {
      throw new Error('Username and password are required');
    }
    const lowered = username.toLowerCase();
    if (this.characters.some((c) => String(c.username).toLowerCase() === lowered)) {
      throw new Error('Character with this username already exists');
    }
    if (quickLaunch) {
      for (const character of this.characters) character.quickLaunch = false;
    }
    const now = Date.now();
    const character = {
      id: this.unusedId(now),
      username,
      passwordHash: this.encryptPassword(password),
      quickLaunch,
      createdAt: new Date(now).toISOString(),
    };
    this.characters.push(character);
    this.startSave();
    if (!this.selectedCharacter) this.selectedCharacter = character;
    return character;
  }

  deleteCharacter(id) {
    const index = this.characters.findIndex((c) => c.id === String(id));
    if (index === -1) throw new Error('Character not found');
    const [removed] = this.characters.splice(index, 1);
    if (this.selectedCharacter && this.selectedCharacter.id === removed.id) {
      this.selectedCharacter = this.characters[0] ?? null;
    }
    this.startSave();
  }

  selectCharacter(id) {
    const character = this.findById(id);
    if (!character) throw new Error('Character not found');
    this.selectedCharacter = character;
    return character;
  }

  toggleQuickLaunch(id) {
    const character = this.findById(id);
    if (!character) throw new Error('Character not found');
    if (!character.quickLaunch && this.getQuickPlayCount() >= MAX_QUICK_PLAY) {
      throw new Error(`Maximum ${MAX_QUICK_PLAY} characters can have Quick Play enabled`);
    }
    character.quickLaunch = !character.quickLaunch;
    this.startSave();
  }

  getQuickPlayCount() {
    return this.characters.filter((c) => c.quickLaunch === true).length;
  }

  getMaxQuickPlay() {
    return MAX_QUICK_PLAY;
  }

  getSelectedCharacter() {
    return this.selectedCharacter;
  }

  getAllCharacters() {
    return this.characters;
  }

  canAddMore() {
    return this.characters.length < MAX_CHARACTERS;
  }

  findById(id) {
    return this.characters.find((c) => c.id === String(id)) ?? null;
  }

  // Ids are creation times in milliseconds; two characters added within the
  // same millisecond take the next free one so that every id finds one record.
  unusedId(now) {
    let candidate = now;
    while (this.characters.some((c) => c.id === String(candidate))) candidate += 1;
    return String(candidate);
  }
}

/** The host's `{ key, source }`, or null when it has none to give. */
async function requestCredentialKey() {
  try {
    return await invoke('get_credential_key');
  } catch (error) {
    console.error('Failed to get the credential key:', error);
    return null;
  }
}

function opensWith(passwordHash, passphrase) {
  try {
    decryptWithPassphrase(passwordHash, passphrase);
    return true;
  } catch {
    return false;
  }
}
