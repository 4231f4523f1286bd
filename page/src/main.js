// Entry point of the launcher page.
import { CharacterManager } from './character-manager.js';
import { attachCharacterManager } from './character-views.js';
import { startController } from './controller.js';

const characterManager = new CharacterManager();
attachCharacterManager(characterManager);
startController(characterManager);
