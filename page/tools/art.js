// Canvas drawings of the launcher's pictures. Runs inside the browser page that
// tools/make-images.mjs opens; everything is drawn from code with a seeded
// random source, so each run gives the same pictures.

const GOLD_LIGHT = '#fff1c9';
const GOLD = '#d4a574';
const GOLD_DEEP = '#8a5a2b';
const CRIMSON = '#c41e3a';
const CRIMSON_BRIGHT = '#e73642';
const CRIMSON_DARK = '#3a0710';
const SERIF = 'P052, "URW Palladio L", "Palatino Linotype", "DejaVu Serif", serif';

function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function canvasOf(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

function metallicGold(ctx, top, bottom) {
  const gradient = ctx.createLinearGradient(0, top, 0, bottom);
  gradient.addColorStop(0, GOLD_LIGHT);
  gradient.addColorStop(0.35, '#f0c987');
  gradient.addColorStop(0.5, '#b8843f');
  gradient.addColorStop(0.62, '#f5d8a0');
  gradient.addColorStop(1, GOLD_DEEP);
  return gradient;
}

// ---------------------------------------------------------------- icon

/** The launcher icon: a crimson medallion in a gold ring bearing a gold "V". */
function drawIcon(size) {
  const canvas = canvasOf(size, size);
  const ctx = canvas.getContext('2d');
  ctx.scale(size / 670, size / 670);
  const c = 335;

  // Gold ring.
  ctx.save();
  ctx.shadowColor = 'rgba(0, 0, 0, 0.55)';
  ctx.shadowBlur = 18;
  ctx.beginPath();
  ctx.arc(c, c, 318, 0, Math.PI * 2);
  const ring = ctx.createLinearGradient(60, 60, 610, 610);
  ring.addColorStop(0, '#f8e3b5');
  ring.addColorStop(0.3, GOLD);
  ring.addColorStop(0.55, GOLD_DEEP);
  ring.addColorStop(0.8, '#e8c48f');
  ring.addColorStop(1, '#7a4a22');
  ctx.fillStyle = ring;
  ctx.fill();
  ctx.restore();

  // Crimson field.
  ctx.beginPath();
  ctx.arc(c, c, 290, 0, Math.PI * 2);
  const field = ctx.createRadialGradient(c, 250, 20, c, c, 300);
  field.addColorStop(0, CRIMSON_BRIGHT);
  field.addColorStop(0.45, CRIMSON);
  field.addColorStop(0.8, '#6e0f1f');
  field.addColorStop(1, '#2a0509');
  ctx.fillStyle = field;
  ctx.fill();

  // Inner hairline ring.
  ctx.beginPath();
  ctx.arc(c, c, 262, 0, Math.PI * 2);
  ctx.strokeStyle = 'rgba(244, 214, 160, 0.55)';
  ctx.lineWidth = 6;
  ctx.stroke();

  // Ember glow behind the letter.
  const glow = ctx.createRadialGradient(c, 360, 10, c, 360, 230);
  glow.addColorStop(0, 'rgba(255, 190, 110, 0.55)');
  glow.addColorStop(1, 'rgba(255, 120, 60, 0)');
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, 670, 670);

  // The "V": two blades meeting in a point, with a diamond above.
  const blade = new Path2D();
  blade.moveTo(150, 175);
  blade.lineTo(262, 175);
  blade.lineTo(335, 420);
  blade.lineTo(408, 175);
  blade.lineTo(520, 175);
  blade.lineTo(520, 195);
  blade.lineTo(482, 205);
  blade.lineTo(352, 540);
  blade.lineTo(318, 540);
  blade.lineTo(188, 205);
  blade.lineTo(150, 195);
  blade.closePath();
  ctx.save();
  ctx.shadowColor = 'rgba(20, 0, 4, 0.8)';
  ctx.shadowBlur = 24;
  ctx.shadowOffsetY = 8;
  ctx.fillStyle = metallicGold(ctx, 175, 540);
  ctx.fill(blade);
  ctx.restore();
  ctx.lineWidth = 8;
  ctx.strokeStyle = CRIMSON_DARK;
  ctx.lineJoin = 'miter';
  ctx.stroke(blade);
  // Bevel light along the left blade.
  ctx.beginPath();
  ctx.moveTo(172, 190);
  ctx.lineTo(255, 190);
  ctx.lineTo(330, 440);
  ctx.strokeStyle = 'rgba(255, 248, 225, 0.55)';
  ctx.lineWidth = 5;
  ctx.stroke();

  const diamond = new Path2D();
  diamond.moveTo(335, 92);
  diamond.lineTo(368, 132);
  diamond.lineTo(335, 172);
  diamond.lineTo(302, 132);
  diamond.closePath();
  ctx.fillStyle = metallicGold(ctx, 92, 172);
  ctx.fill(diamond);
  ctx.lineWidth = 6;
  ctx.strokeStyle = CRIMSON_DARK;
  ctx.stroke(diamond);

  return canvas;
}

