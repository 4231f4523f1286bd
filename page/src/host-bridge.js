// The mode the page runs in and its handles on the host: the launcher's own
// bridge in its window, or in an ordinary browser the stand-in that the entry
// point connects.

/** True when the launcher's host placed its bridge into the page. */
export const isDesktopMode = Boolean(globalThis.hostBridge);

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
