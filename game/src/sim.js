// The player's movement on a floor: walking, walls, jumping, falling and reaching the goal.
import { hasGround, isWall, tileAt, yawToGoal, GOAL } from './floors.js';

export const EYE_HEIGHT = 0.75;
const SPEED = 3.2;
const TURN_SPEED = 2.4;
const GRAVITY = 22;
const JUMP_SPEED = 7;
const RADIUS = 0.22;
const LAND_DEPTH = -0.35;
const LOST_DEPTH = -7;
const MAX_PITCH = 1.35;
const LOOK_SCALE = 0.0025;
const MAX_STEP = 1 / 30;

export function createPlayer(floor, spot) {
  const at = spot && canStand(floor, spot.x, spot.z) ? spot : floor.start;
  const yaw = Number.isFinite(at.yaw) ? at.yaw : yawToGoal(floor, at.x, at.z);
  return { x: at.x, z: at.z, y: 0, vy: 0, yaw, pitch: 0, grounded: true, time: 0, falls: 0 };
}

export function canStand(floor, x, z) {
  return Number.isFinite(x) && Number.isFinite(z) && hasGround(floor, x, z) && !touchesWall(floor, x, z);
}

export function look(player, dx, dy, sensitivity) {
  player.yaw -= dx * LOOK_SCALE * sensitivity;
  player.pitch = Math.max(-MAX_PITCH, Math.min(MAX_PITCH, player.pitch - dy * LOOK_SCALE * sensitivity));
}

// input: { forward, strafe, turn } each in [-1, 1], and jump. Returns the events of this step, in order.
export function step(player, floor, input, dt) {
  const events = [];
  dt = Math.min(dt, MAX_STEP);
  player.time += dt;
  player.yaw -= (input.turn || 0) * TURN_SPEED * dt;

  if (player.y > -0.2) walk(player, floor, input, dt);

  const ground = hasGround(floor, player.x, player.z);
  if (player.grounded && !ground) player.grounded = false;
  if (player.grounded && input.jump) {
    player.grounded = false;
    player.vy = JUMP_SPEED;
    events.push('jump');
  }
  if (!player.grounded) {
    player.vy -= GRAVITY * dt;
    player.y += player.vy * dt;
    if (player.y <= 0 && player.vy <= 0) {
      if (ground && player.y > LAND_DEPTH) {
        player.y = 0;
        player.vy = 0;
        player.grounded = true;
        events.push('land');
      } else if (player.y < LOST_DEPTH) {
        respawn(player, floor);
        events.push('fall');
      }
    }
  }
  if (player.grounded && tileAt(floor, player.x, player.z) === GOAL) events.push('goal');
  return events;
}

function walk(player, floor, input, dt) {
  let f = input.forward || 0;
  let s = input.strafe || 0;
  const len = Math.hypot(f, s);
  if (len === 0) return;
  if (len > 1) {
    f /= len;
    s /= len;
  }
  const sin = Math.sin(player.yaw);
  const cos = Math.cos(player.yaw);
  const dx = (-sin * f + cos * s) * SPEED * dt;
  const dz = (-cos * f - sin * s) * SPEED * dt;
  // One axis at a time, so that walls are slid along rather than stuck to.
  if (!touchesWall(floor, player.x + dx, player.z)) player.x += dx;
  if (!touchesWall(floor, player.x, player.z + dz)) player.z += dz;
}

function touchesWall(floor, x, z) {
  return (
    isWall(floor, x - RADIUS, z - RADIUS) ||
    isWall(floor, x + RADIUS, z - RADIUS) ||
    isWall(floor, x - RADIUS, z + RADIUS) ||
    isWall(floor, x + RADIUS, z + RADIUS)
  );
}

function respawn(player, floor) {
  Object.assign(player, {
    x: floor.start.x,
    z: floor.start.z,
    y: 0,
    vy: 0,
    pitch: 0,
    grounded: true,
    yaw: yawToGoal(floor, floor.start.x, floor.start.z),
  });
  player.falls += 1;
}