// ---------------------------------------------------------------- logo

function ornamentLine(ctx, x1, x2, y, towardsRight) {
  const line = ctx.createLinearGradient(x1, 0, x2, 0);
  line.addColorStop(towardsRight ? 0 : 1, 'rgba(212, 165, 116, 0)');
  line.addColorStop(towardsRight ? 1 : 0, GOLD);
  ctx.fillStyle = line;
  ctx.fillRect(x1, y - 6, x2 - x1, 12);
  const tip = towardsRight ? x2 : x1;
  ctx.beginPath();
  ctx.moveTo(tip, y - 34);
  ctx.lineTo(tip + 34, y);
  ctx.lineTo(tip, y + 34);
  ctx.lineTo(tip - 34, y);
  ctx.closePath();
  ctx.fillStyle = CRIMSON;
  ctx.fill();
  ctx.lineWidth = 8;
  ctx.strokeStyle = GOLD;
  ctx.stroke();
}

function fitFont(ctx, text, weight, size, spacing, maxWidth) {
  let fontSize = size;
  for (;;) {
    ctx.font = `${weight} ${fontSize}px ${SERIF}`;
    ctx.letterSpacing = `${spacing * (fontSize / size)}px`;
    const width = ctx.measureText(text).width;
    if (width <= maxWidth || fontSize < 40) return width;
    fontSize -= 10;
  }
}

/** The game logo, 3000 × 1281, reading "Velmor Kvir" on a transparent ground. */
function drawLogo() {
  const width = 3000;
  const height = 1281;
  const canvas = canvasOf(width, height);
  const ctx = canvas.getContext('2d');
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';

  // "VELMOR": dark outline, crimson glow, metallic gold face.
  const titleWidth = fitFont(ctx, 'VELMOR', 'bold', 640, 36, 2780);
  const titleBaseline = 760;
  ctx.save();
  ctx.shadowColor = 'rgba(196, 30, 58, 0.85)';
  ctx.shadowBlur = 90;
  ctx.lineJoin = 'round';
  ctx.lineWidth = 44;
  ctx.strokeStyle = CRIMSON_DARK;
  ctx.strokeText('VELMOR', width / 2, titleBaseline);
  ctx.restore();
  ctx.lineWidth = 14;
  ctx.strokeStyle = '#f4d9a8';
  ctx.strokeText('VELMOR', width / 2, titleBaseline);
  ctx.fillStyle = metallicGold(ctx, titleBaseline - 460, titleBaseline);
  ctx.fillText('VELMOR', width / 2, titleBaseline);

  // "KVIR" between two ornamental lines.
  const subtitleWidth = fitFont(ctx, 'KVIR', 'bold', 330, 110, 1200);
  const subtitleBaseline = 1165;
  ctx.save();
  ctx.shadowColor = 'rgba(196, 30, 58, 0.9)';
  ctx.shadowBlur = 60;
  ctx.lineJoin = 'round';
  ctx.lineWidth = 30;
  ctx.strokeStyle = CRIMSON_DARK;
  ctx.strokeText('KVIR', width / 2 + 55, subtitleBaseline);
  ctx.restore();
  const red = ctx.createLinearGradient(0, subtitleBaseline - 240, 0, subtitleBaseline);
  red.addColorStop(0, '#ff6b6b');
  red.addColorStop(0.5, CRIMSON_BRIGHT);
  red.addColorStop(1, '#8f1026');
  ctx.fillStyle = red;
  ctx.fillText('KVIR', width / 2 + 55, subtitleBaseline);
  ctx.lineWidth = 8;
  ctx.strokeStyle = GOLD;
  ctx.strokeText('KVIR', width / 2 + 55, subtitleBaseline);

  const gap = subtitleWidth / 2 + 90;
  const lineY = subtitleBaseline - 118;
  const reach = Math.min(titleWidth / 2, 1380);
  ornamentLine(ctx, width / 2 - reach, width / 2 - gap, lineY, true);
  ornamentLine(ctx, width / 2 + gap, width / 2 + reach, lineY, false);
  return canvas;
}

