// Encodes RGBA frames as a looping GIF89a with one 256-entry global colour
// table: a median-cut palette over all frames, ordered dithering (stable from
// frame to frame, so still areas stay identical) and, after the first frame,
// only the rectangle that changed, with unchanged pixels transparent.

const TRANSPARENT = 255; // palette slot kept free for "unchanged" pixels
const PALETTE_COLOURS = 255;

// 8×8 Bayer matrix, values 0..63.
const BAYER = [
  0, 32, 8, 40, 2, 34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4, 36, 14, 46, 6, 38, 60, 28, 52, 20, 62, 30, 54,
  22, 3, 35, 11, 43, 1, 33, 9, 41, 51, 19, 59, 27, 49, 17, 57, 25, 15, 47, 7, 39, 13, 45, 5, 37, 63, 31, 55, 23, 61, 29,
  53, 21,
];

/** Median cut over a 5-bit-per-channel histogram of every frame. */
function buildPalette(frames) {
  const histogram = new Uint32Array(32768);
  for (const rgba of frames) {
    for (let i = 0; i < rgba.length; i += 4) {
      histogram[((rgba[i] >> 3) << 10) | ((rgba[i + 1] >> 3) << 5) | (rgba[i + 2] >> 3)] += 1;
    }
  }
  const entries = [];
  for (let key = 0; key < histogram.length; key += 1) {
    if (histogram[key]) entries.push({ rgb: [(key >> 10) & 31, (key >> 5) & 31, key & 31], count: histogram[key] });
  }
  const boxes = [entries];
  while (boxes.length < PALETTE_COLOURS) {
    // Split the box with the widest channel range weighted by its population.
    let best = -1;
    let bestScore = 0;
    let bestChannel = 0;
    boxes.forEach((box, index) => {
      if (box.length < 2) return;
      const population = box.reduce((sum, e) => sum + e.count, 0);
      for (let channel = 0; channel < 3; channel += 1) {
        let min = 31;
        let max = 0;
        for (const e of box) {
          min = Math.min(min, e.rgb[channel]);
          max = Math.max(max, e.rgb[channel]);
        }
        const score = (max - min) * Math.sqrt(population);
        if (score > bestScore) {
          bestScore = score;
          best = index;
          bestChannel = channel;
        }
      }
    });
    if (best === -1) break;
    const box = boxes[best].sort((a, b) => a.rgb[bestChannel] - b.rgb[bestChannel]);
    const half = box.reduce((sum, e) => sum + e.count, 0) / 2;
    let running = 0;
    let cut = 1;
    for (; cut < box.length - 1; cut += 1) {
      running += box[cut - 1].count;
      if (running >= half) break;
    }
    boxes.splice(best, 1, box.slice(0, cut), box.slice(cut));
  }
  return boxes.map((box) => {
    const total = box.reduce((sum, e) => sum + e.count, 0);
    return [0, 1, 2].map((c) => Math.round((box.reduce((sum, e) => sum + e.rgb[c] * e.count, 0) / total) * 8.2258));
  });
}

function nearestColourLookup(palette) {
  const cache = new Int16Array(1 << 18).fill(-1);
  return (r, g, b) => {
    const key = ((r >> 2) << 12) | ((g >> 2) << 6) | (b >> 2);
    let index = cache[key];
    if (index >= 0) return index;
    let bestDistance = Infinity;
    for (let i = 0; i < palette.length; i += 1) {
      const [pr, pg, pb] = palette[i];
      const distance = 3 * (pr - r) ** 2 + 4 * (pg - g) ** 2 + 2 * (pb - b) ** 2;
      if (distance < bestDistance) {
        bestDistance = distance;
        index = i;
      }
    }
    cache[key] = index;
    return index;
  };
}

function indexFrame(rgba, width, height, nearest, ditherAmount) {
  const indices = new Uint8Array(width * height);
  const clamp = (v) => (v < 0 ? 0 : v > 255 ? 255 : v);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const p = y * width + x;
      const offset = ((BAYER[(y & 7) * 8 + (x & 7)] + 0.5) / 64 - 0.5) * ditherAmount;
      indices[p] = nearest(clamp(rgba[p * 4] + offset), clamp(rgba[p * 4 + 1] + offset), clamp(rgba[p * 4 + 2] + offset));
    }
  }
  return indices;
}

