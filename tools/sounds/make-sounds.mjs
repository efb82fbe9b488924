// Writes the game's sound effects as small WAV files (16-bit mono PCM) into the folder given.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const RATE = 22050;

// Seeded noise, so that every build writes the same bytes.
let seed = 0x2545f491;
function noiseSample() {
  seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
  return seed / 0x80000000 - 1;
}

function render(seconds, sample) {
  const n = Math.round(seconds * RATE);
  const out = new Float32Array(n);
  let phase = 0;
  for (let i = 0; i < n; i++) {
    const t = i / RATE;
    const { freq, amp, noise = 0 } = sample(t, t / seconds);
    phase += (2 * Math.PI * freq) / RATE;
    const tone = Math.sin(phase) * 0.7 + Math.sin(phase * 2) * 0.2;
    out[i] = amp * ((1 - noise) * tone + noise * noiseSample());
  }
  return out;
}

function wav(samples) {
  const data = Buffer.alloc(samples.length * 2);
  samples.forEach((s, i) => data.writeInt16LE(Math.round(Math.max(-1, Math.min(1, s)) * 32767), i * 2));
  const head = Buffer.alloc(44);
  head.write('RIFF', 0);
  head.writeUInt32LE(36 + data.length, 4);
  head.write('WAVEfmt ', 8);
  head.writeUInt32LE(16, 16);
  head.writeUInt16LE(1, 20);
  head.writeUInt16LE(1, 22);
  head.writeUInt32LE(RATE, 24);
  head.writeUInt32LE(RATE * 2, 28);
  head.writeUInt16LE(2, 32);
  head.writeUInt16LE(16, 34);
  head.write('data', 36);
  head.writeUInt32LE(data.length, 40);
  return Buffer.concat([head, data]);
}

const fade = (p) => Math.min(1, p * 20) * (1 - p);

const sounds = {
  jump: render(0.18, (t, p) => ({ freq: 300 + 500 * p, amp: 0.5 * fade(p) })),
  land: render(0.12, (t, p) => ({ freq: 90 - 40 * p, amp: 0.7 * fade(p), noise: 0.35 })),
  fall: render(0.7, (t, p) => ({ freq: 700 * (1 - 0.8 * p), amp: 0.45 * fade(p) })),
  goal: render(0.6, (t, p) => ({ freq: [523.25, 659.25, 783.99, 1046.5][Math.min(3, Math.floor(p * 4))], amp: 0.45 * fade(p) })),
  click: render(0.05, (t, p) => ({ freq: 1200, amp: 0.35 * fade(p) })),
};

const dir = process.argv[2];
if (!dir) {
  console.error('usage: make-sounds.mjs OUTPUT_DIR');
  process.exit(2);
}
mkdirSync(dir, { recursive: true });
for (const [name, samples] of Object.entries(sounds)) writeFileSync(join(dir, `${name}.wav`), wav(samples));
