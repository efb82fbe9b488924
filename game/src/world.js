// Draws the floor and the player's view: three.js when WebGL is there, a flat map from above when it is not.
import { FLOOR, WALL, GOAL } from './floors.js';
import { EYE_HEIGHT } from './sim.js';

const SKY = 0x16202c;
const TILE_A = 0x8aa1b4;
const TILE_B = 0x74899b;
const WALL_COLOR = 0x76648f;
const GOAL_COLOR = 0x4fd18b;

// Returns { kind, canvas, setFloor(floor), render(player, seconds), resize(w, h) }; the map view also says
// in `reason` why WebGL could not be used.
export function createView(canvas) {
  try {
    if (typeof THREE === 'undefined') throw new Error('three.js did not load');
    return createGlView(canvas);
  } catch (e) {
    const flat = document.createElement('canvas');
    flat.id = canvas.id;
    canvas.replaceWith(flat);
    const view = createFlatView(flat);
    view.reason = e.message;
    return view;
  }
}

function createGlView(canvas) {
  const renderer = new THREE.WebGLRenderer({ canvas, antialias: false, powerPreference: 'low-power' });
  renderer.setPixelRatio(Math.min(window.devicePixelRatio || 1, 2));
  const scene = new THREE.Scene();
  scene.background = new THREE.Color(SKY);
  scene.fog = new THREE.Fog(SKY, 5, 20);
  scene.add(new THREE.HemisphereLight(0xdfeaff, 0x30283a, 1.6));
  const sun = new THREE.DirectionalLight(0xfff2dd, 1.8);
  sun.position.set(4, 10, 3);
  scene.add(sun);

  const camera = new THREE.PerspectiveCamera(70, 1, 0.05, 60);
  camera.rotation.order = 'YXZ';
  const level = new THREE.Group();
  scene.add(level);
  const beacon = new THREE.Mesh(
    new THREE.OctahedronGeometry(0.18),
    new THREE.MeshStandardMaterial({ color: GOAL_COLOR, emissive: GOAL_COLOR, emissiveIntensity: 0.8 }),
  );
  scene.add(beacon);

  const floorGeometry = new THREE.BoxGeometry(0.96, 0.3, 0.96);
  const wallGeometry = new THREE.BoxGeometry(1, 1.2, 1);
  const tileMaterial = new THREE.MeshStandardMaterial({ roughness: 0.8 });
  const wallMaterial = new THREE.MeshStandardMaterial({ color: WALL_COLOR, roughness: 0.9 });
  const goalMaterial = new THREE.MeshStandardMaterial({ color: GOAL_COLOR, emissive: GOAL_COLOR, emissiveIntensity: 0.35 });

  function instanced(geometry, material, cells, y) {
    const mesh = new THREE.InstancedMesh(geometry, material, Math.max(cells.length, 1));
    mesh.count = cells.length;
    const m = new THREE.Matrix4();
    const color = new THREE.Color();
    cells.forEach(([i, j], n) => {
      mesh.setMatrixAt(n, m.makeTranslation(i + 0.5, y, j + 0.5));
      if (material === tileMaterial) mesh.setColorAt(n, color.setHex((i + j) % 2 ? TILE_A : TILE_B));
    });
    return mesh;
  }

  return {
    kind: 'webgl',
    canvas,
    setFloor(floor) {
      for (const child of [...level.children]) {
        level.remove(child);
        child.dispose();
      }
      const cells = { [FLOOR]: [], [WALL]: [], [GOAL]: [] };
      for (let j = 0; j < floor.depth; j++) {
        for (let i = 0; i < floor.width; i++) cells[floor.tiles[j * floor.width + i]]?.push([i, j]);
      }
      level.add(instanced(floorGeometry, tileMaterial, cells[FLOOR], -0.15));
      level.add(instanced(wallGeometry, wallMaterial, cells[WALL], 0.6));
      level.add(instanced(floorGeometry, goalMaterial, cells[GOAL], -0.15));
      beacon.position.set(floor.goal.x, 0.55, floor.goal.z);
    },
    render(player, seconds) {
      camera.position.set(player.x, player.y + EYE_HEIGHT, player.z);
      camera.rotation.set(player.pitch, player.yaw, 0);
      beacon.rotation.y = seconds * 1.5;
      beacon.position.y = 0.55 + Math.sin(seconds * 2) * 0.08;
      renderer.render(scene, camera);
    },
    resize(w, h) {
      renderer.setSize(w, h, false);
      camera.aspect = w / Math.max(h, 1);
      camera.updateProjectionMatrix();
    },
  };
}

function createFlatView(canvas) {
  const g = canvas.getContext('2d');
  const hex = (c) => '#' + c.toString(16).padStart(6, '0');
  let floor = null;

  return {
    kind: '2d',
    canvas,
    setFloor(f) {
      floor = f;
    },
    render(player) {
      const { width: w, height: h } = canvas;
      g.fillStyle = hex(SKY);
      g.fillRect(0, 0, w, h);
      if (!floor) return;
      const size = Math.floor(Math.min((w * 0.8) / floor.width, (h * 0.8) / floor.depth));
      const ox = Math.floor((w - size * floor.width) / 2);
      const oy = Math.floor((h - size * floor.depth) / 2);
      for (let j = 0; j < floor.depth; j++) {
        for (let i = 0; i < floor.width; i++) {
          const t = floor.tiles[j * floor.width + i];
          if (!t) continue;
          const c = t === WALL ? WALL_COLOR : t === GOAL ? GOAL_COLOR : (i + j) % 2 ? TILE_A : TILE_B;
          g.fillStyle = hex(c);
          g.fillRect(ox + i * size + 1, oy + j * size + 1, size - 2, size - 2);
        }
      }
      // The player as an arrowhead; it shrinks while falling.
      const scale = size * 0.35 * Math.max(0.2, 1 + player.y / 7);
      g.save();
      g.translate(ox + player.x * size, oy + player.z * size);
      g.rotate(-player.yaw);
      g.fillStyle = '#ffd166';
      g.beginPath();
      g.moveTo(0, -scale);
      g.lineTo(scale * 0.7, scale * 0.8);
      g.lineTo(-scale * 0.7, scale * 0.8);
      g.closePath();
      g.fill();
      g.restore();
      g.fillStyle = '#c9d6e3';
      g.font = '14px sans-serif';
      g.fillText('Map view: WebGL is not available here', 16, h - 16);
    },
    resize(w, h) {
      canvas.width = w;
      canvas.height = h;
    },
  };
}
