// Sound effects through Web Audio; the files come in with fetch, which the shell's scheme serves.
import { log } from './native.js';

const NAMES = ['jump', 'land', 'fall', 'goal', 'click'];

export function createAudio() {
  const Context = window.AudioContext || window.webkitAudioContext;
  let ctx = null;
  let master = null;
  const buffers = new Map();

  try {
    ctx = new Context();
    master = ctx.createGain();
    master.connect(ctx.destination);
  } catch (e) {
    log('no Web Audio, playing silently: ' + e.message, 'warn');
    ctx = null;
  }

  async function loadOne(name) {
    const res = await fetch(`sounds/${name}.wav`);
    if (!res.ok) throw new Error(`sounds/${name}.wav: HTTP ${res.status}`);
    buffers.set(name, await ctx.decodeAudioData(await res.arrayBuffer()));
  }

  return {
    async load() {
      if (!ctx) return;
      const results = await Promise.allSettled(NAMES.map(loadOne));
      const failed = results.filter((r) => r.status === 'rejected');
      if (failed.length) log(`${failed.length} sound(s) did not load: ${failed[0].reason}`, 'warn');
    },

    play(name) {
      const buffer = buffers.get(name);
      if (!ctx || !buffer || ctx.state !== 'running') return;
      const src = ctx.createBufferSource();
      src.buffer = buffer;
      src.connect(master);
      src.start();
    },

    setVolume(v) {
      if (master) master.gain.value = v;
    },

    // Autoplay rules keep a context suspended until the player does something.
    unlock() {
      if (ctx && ctx.state === 'suspended') ctx.resume().catch(() => {});
    },

    // Suspending and resuming reopens the output, which then follows the new default device.
    async reopen() {
      if (!ctx) return 'none';
      if (ctx.state === 'running') await ctx.suspend();
      await ctx.resume();
      return ctx.state;
    },
  };
}
