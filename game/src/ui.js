// The heads-up display and the overlay panels (pause, levels, settings, controls, the end).

const $ = (id) => document.getElementById(id);

export function formatTime(seconds) {
  const m = Math.floor(seconds / 60);
  const s = (seconds % 60).toFixed(1).padStart(4, '0');
  return `${m}:${s}`;
}

// Called every frame: only touch the page when the text changes.
function setText(id, text) {
  const node = $(id);
  if (node.textContent !== text) node.textContent = text;
}

function el(tag, props = {}, ...children) {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
}

function button(label, onclick, props = {}) {
  return el('button', { type: 'button', onclick, ...props }, label);
}

function slider(label, value, min, max, step, onchange) {
  const out = el('output', {}, String(value));
  const input = el('input', { type: 'range', min, max, step, value });
  input.oninput = () => {
    out.textContent = input.value;
    onchange(Number(input.value));
  };
  return el('label', { className: 'slider' }, el('span', {}, label), input, out);
}

// act: { resume, back, newGame, openEpisodes, openSettings, help, startLevel(i), setVolume(v),
//        setSensitivity(s), fullscreen?, quit?, openLink(url) }
export function createUi(act) {
  const panel = $('panel');
  let bannerTimer = 0;

  const pages = {
    pause: () => [
      el('h2', {}, 'Paused'),
      button('Resume', act.resume, { className: 'primary' }),
      button('Levels…', act.openEpisodes),
      button('Settings…', act.openSettings),
      button('Controls…', act.help),
      button('New game', act.newGame),
      act.fullscreen && button('Full screen', act.fullscreen),
      act.quit && button('Quit', act.quit),
    ],
    episodes: ({ levels, unlocked, best, current }) => [
      el('h2', {}, 'Levels'),
      el(
        'ol',
        { className: 'levels' },
        ...levels.map((level, i) =>
          el(
            'li',
            {},
            button(
              `${level.name}${best[i] ? ' · best ' + formatTime(best[i]) : ''}`,
              () => act.startLevel(i),
              { disabled: i > unlocked, className: i === current ? 'current' : '' },
            ),
          ),
        ),
      ),
      button('Back', act.back),
    ],
    settings: ({ settings }) => [
      el('h2', {}, 'Settings'),
      slider('Volume', settings.volume, 0, 1, 0.05, act.setVolume),
      slider('Mouse sensitivity', settings.sensitivity, 0.2, 3, 0.1, act.setSensitivity),
      button('Done', act.back, { className: 'primary' }),
    ],
    help: () => [
      el('h2', {}, 'Controls'),
      el(
        'dl',
        {},
        ...[
          ['W A S D', 'walk and step sideways'],
          ['↑ ↓', 'walk'],
          ['← → or Q E', 'turn'],
          ['Mouse', 'look around (click the game first)'],
          ['Space', 'jump'],
          ['Esc or P', 'pause and menu'],
        ].flatMap(([k, v]) => [el('dt', {}, k), el('dd', {}, v)]),
      ),
      el('p', {}, 'Reach the green tile on each floor. Step off the edge and you start the floor again.'),
      el('p', { className: 'small' }, 'Drawn with ', button('three.js', () => act.openLink('https://threejs.org/'), { className: 'link' })),
      button('Back', act.back, { className: 'primary' }),
    ],
    finished: ({ total }) => [
      el('h2', {}, 'All floors cleared'),
      el('p', {}, `Total time ${formatTime(total)}`),
      button('New game', act.newGame, { className: 'primary' }),
      button('Levels…', act.openEpisodes),
    ],
  };

  return {
    show(name, data = {}) {
      panel.replaceChildren(...pages[name](data).filter(Boolean));
      panel.dataset.page = name;
      panel.hidden = false;
      (panel.querySelector('button.primary') ?? panel.querySelector('button:not([disabled])'))?.focus();
    },
    hide() {
      panel.hidden = true;
      panel.replaceChildren();
      delete panel.dataset.page;
    },
    hud(levelNumber, name, time, falls) {
      setText('hud-level', `Floor ${levelNumber} · ${name}`);
      setText('hud-time', formatTime(time));
      setText('hud-falls', falls ? `falls ${falls}` : '');
    },
    hint(text) {
      setText('hint', text);
      $('hint').hidden = !text;
    },
    banner(text, seconds = 2) {
      const b = $('banner');
      b.textContent = text;
      b.hidden = false;
      clearTimeout(bannerTimer);
      bannerTimer = setTimeout(() => (b.hidden = true), seconds * 1000);
    },
  };
}
