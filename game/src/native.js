// The shell's page interface, or quiet stand-ins when the game runs in a plain browser.

export const inShell = typeof window.VeskNative === 'object' && window.VeskNative !== null;

export function post(msg) {
  if (inShell) window.VeskNative.post(msg);
}

export function log(msg, level = 'info') {
  if (inShell) post({ cmd: 'log', level, msg });
  else (level === 'info' ? console.info : console.warn)('[game] ' + msg);
}

export function initialSave() {
  return inShell ? window.VeskNative.initialSave : undefined;
}
