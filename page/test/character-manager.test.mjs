// The character manager in desktop mode, against a stand-in host bridge that
// keeps the saved list and records every save.
import assert from 'node:assert/strict';
import { beforeEach, describe, it } from 'node:test';
import { decryptWithPassphrase } from '../src/password-cipher.js';

const PASSPHRASE = 'MANAGER-TEST-PASSPHRASE';
process.env.VELMOR_CREDENTIAL_PASSPHRASE = PASSPHRASE;

const host = { stored: [], saves: [], failGet: false };
globalThis.hostBridge = {
  async invoke(command, args) {
    if (command === 'get_characters') {
      if (host.failGet) throw 'Failed to read characters';
      return structuredClone(host.stored);
    }
    if (command === 'save_characters') {
      host.saves.push(structuredClone(args.characters));
      return null;
    }
    if (command === 'get_credential_key') return { key: PASSPHRASE, source: 'built-in' };
    throw `command ${command} not found`;
  },
  listen: async () => () => {},
  getCurrentWindow: () => ({ minimize: async () => {}, close: async () => {} }),
};
const { CharacterManager } = await import('../src/character-manager.js');

function record(id, username, quickLaunch = false) {
  return { id, username, passwordHash: 'U2FsdGVkX1-unused', quickLaunch, createdAt: '2025-10-23T08:15:02.417Z' };
}

