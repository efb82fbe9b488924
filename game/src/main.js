// Starts the game and ties the parts together: the loop, the overlays and the shell's commands.
import { levels } from './levels.js';
import { parseFloor } from './floors.js';
import { createPlayer, look, step } from './sim.js';
import { createView } from './world.js';
import { createAudio } from './audio.js';
import { createInput } from './input.js';
import { createUi } from './ui.js';
import { defaultSettings, makeSave, readSave, loadSave, storeSave } from './save.js';
import { inShell, post, log } from './native.js';

const floors = levels.map((level) => parseFloor(level.rows));

const game = {
  level: 0,
  floor: null,
  player: null,
  total: 0, // play time of the floors already cleared
  unlocked: 0,
  best: [],
  settings: { ...defaultSettings },
  panels: [], // open overlays; the last one is shown and the simulation stands still
  pausedByShell: false,
  finished: false,
};

const view = createView(document.getElementById('view'));
const audio = createAudio();
const ui = createUi({
  resume: () => command('togglePause'),
  back: closePanel,
  newGame: () => command('newGame'),
  openEpisodes: () => command('openEpisodes'),
  openSettings: () => command('openSettings'),
  help: () => command('help'),
  startLevel(i) {
    game.finished = false;
    startLevel(i);
    save();
    resumePlay();
    log(`level ${i + 1} started`);
  },
  setVolume(v) {
    game.settings.volume = v;
    audio.setVolume(v);
    audio.play('click');
  },
  setSensitivity(s) {
    game.settings.sensitivity = s;
  },
  fullscreen: inShell && (() => post({ cmd: 'toggleFullscreen' })),
  quit: inShell && (() => post({ cmd: 'quit' })),
  openLink(url) {
    if (inShell) post({ cmd: 'openURL', url });
    else window.open(url, '_blank', 'noopener');
  },
});
const input = createInput(view.canvas, { onKey });

let dirty = true;

function startLevel(i, spot) {
  game.level = i;
  game.floor = floors[i];
  game.player = createPlayer(game.floor, spot);
  view.setFloor(game.floor);
  dirty = true;
}

function save() {
  storeSave(makeSave(game));
}

const running = () => game.panels.length === 0;

function openPanel(name) {
  if (running()) input.release();
  if (game.panels.at(-1) !== name) game.panels.push(name);
  showTop();
}

function showTop() {
  const name = game.panels.at(-1);
  ui.show(name, { levels, unlocked: game.unlocked, best: game.best, current: game.level, settings: game.settings, total: game.total });
  ui.hint('');
  dirty = true;
}

function closePanel() {
  if (game.panels.pop() === 'settings') save();
  if (game.panels.length) showTop();
  else resumePlay();
}

function resumePlay() {
  if (game.panels.includes('settings')) save();
  game.panels = [];
  game.pausedByShell = false;
  if (game.finished) {
    openPanel('finished');
    return;
  }
  ui.hide();
  input.capture();
  dirty = true;
}

// Opening the pause overlay also saves, so a game left paused loses nothing.
function pause() {
  if (running()) {
    openPanel('pause');
    save();
  }
  return game.panels.at(-1) === 'pause' ? 'pause overlay shown' : `paused (${game.panels.at(-1)} open)`;
}

function clearFloor() {
  const { player } = game;
  audio.play('goal');
  game.best[game.level] = Math.min(game.best[game.level] ?? Infinity, player.time);
  game.total += player.time;
  if (game.level + 1 < floors.length) {
    game.unlocked = Math.max(game.unlocked, game.level + 1);
    startLevel(game.level + 1);
    ui.banner(`Floor ${game.level + 1} · ${levels[game.level].name}`);
    log(`level ${game.level + 1} started`);
  } else {
    game.finished = true;
    startLevel(game.level);
    openPanel('finished');
    log('all levels cleared');
  }
  save();
}