// ---------------------------------------------------------------- background

const SCENE_WIDTH = 765;
const SCENE_HEIGHT = 503;
const FRAME_COUNT = 120;

function ridge(random, { base, roughness, step }) {
  const points = [];
  let y = base;
  for (let x = -20; x <= SCENE_WIDTH + 20; x += step) {
    y += (random() - 0.5) * roughness;
    y = y * 0.85 + base * 0.15;
    points.push([x, y]);
  }
  return points;
}

function fillRidge(ctx, points, fill) {
  ctx.beginPath();
  ctx.moveTo(points[0][0], SCENE_HEIGHT);
  for (const [x, y] of points) ctx.lineTo(x, y);
  ctx.lineTo(points[points.length - 1][0], SCENE_HEIGHT);
  ctx.closePath();
  ctx.fillStyle = fill;
  ctx.fill();
}

function rimLight(ctx, points, colour, widthPx) {
  ctx.beginPath();
  points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
  ctx.strokeStyle = colour;
  ctx.lineWidth = widthPx;
  ctx.stroke();
}

function drawCastle(ctx, baseX, baseY) {
  ctx.fillStyle = '#07020a';
  const towers = [
    [0, 70, 16],
    [20, 105, 20],
    [46, 80, 15],
    [66, 58, 22],
  ];
  for (const [dx, h, w] of towers) {
    ctx.fillRect(baseX + dx, baseY - h, w, h + 40);
    ctx.beginPath();
    ctx.moveTo(baseX + dx - 3, baseY - h);
    ctx.lineTo(baseX + dx + w / 2, baseY - h - w * 1.6);
    ctx.lineTo(baseX + dx + w + 3, baseY - h);
    ctx.fill();
  }
  ctx.fillRect(baseX - 6, baseY - 36, 100, 60);
  // Lit windows.
  ctx.fillStyle = '#f2b45c';
  for (const [x, y] of [
    [baseX + 27, baseY - 88],
    [baseX + 27, baseY - 62],
    [baseX + 51, baseY - 60],
    [baseX + 74, baseY - 40],
    [baseX + 6, baseY - 50],
  ]) {
    ctx.fillRect(x, y, 3, 5);
  }
}

