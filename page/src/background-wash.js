// The wash and the glows that lie over the animated background, under the
// content. They are drawn once into a canvas: as CSS gradients over the
// animated image they were painted again with each of its frames, which cost
// the web view about a third of a core.

// A dark veil under three soft glows, bottom to top. A glow is centred at
// (x, y), fractions of the box, and fades out over `reach`, a fraction of the
// distance from its centre to the box's farthest corner.
const VEIL = 'rgba(13, 13, 13, 0.3)';
const GLOWS = [
  { x: 0.5, y: 0.5, reach: 0.5, rgb: '255, 88, 109', alpha: 0.08 },
  { x: 0.8, y: 0.7, reach: 0.4, rgb: '216, 219, 226', alpha: 0.05 },
  { x: 0.2, y: 0.3, reach: 0.4, rgb: '196, 30, 58', alpha: 0.1 },
];

/** Paints the wash over a `width` × `height` box into `context`. */
export function paintWash(context, width, height) {
  context.clearRect(0, 0, width, height);
  context.fillStyle = VEIL;
  context.fillRect(0, 0, width, height);
  for (const { x, y, reach, rgb, alpha } of GLOWS) {
    const cx = x * width;
    const cy = y * height;
    const farthestCorner = Math.hypot(Math.max(cx, width - cx), Math.max(cy, height - cy));
    const glow = context.createRadialGradient(cx, cy, 0, cx, cy, reach * farthestCorner);
    // The same colour at both ends, so that the fade never darkens on the way.
    glow.addColorStop(0, `rgba(${rgb}, ${alpha})`);
    glow.addColorStop(1, `rgba(${rgb}, 0)`);
    context.fillStyle = glow;
    context.fillRect(0, 0, width, height);
  }
}

/** Lays the wash over the left column's background, redrawn when the column's size changes. */
export function washBackground(doc = document) {
  const column = doc.querySelector('.left-column');
  if (!column) return;
  const canvas = doc.createElement('canvas');
  canvas.className = 'background-wash';
  canvas.setAttribute('aria-hidden', 'true');
  column.prepend(canvas);

  // The observer also reports the first size, before the column is first painted.
  new ResizeObserver(() => {
    const scale = window.devicePixelRatio || 1;
    const width = column.clientWidth;
    const height = column.clientHeight;
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    const context = canvas.getContext('2d');
    context.scale(scale, scale);
    paintWash(context, width, height);
  }).observe(column);
}
