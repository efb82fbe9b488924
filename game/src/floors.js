// A level's floor: a grid of tiles, one world unit each, tile (i, j) covering x in [i, i+1), z in [j, j+1).

export const VOID = 0;
export const FLOOR = 1;
export const WALL = 2;
export const GOAL = 3;

const codes = { '.': FLOOR, S: FLOOR, '#': WALL, G: GOAL };

export function parseFloor(rows) {
  const width = Math.max(...rows.map((r) => r.length));
  const depth = rows.length;
  const tiles = new Uint8Array(width * depth);
  let start = null;
  let goal = null;
  rows.forEach((row, j) => {
    for (let i = 0; i < row.length; i++) {
      const ch = row[i];
      if (ch === ' ') continue;
      if (!(ch in codes)) throw new Error(`unknown tile '${ch}' at ${i},${j}`);
      tiles[j * width + i] = codes[ch];
      if (ch === 'S') start = { x: i + 0.5, z: j + 0.5 };
      if (ch === 'G') goal = { x: i + 0.5, z: j + 0.5 };
    }
  });
  if (!start || !goal) throw new Error('a level needs one S and one G');
  return { width, depth, tiles, start, goal };
}

export function tileAt(floor, x, z) {
  const i = Math.floor(x);
  const j = Math.floor(z);
  if (i < 0 || j < 0 || i >= floor.width || j >= floor.depth) return VOID;
  return floor.tiles[j * floor.width + i];
}

export function hasGround(floor, x, z) {
  const t = tileAt(floor, x, z);
  return t === FLOOR || t === GOAL;
}

export function isWall(floor, x, z) {
  return tileAt(floor, x, z) === WALL;
}

// Heading (radians about +y, 0 looking towards -z) from a point towards the goal.
export function yawToGoal(floor, x, z) {
  return Math.atan2(x - floor.goal.x, z - floor.goal.z);
}
