// Entry point of the launcher page.
import { washBackground } from './background-wash.js';
import { CharacterManager } from './character-manager.js';
import { startController } from './controller.js';
import { connectHost, isDesktopMode } from './host-bridge.js';
import { holdKeyboardInDialogs } from './modal-dialogs.js';
import { createPreviewHost } from './preview-host.js';
import { pauseWhileInactive } from './window-activity.js';

// Opened in an ordinary browser, the page talks to a stand-in for the host.
if (!isDesktopMode) connectHost(createPreviewHost());

holdKeyboardInDialogs();
const characterManager = new CharacterManager();
startController(characterManager);
washBackground();
pauseWhileInactive();