function drawStaticScene(ctx) {
  const random = seededRandom(7781);

  const sky = ctx.createLinearGradient(0, 0, 0, SCENE_HEIGHT);
  sky.addColorStop(0, '#060409');
  sky.addColorStop(0.3, '#170611');
  sky.addColorStop(0.5, '#3f0a18');
  sky.addColorStop(0.62, '#8c1d27');
  sky.addColorStop(0.7, '#c2452b');
  sky.addColorStop(0.78, '#5a0f1a');
  sky.addColorStop(1, '#12040a');
  ctx.fillStyle = sky;
  ctx.fillRect(0, 0, SCENE_WIDTH, SCENE_HEIGHT);

  // Moon halo and disc.
  const moonX = 560;
  const moonY = 138;
  const halo = ctx.createRadialGradient(moonX, moonY, 60, moonX, moonY, 260);
  halo.addColorStop(0, 'rgba(240, 190, 120, 0.45)');
  halo.addColorStop(0.4, 'rgba(196, 30, 58, 0.18)');
  halo.addColorStop(1, 'rgba(196, 30, 58, 0)');
  ctx.fillStyle = halo;
  ctx.fillRect(0, 0, SCENE_WIDTH, SCENE_HEIGHT);
  const disc = ctx.createRadialGradient(moonX - 18, moonY - 22, 8, moonX, moonY, 80);
  disc.addColorStop(0, '#fff6dc');
  disc.addColorStop(0.55, '#f4cf8e');
  disc.addColorStop(0.85, '#d99a5a');
  disc.addColorStop(1, '#b5652e');
  ctx.beginPath();
  ctx.arc(moonX, moonY, 78, 0, Math.PI * 2);
  ctx.fillStyle = disc;
  ctx.fill();
  // Craters.
  for (let i = 0; i < 9; i += 1) {
    const angle = random() * Math.PI * 2;
    const distance = random() * 58;
    ctx.beginPath();
    ctx.arc(moonX + Math.cos(angle) * distance, moonY + Math.sin(angle) * distance, 4 + random() * 10, 0, Math.PI * 2);
    ctx.fillStyle = 'rgba(170, 90, 50, 0.18)';
    ctx.fill();
  }

  // Cloud bands drifting across the lower sky.
  for (let i = 0; i < 7; i += 1) {
    const y = 150 + i * 22 + random() * 10;
    const x = random() * SCENE_WIDTH;
    const band = ctx.createRadialGradient(x, y, 5, x, y, 260);
    band.addColorStop(0, 'rgba(20, 4, 10, 0.55)');
    band.addColorStop(1, 'rgba(20, 4, 10, 0)');
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(1, 0.08);
    ctx.translate(-x, -y);
    ctx.fillStyle = band;
    ctx.fillRect(x - 260, y - 260, 520, 520);
    ctx.restore();
  }

  // Three mountain ranges, far to near.
  const far = ridge(random, { base: 250, roughness: 30, step: 14 });
  fillRidge(ctx, far, '#4a0d19');
  rimLight(ctx, far, 'rgba(240, 150, 90, 0.35)', 1.2);
  const middle = ridge(random, { base: 300, roughness: 40, step: 16 });
  fillRidge(ctx, middle, '#250610');
  rimLight(ctx, middle, 'rgba(212, 120, 80, 0.25)', 1);
  drawCastle(ctx, 92, 262);
  const near = ridge(random, { base: 365, roughness: 52, step: 18 });
  fillRidge(ctx, near, '#0c0307');

  // A lava river glowing in the valley.
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  for (let i = 0; i < 14; i += 1) {
    const x = 40 + i * 55 + random() * 20;
    const y = 430 + Math.sin(i * 0.8) * 18;
    const pool = ctx.createRadialGradient(x, y, 2, x, y, 70);
    pool.addColorStop(0, 'rgba(255, 140, 60, 0.35)');
    pool.addColorStop(1, 'rgba(196, 30, 58, 0)');
    ctx.fillStyle = pool;
    ctx.fillRect(x - 70, y - 70, 140, 140);
  }
  ctx.restore();
}

function starField() {
  const random = seededRandom(4242);
  return Array.from({ length: 110 }, () => ({
    x: random() * SCENE_WIDTH,
    y: random() * 170,
    size: random() < 0.15 ? 1.6 : 0.9,
    brightness: 0.35 + random() * 0.55,
    cycles: [1, 2, 3][Math.floor(random() * 3)],
    phase: random() * Math.PI * 2,
    twinkles: random() < 0.45,
  }));
}

function emberField() {
  const random = seededRandom(1337);
  return Array.from({ length: 85 }, () => ({
    x: random() * SCENE_WIDTH,
    y: 330 + random() * 190,
    rise: 140 + random() * 300,
    cycles: [1, 2, 3][Math.floor(random() * 3)],
    offset: random(),
    sway: 4 + random() * 14,
    swayCycles: [1, 2][Math.floor(random() * 2)],
    radius: 0.8 + random() * 1.4,
  }));
}

