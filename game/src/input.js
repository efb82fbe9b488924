// Keyboard state and mouse look: the shell's relative-motion capture, or pointer lock in a plain browser.
import { inShell, post } from './native.js';

const keys = new Set();
const KEYS = {
  forward: ['KeyW', 'ArrowUp'],
  back: ['KeyS', 'ArrowDown'],
  left: ['KeyA'],
  right: ['KeyD'],
  turnLeft: ['ArrowLeft', 'KeyQ'],
  turnRight: ['ArrowRight', 'KeyE'],
  jump: ['Space'],
};
const HELD = new Set(Object.values(KEYS).flat());

export function createInput(canvas, { onKey }) {
  let lookX = 0;
  let lookY = 0;
  let captured = false;

  window.addEventListener('keydown', (e) => {
    if (HELD.has(e.code)) {
      keys.add(e.code);
      if (e.target === document.body) e.preventDefault();
    }
    if (!e.repeat) onKey(e);
  });
  window.addEventListener('keyup', (e) => keys.delete(e.code));
  window.addEventListener('blur', () => keys.clear());

  // The shell calls these with motion summed since its last delivery, and when it drops the capture itself.
  window.VeskInput = {
    mouse(dx, dy) {
      if (!captured) return;
      lookX += dx;
      lookY += dy;
    },
    released() {
      captured = false;
    },
  };

  if (!inShell) {
    document.addEventListener('pointerlockchange', () => {
      captured = document.pointerLockElement === canvas;
    });
    document.addEventListener('mousemove', (e) => {
      if (captured) window.VeskInput.mouse(e.movementX, e.movementY);
    });
  }

  const held = (name) => KEYS[name].some((code) => keys.has(code));

  return {
    get captured() {
      return captured;
    },

    capture() {
      if (inShell) {
        captured = true;
        post({ cmd: 'mouseCapture', on: true });
      } else if (canvas.requestPointerLock) {
        canvas.requestPointerLock();
      }
    },

    release() {
      if (inShell) {
        captured = false;
        post({ cmd: 'mouseCapture', on: false });
      } else if (document.pointerLockElement) {
        document.exitPointerLock();
      }
    },

    // Movement held right now, and the mouse motion gathered since the last call.
    take() {
      const state = {
        forward: held('forward') - held('back'),
        strafe: held('right') - held('left'),
        turn: held('turnRight') - held('turnLeft'),
        jump: held('jump'),
        lookX,
        lookY,
      };
      lookX = 0;
      lookY = 0;
      return state;
    },
  };
}
