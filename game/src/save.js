// The save: what it holds, checking one that comes back, and where it goes.
import { inShell, post, initialSave } from './native.js';

const VERSION = 1;
const BROWSER_KEY = 'korrowan.save';

export const defaultSettings = { volume: 0.7, sensitivity: 1 };

// Level numbers in the save count from 1, as the player sees them.
export function makeSave({ level, player, total, unlocked, best, settings }) {
  return {
    version: VERSION,
    level: level + 1,
    x: round(player.x),
    z: round(player.z),
    yaw: round(player.yaw),
    time: round(player.time),
    falls: player.falls,
    total: round(total),
    reached: unlocked + 1,
    best: best.map((t) => (t == null ? null : round(t))),
    settings: { ...settings },
  };
}

// Anything that is not a save of ours gives null; single bad fields fall back to their defaults.
export function readSave(value, levelCount) {
  if (!value || typeof value !== 'object' || Array.isArray(value) || value.version !== VERSION) return null;
  const number = wholeIn(value.level, 1, levelCount);
  if (number === null) return null;
  const level = number - 1;
  const spot = [value.x, value.z].every(Number.isFinite)
    ? { x: value.x, z: value.z, yaw: Number.isFinite(value.yaw) ? value.yaw : undefined }
    : null;
  const best = Array.isArray(value.best)
    ? value.best.slice(0, levelCount).map((t) => (Number.isFinite(t) && t > 0 ? t : null))
    : [];
  const settings = { ...defaultSettings };
  if (value.settings && typeof value.settings === 'object') {
    if (inRange(value.settings.volume, 0, 1)) settings.volume = value.settings.volume;
    if (inRange(value.settings.sensitivity, 0.1, 5)) settings.sensitivity = value.settings.sensitivity;
  }
  return {
    level,
    spot,
    time: positive(value.time),
    falls: wholeIn(value.falls, 0, Number.MAX_SAFE_INTEGER) ?? 0,
    total: positive(value.total),
    unlocked: Math.max(level, (wholeIn(value.reached, 1, levelCount) ?? 1) - 1),
    best,
    settings,
  };
}

export function loadSave() {
  if (inShell) return initialSave();
  try {
    return JSON.parse(localStorage.getItem(BROWSER_KEY));
  } catch {
    return null;
  }
}

export function storeSave(save) {
  const text = JSON.stringify(save);
  if (inShell) post({ cmd: 'save', json: text });
  else {
    try {
      localStorage.setItem(BROWSER_KEY, text);
    } catch {
      // A browser without storage plays on without saves.
    }
  }
}

function round(n) {
  return Math.round(n * 1000) / 1000;
}

function wholeIn(n, lo, hi) {
  return Number.isInteger(n) && n >= lo && n <= hi ? n : null;
}

function inRange(n, lo, hi) {
  return Number.isFinite(n) && n >= lo && n <= hi;
}

function positive(n) {
  return Number.isFinite(n) && n > 0 ? n : 0;
}