function drawStars(ctx, stars, t) {
  for (const star of stars) {
    const twinkle = star.twinkles ? 0.55 + 0.45 * Math.sin(Math.PI * 2 * star.cycles * t + star.phase) : 1;
    ctx.fillStyle = `rgba(255, 236, 205, ${star.brightness * twinkle})`;
    ctx.fillRect(star.x, star.y, star.size, star.size);
  }
}

function drawEmbers(ctx, embers, t) {
  ctx.save();
  ctx.globalCompositeOperation = 'lighter';
  for (const ember of embers) {
    const u = (t * ember.cycles + ember.offset) % 1;
    const x = ember.x + Math.sin(Math.PI * 2 * (t * ember.swayCycles + ember.offset)) * ember.sway;
    const y = ember.y - u * ember.rise;
    const alpha = Math.sin(Math.PI * u);
    const glowRadius = ember.radius * 4;
    const glow = ctx.createRadialGradient(x, y, 0, x, y, glowRadius);
    glow.addColorStop(0, `rgba(255, 190, 100, ${0.85 * alpha})`);
    glow.addColorStop(0.35, `rgba(255, 110, 40, ${0.45 * alpha})`);
    glow.addColorStop(1, 'rgba(196, 30, 58, 0)');
    ctx.fillStyle = glow;
    ctx.fillRect(x - glowRadius, y - glowRadius, glowRadius * 2, glowRadius * 2);
  }
  ctx.restore();
}

const WING_OUTLINE = {
  wrist: [-26, -74],
  tips: [
    [-44, -104],
    [16, -102],
    [62, -78],
    [90, -38],
  ],
  trailing: [40, -2],
};

function drawWing(ctx, shoulderX, shoulderY, beat, colour) {
  const lift = Math.sign(beat || 1) * Math.max(Math.abs(beat), 0.12);
  const at = ([x, y]) => [shoulderX + x, shoulderY + y * lift];
  const wrist = at(WING_OUTLINE.wrist);
  const tips = WING_OUTLINE.tips.map(at);
  const trailing = at(WING_OUTLINE.trailing);
  ctx.fillStyle = colour;
  ctx.strokeStyle = colour;
  ctx.beginPath();
  ctx.moveTo(shoulderX, shoulderY);
  ctx.lineTo(...wrist);
  ctx.lineTo(...tips[0]);
  const edge = [...tips, trailing];
  for (let i = 1; i < edge.length; i += 1) {
    const [x1, y1] = edge[i - 1];
    const [x2, y2] = edge[i];
    // Membrane sags towards the wrist between two fingers.
    const cx = (x1 + x2) / 2 + (wrist[0] - (x1 + x2) / 2) * 0.45;
    const cy = (y1 + y2) / 2 + (wrist[1] - (y1 + y2) / 2) * 0.45;
    ctx.quadraticCurveTo(cx, cy, x2, y2);
  }
  ctx.closePath();
  ctx.fill();
  ctx.lineWidth = 2.2;
  for (const tip of tips) {
    ctx.beginPath();
    ctx.moveTo(...wrist);
    ctx.lineTo(...tip);
    ctx.stroke();
  }
  ctx.lineWidth = 4.5;
  ctx.beginPath();
  ctx.moveTo(shoulderX, shoulderY);
  ctx.lineTo(...wrist);
  ctx.stroke();
  // The thumb claw at the wrist.
  ctx.beginPath();
  ctx.moveTo(...wrist);
  ctx.lineTo(wrist[0] - 7, wrist[1] - 6 * Math.sign(lift));
  ctx.lineWidth = 2;
  ctx.stroke();
}