function lzwEncode(indices, minCodeSize) {
  const clearCode = 1 << minCodeSize;
  const endCode = clearCode + 1;
  const out = [];
  let bitBuffer = 0;
  let bitCount = 0;
  let codeSize = minCodeSize + 1;
  const emit = (code) => {
    bitBuffer |= code << bitCount;
    bitCount += codeSize;
    while (bitCount >= 8) {
      out.push(bitBuffer & 255);
      bitBuffer >>>= 8;
      bitCount -= 8;
    }
  };
  let dictionary = new Map();
  let nextCode = endCode + 1;
  emit(clearCode);
  let prefix = indices[0];
  for (let i = 1; i < indices.length; i += 1) {
    const symbol = indices[i];
    const key = prefix * 256 + symbol;
    const found = dictionary.get(key);
    if (found !== undefined) {
      prefix = found;
      continue;
    }
    emit(prefix);
    if (nextCode < 4096) {
      dictionary.set(key, nextCode);
      if (nextCode === 1 << codeSize) codeSize += 1;
      nextCode += 1;
    } else {
      emit(clearCode);
      dictionary = new Map();
      nextCode = endCode + 1;
      codeSize = minCodeSize + 1;
    }
    prefix = symbol;
  }
  emit(prefix);
  emit(endCode);
  if (bitCount > 0) out.push(bitBuffer & 255);
  return out;
}

function subBlocks(bytes) {
  const out = [];
  for (let i = 0; i < bytes.length; i += 255) {
    const chunk = bytes.slice(i, i + 255);
    out.push(chunk.length, ...chunk);
  }
  out.push(0);
  return out;
}

const u16 = (value) => [value & 255, (value >> 8) & 255];

/**
 * frames: RGBA byte arrays of width × height; delays: hundredths of a second per frame.
 * Returns the GIF file as a Buffer.
 */
export function encodeAnimatedGif({ width, height, frames, delays, ditherAmount = 10 }) {
  const palette = buildPalette(frames);
  while (palette.length < 256) palette.push([0, 0, 0]);
  const nearest = nearestColourLookup(palette.slice(0, PALETTE_COLOURS));
  const parts = [];
  const bytes = { push: (...values) => parts.push(Buffer.from(values)) };
  bytes.push(...Buffer.from('GIF89a'), ...u16(width), ...u16(height));
  bytes.push(0xf7, 0, 0); // global table of 256 entries, 8 bits per primary
  for (const [r, g, b] of palette) bytes.push(r, g, b);
  bytes.push(0x21, 0xff, 11, ...Buffer.from('NETSCAPE2.0'), 3, 1, ...u16(0), 0); // loop forever

  let previous = null;
  frames.forEach((rgba, frameIndex) => {
    const indices = indexFrame(rgba, width, height, nearest, ditherAmount);
    let left = 0;
    let top = 0;
    let right = width - 1;
    let bottom = height - 1;
    let pixels = indices;
    let transparent = false;
    if (previous) {
      left = width;
      top = height;
      right = -1;
      bottom = -1;
      for (let p = 0; p < indices.length; p += 1) {
        if (indices[p] === previous[p]) continue;
        const x = p % width;
        const y = (p - x) / width;
        left = Math.min(left, x);
        right = Math.max(right, x);
        top = Math.min(top, y);
        bottom = Math.max(bottom, y);
      }
      if (right < 0) {
        left = top = right = bottom = 0; // nothing changed: one transparent pixel
      }
      pixels = new Uint8Array((right - left + 1) * (bottom - top + 1));
      let k = 0;
      for (let y = top; y <= bottom; y += 1) {
        for (let x = left; x <= right; x += 1) {
          const p = y * width + x;
          pixels[k++] = indices[p] === previous[p] ? TRANSPARENT : indices[p];
        }
      }
      transparent = true;
    }
    const disposalLeave = 1 << 2;
    bytes.push(0x21, 0xf9, 4, disposalLeave | (transparent ? 1 : 0), ...u16(delays[frameIndex]), TRANSPARENT, 0);
    bytes.push(0x2c, ...u16(left), ...u16(top), ...u16(right - left + 1), ...u16(bottom - top + 1), 0);
    bytes.push(8);
    parts.push(Buffer.from(subBlocks(lzwEncode(pixels, 8))));
    previous = indices;
  });
  bytes.push(0x3b);
  return Buffer.concat(parts);
}