// Each answers with one log line, so that what the game did with a command can be seen.
const commands = new Map([
  ['pause', () => {
    const wasRunning = running();
    const said = pause();
    if (wasRunning) game.pausedByShell = true;
    return said;
  }],
  ['resume-visible', () => {
    if (game.pausedByShell && game.panels.length === 1) {
      resumePlay();
      return 'resumed';
    }
    game.pausedByShell = false;
    return running() ? 'resumed' : `staying paused (${game.panels.at(-1)} open)`;
  }],
  ['togglePause', () => {
    if (running()) return pause();
    resumePlay();
    return game.finished ? 'all levels cleared' : 'resumed';
  }],
  ['newGame', () => {
    game.finished = false;
    game.total = 0;
    startLevel(0);
    save();
    resumePlay();
    return 'new game started';
  }],
  ['openEpisodes', () => (openPanel('episodes'), 'level list shown')],
  ['openSettings', () => (openPanel('settings'), 'settings shown')],
  ['help', () => (openPanel('help'), 'controls shown')],
  ['audioDevice', () => {
    audio.reopen().then(
      (state) => log(`audio output reopened (${state})`),
      (e) => log('audio output could not be reopened: ' + e, 'warn'),
    );
  }],
  ['flushSave', () => (save(), 'save flushed')],
]);

function command(name) {
  const run = commands.get(name);
  if (!run) {
    log('unknown game command: ' + name, 'warn');
    return;
  }
  const said = run();
  if (said) log(said);
}

function onKey(e) {
  audio.unlock();
  if (e.code === 'Escape') {
    if (running() || game.panels.at(-1) === 'pause') command('togglePause');
    else closePanel();
  } else if (e.code === 'KeyP') {
    command('togglePause');
  }
}

function resize() {
  view.resize(window.innerWidth, window.innerHeight);
  dirty = true;
}

function restore() {
  const raw = loadSave();
  const saved = readSave(raw, floors.length);
  if (!saved) {
    startLevel(0);
    log(raw == null ? 'new game' : 'save not recognised, starting a new game', raw == null ? 'info' : 'warn');
    return;
  }
  Object.assign(game, { total: saved.total, unlocked: saved.unlocked, best: saved.best, settings: saved.settings });
  startLevel(saved.level, saved.spot);
  game.player.time = saved.time;
  game.player.falls = saved.falls;
  log(`restored level ${saved.level + 1} from the save`);
}

let last = 0;
let readySent = false;
// Game commands named in the start URL (VESK_START_QUERY=command=pause&command=help)
// run once the game is up, so makers can rehearse what the shell sends.
const rehearsed = new URLSearchParams(location.search).getAll('command');

function frame(now) {
  const seconds = now / 1000;
  let dt = last ? Math.min(seconds - last, 0.25) : 0;
  last = seconds;
  const { lookX, lookY, ...keys } = input.take();
  if (running()) {
    look(game.player, lookX, lookY, game.settings.sensitivity);
    // Small fixed-size steps keep walls and edges solid at low frame rates.
    while (dt > 0 && running()) {
      const h = Math.min(dt, 1 / 60);
      dt -= h;
      for (const event of step(game.player, game.floor, keys, h)) {
        if (event === 'goal') clearFloor();
        else audio.play(event);
        if (event === 'fall') ui.banner('You fell. Back to the start of the floor.', 1.5);
      }
    }
    dirty = true;
  }
  if (dirty) {
    dirty = false;
    view.render(game.player, seconds);
    ui.hud(game.level + 1, levels[game.level].name, game.player.time, game.player.falls);
    ui.hint(running() && !input.captured ? 'Click to look around · Esc for the menu' : '');
  }
  if (!readySent) {
    readySent = true;
    post({ cmd: 'ready' });
    if (inShell && running()) input.capture();
    for (const name of rehearsed) command(name);
  }
  requestAnimationFrame(frame);
}

if (view.kind !== 'webgl') log('WebGL is not available, drawing a map view instead: ' + view.reason, 'warn');
log(`${view.kind} view`);
view.canvas.addEventListener('webglcontextlost', () => log('WebGL context lost', 'warn'));
view.canvas.addEventListener('webglcontextrestored', () => {
  log('WebGL context restored');
  dirty = true;
});
restore();
audio.setVolume(game.settings.volume);
audio.load();

window.VeskGame = { command };
if (!inShell) {
  document.addEventListener('visibilitychange', () => command(document.hidden ? 'pause' : 'resume-visible'));
}
document.addEventListener('click', (e) => {
  audio.unlock();
  if (running() && e.target.tagName === 'CANVAS') input.capture();
});
window.addEventListener('resize', resize);
resize();
requestAnimationFrame(frame);
