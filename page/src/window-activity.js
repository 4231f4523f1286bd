// Holds the page still while the launcher's window is not the active one (the
// game in front, the window minimized or hidden): the animated background
// stops on its current frame and CSS animations pause, so a launcher left open
// behind the game costs next to no CPU. Everything moves again once the
// window is active.
//
// The window's focus and the document's visibility tell the page where it
// stands: the web view blurs the page when its window loses the focus.

export const INACTIVE_CLASS = 'window-inactive';
const BACKGROUND_URL = '/background.gif';

/**
 * Draws `image` into `canvas` as `background-size: cover` with
 * `background-position: center top` lays it over a `width` × `height` box.
 */
function drawCover(canvas, image, width, height) {
  const scale = window.devicePixelRatio || 1;
  canvas.width = Math.round(width * scale);
  canvas.height = Math.round(height * scale);
  if (!image.naturalWidth || !canvas.width || !canvas.height) return;
  const cover = Math.max(width / image.naturalWidth, height / image.naturalHeight);
  const drawnWidth = image.naturalWidth * cover;
  const context = canvas.getContext('2d');
  context.scale(scale, scale);
  context.drawImage(image, (width - drawnWidth) / 2, 0, drawnWidth, image.naturalHeight * cover);
}

/** Starts following the window's activity. */
export function pauseWhileInactive(doc = document) {
  const root = doc.documentElement;
  const column = doc.querySelector('.left-column');
  // Shares the decoded image with the CSS background, so it holds the frame on screen.
  const background = new Image();
  background.src = BACKGROUND_URL;
  const still = doc.createElement('canvas');
  still.className = 'background-still';
  still.setAttribute('aria-hidden', 'true');
  column?.prepend(still);

  const paused = () => root.classList.contains(INACTIVE_CLASS);
  const setActive = (active) => {
    if (active !== paused()) return;
    if (active) {
      root.classList.remove(INACTIVE_CLASS);
      // A zero-sized canvas gives its pixels back.
      still.width = 0;
      still.height = 0;
    } else {
      if (column) drawCover(still, background, column.clientWidth, column.clientHeight);
      root.classList.add(INACTIVE_CLASS);
    }
  };
  const followDocument = () => setActive(doc.visibilityState !== 'hidden' && doc.hasFocus());

  window.addEventListener('blur', () => setActive(false));
  window.addEventListener('focus', () => setActive(true));
  doc.addEventListener('visibilitychange', followDocument);
  // Started behind another window, the still is drawn once the image is there.
  background.addEventListener('load', () => {
    if (paused() && column) drawCover(still, background, column.clientWidth, column.clientHeight);
  });
  followDocument();
}
