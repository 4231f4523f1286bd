// The status line under PLAY.

export function setStatus(text) {
  document.getElementById('status').textContent = text;
}

/** How a failure reads in the status line: host error texts as they are. */
export function describeError(error) {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}