/** A manager whose first load has finished with `stored` as the host's list. */
async function managerWith(stored) {
  host.stored = stored;
  const manager = new CharacterManager();
  await manager.loadCharacters();
  host.saves = [];
  return manager;
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

beforeEach(() => {
  host.stored = [];
  host.saves = [];
  host.failGet = false;
});

describe('adding a character', () => {
  it('creates the record with an encrypted password, saves the whole list and selects it', async () => {
    const manager = await managerWith([]);
    const before = Date.now();
    const added = manager.addCharacter('Aldric', 'secret pw', false);
    assert.deepEqual(Object.keys(added), ['id', 'username', 'passwordHash', 'quickLaunch', 'createdAt']);
    assert.match(added.id, /^\d{13}$/);
    assert.ok(Number(added.id) >= before);
    assert.equal(added.createdAt, new Date(Number(added.id)).toISOString());
    assert.equal(decryptWithPassphrase(added.passwordHash, PASSPHRASE), 'secret pw');
    assert.equal(manager.decryptPassword(added.passwordHash), 'secret pw');
    assert.equal(manager.getSelectedCharacter(), added);
    await settle();
    assert.deepEqual(host.saves, [[added]]);
  });

  const full = Array.from({ length: 10 }, (_, i) => record(String(1000 + i), `Hero${i}`));
  const cases = [
    { name: 'the eleventh character', list: full, username: '', password: '', error: 'Maximum 10 characters allowed' },
    { name: 'an empty username', list: [], username: '', password: 'pw', error: 'Username and password are required' },
    { name: 'an empty password', list: [], username: 'Aldric', password: '', error: 'Username and password are required' },
    {
      name: 'an empty password and a taken name',
      list: [record('1', 'Aldric')],
      username: 'aldric',
      password: '',
      error: 'Username and password are required',
    },
    {
      name: 'a name taken in another letter case',
      list: [record('1', 'Aldric')],
      username: 'ALDRIC',
      password: 'pw',
      error: 'Character with this username already exists',
    },
  ];
  for (const { name, list, username, password, error } of cases) {
    it(`refuses ${name} with "${error}" and saves nothing`, async () => {
      const manager = await managerWith(structuredClone(list));
      assert.throws(() => manager.addCharacter(username, password), { message: error });
      assert.equal(manager.getAllCharacters().length, list.length);
      await settle();
      assert.deepEqual(host.saves, []);
    });
  }

  it('keeps a password of spaces as typed', async () => {
    const manager = await managerWith([]);
    const added = manager.addCharacter('Spacey', '   ');
    assert.equal(manager.decryptPassword(added.passwordHash), '   ');
  });

  it('leaves the new character the only Quick Play one when it is added with Quick Launch', async () => {
    const manager = await managerWith([record('1', 'A', true), record('2', 'B', true), record('3', 'C')]);
    manager.addCharacter('D', 'pw', true);
    assert.deepEqual(
      manager.getAllCharacters().map((c) => [c.username, c.quickLaunch]),
      [['A', false], ['B', false], ['C', false], ['D', true]],
    );
    assert.equal(manager.getQuickPlayCount(), 1);
  });

  it('gives characters added within one millisecond different ids', async () => {
    const manager = await managerWith([]);
    const ids = ['A', 'B', 'C'].map((name) => manager.addCharacter(name, 'pw').id);
    assert.equal(new Set(ids).size, 3);
    manager.deleteCharacter(ids[1]);
    assert.deepEqual(manager.getAllCharacters().map((c) => c.username), ['A', 'C']);
  });

  it('allows ten characters and no more', async () => {
    const manager = await managerWith([]);
    for (let i = 0; i < 10; i += 1) {
      assert.equal(manager.canAddMore(), true);
      manager.addCharacter(`Hero${i}`, 'pw');
    }
    assert.equal(manager.canAddMore(), false);
  });
});

describe('selection', () => {
  const cases = [
    { name: 'no Quick Play character: the first', list: [record('1', 'A'), record('2', 'B')], selected: 'A' },
    { name: 'one Quick Play character: that one', list: [record('1', 'A'), record('2', 'B', true)], selected: 'B' },
    {
      name: 'two Quick Play characters: the first of those',
      list: [record('1', 'A'), record('2', 'B', true), record('3', 'C', true)],
      selected: 'B',
    },
    { name: 'an empty list: none', list: [], selected: undefined },
  ];
  for (const { name, list, selected } of cases) {
    it(`at start selects for ${name}`, async () => {
      const manager = await managerWith(list);
      assert.equal(manager.getSelectedCharacter()?.username, selected);
    });
  }

  it('keeps the first load\'s selection through a later load, pointing at the new record', async () => {
    const manager = await managerWith([record('1', 'A'), record('2', 'B')]);
    manager.selectCharacter('2');
    host.stored = [record('1', 'A', true), record('2', 'B')];
    await manager.loadCharacters();
    assert.equal(manager.getSelectedCharacter(), manager.getAllCharacters()[1]);
  });

  it('selects by id and refuses an unknown id', async () => {
    const manager = await managerWith([record('1', 'A'), record('2', 'B')]);
    assert.equal(manager.selectCharacter('2').username, 'B');
    assert.throws(() => manager.selectCharacter('9'), { message: 'Character not found' });
    assert.equal(manager.getSelectedCharacter().username, 'B');
  });

  it('after deleting the selected character selects the first remaining one, even over a Quick Play one', async () => {
    const manager = await managerWith([record('1', 'A'), record('2', 'B'), record('3', 'C', true)]);
    manager.selectCharacter('2');
    manager.deleteCharacter('2');
    assert.equal(manager.getSelectedCharacter().username, 'A');
    manager.deleteCharacter('1');
    manager.deleteCharacter('3');
    assert.equal(manager.getSelectedCharacter(), null);
    await settle();
    assert.equal(host.saves.length, 3);
    assert.deepEqual(host.saves.at(-1), []);
  });

  it('refuses to delete an unknown id', async () => {
    const manager = await managerWith([record('1', 'A')]);
    assert.throws(() => manager.deleteCharacter('2'), { message: 'Character not found' });
  });
});

describe('Quick Play', () => {
  it('allows two enabled characters, refuses a third and always allows turning one off', async () => {
    const manager = await managerWith([record('1', 'A'), record('2', 'B'), record('3', 'C')]);
    manager.toggleQuickLaunch('1');
    manager.toggleQuickLaunch('2');
    assert.equal(manager.getQuickPlayCount(), 2);
    assert.throws(() => manager.toggleQuickLaunch('3'), {
      message: 'Maximum 2 characters can have Quick Play enabled',
    });
    manager.toggleQuickLaunch('1');
    assert.equal(manager.getQuickPlayCount(), 1);
    manager.toggleQuickLaunch('3');
    assert.deepEqual(manager.getAllCharacters().map((c) => c.quickLaunch), [false, true, true]);
    assert.throws(() => manager.toggleQuickLaunch('7'), { message: 'Character not found' });
    await settle();
    assert.equal(host.saves.length, 4);
  });
});

describe('loading', () => {
  it('reads a failed load as an empty list and keeps the selection', async () => {
    const manager = await managerWith([record('1', 'A')]);
    host.failGet = true;
    await manager.loadCharacters();
    assert.deepEqual(manager.getAllCharacters(), []);
    assert.equal(manager.getSelectedCharacter().username, 'A');
  });

  it('reads a missing answer as an empty list', async () => {
    const manager = await managerWith(null);
    assert.deepEqual(manager.getAllCharacters(), []);
    assert.equal(manager.getSelectedCharacter(), null);
  });
});