/** A dragon seen from the side, wings at `beat` (−1 down … 1 up), facing left. */
function drawDragon(ctx, cx, cy, beat) {
  ctx.save();
  ctx.translate(cx, cy);
  ctx.fillStyle = '#0a0206';
  ctx.strokeStyle = '#0a0206';
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';

  // Tail, curling behind.
  ctx.beginPath();
  ctx.moveTo(10, 2);
  ctx.bezierCurveTo(50, 10, 70, -6, 96, 8);
  ctx.bezierCurveTo(112, 16, 118, 30, 132, 26);
  ctx.lineWidth = 5;
  ctx.stroke();
  ctx.lineWidth = 2.2;
  ctx.beginPath();
  ctx.moveTo(132, 26);
  ctx.lineTo(146, 20);
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(146, 20);
  ctx.lineTo(138, 15);
  ctx.lineTo(152, 17);
  ctx.lineTo(141, 26);
  ctx.closePath();
  ctx.fill();

  // Body and neck.
  ctx.beginPath();
  ctx.moveTo(-38, -6);
  ctx.bezierCurveTo(-20, -14, 10, -12, 24, -2);
  ctx.bezierCurveTo(14, 10, -16, 12, -34, 4);
  ctx.closePath();
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(-34, -4);
  ctx.bezierCurveTo(-50, -10, -58, -22, -70, -24);
  ctx.lineWidth = 7;
  ctx.stroke();
  // Head with horns and jaw.
  ctx.beginPath();
  ctx.moveTo(-66, -30);
  ctx.lineTo(-92, -26);
  ctx.lineTo(-98, -21);
  ctx.lineTo(-84, -18);
  ctx.lineTo(-70, -17);
  ctx.closePath();
  ctx.fill();
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(-70, -29);
  ctx.lineTo(-60, -40);
  ctx.moveTo(-74, -29);
  ctx.lineTo(-66, -42);
  ctx.stroke();
  ctx.fillStyle = '#ffb347';
  ctx.fillRect(-84, -26, 2.4, 1.8);
  ctx.fillStyle = '#0a0206';

  // Legs tucked under.
  ctx.lineWidth = 3;
  ctx.beginPath();
  ctx.moveTo(-18, 6);
  ctx.lineTo(-14, 16);
  ctx.lineTo(-20, 20);
  ctx.moveTo(12, 4);
  ctx.lineTo(18, 15);
  ctx.lineTo(12, 19);
  ctx.stroke();

  // Wings seen from the side: as they beat, their height flips through the
  // body line, so each point's height is scaled by the beat. The far wing
  // lags a little behind the near one.
  drawWing(ctx, 6, -10, beat * 0.92 - 0.08, '#1c0710');
  drawWing(ctx, -4, -8, beat, '#0a0206');
  ctx.restore();
}

/** The background's still scene and moving parts; `frame(i)` gives frame i as Base64 RGBA. */
function backgroundRenderer() {
  const base = canvasOf(SCENE_WIDTH, SCENE_HEIGHT);
  drawStaticScene(base.getContext('2d'));
  const stars = starField();
  const embers = emberField();
  const canvas = canvasOf(SCENE_WIDTH, SCENE_HEIGHT);
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  return (i) => {
    const t = i / FRAME_COUNT;
    ctx.globalCompositeOperation = 'source-over';
    ctx.drawImage(base, 0, 0);
    drawStars(ctx, stars, t);
    // Two slow wing beats a cycle, the body riding up as the wings come down.
    const beat = Math.cos(Math.PI * 2 * 2 * t);
    drawDragon(ctx, 548, 150 + beat * 4, beat);
    drawEmbers(ctx, embers, t);
    const pixels = ctx.getImageData(0, 0, SCENE_WIDTH, SCENE_HEIGHT).data;
    let binary = '';
    for (let p = 0; p < pixels.length; p += 0x8000) {
      binary += String.fromCharCode.apply(null, pixels.subarray(p, p + 0x8000));
    }
    return btoa(binary);
  };
}

let renderBackgroundFrame = null;

window.velmorArt = {
  icon: (size) => drawIcon(size).toDataURL('image/png'),
  logo: () => drawLogo().toDataURL('image/png'),
  backgroundFrame(i) {
    renderBackgroundFrame ??= backgroundRenderer();
    return renderBackgroundFrame(i);
  },
  scene: { width: SCENE_WIDTH, height: SCENE_HEIGHT, frames: FRAME_COUNT },
};
