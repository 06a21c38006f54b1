// Camera framing and orientation rules. Directions point from the target
// towards the camera ("back"); the world's up axis is +Z.
import type { Box, Vec3 } from "./scene_math";
import { isValidBox } from "./scene_math";

export const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
export const cross = (a: Vec3, b: Vec3): Vec3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
export const scale = (a: Vec3, s: number): Vec3 => [a[0] * s, a[1] * s, a[2] * s];
export const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
export const addv = (a: Vec3, b: Vec3): Vec3 => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const length = (a: Vec3) => Math.hypot(a[0], a[1], a[2]);
export function normalize(a: Vec3): Vec3 {
  const l = length(a);
  return l > 0 ? scale(a, 1 / l) : [0, 0, 0];
}

export type StandardView = "front" | "back" | "left" | "right" | "top" | "bottom" | "iso";

export const kStandardViews: Record<StandardView, Vec3> = {
  front: [0, -1, 0],
  back: [0, 1, 0],
  left: [-1, 0, 0],
  right: [1, 0, 0],
  top: normalize([0, -0.00001, 1]),
  bottom: normalize([0, -0.00001, -1]),
  iso: normalize([1, -1, 1]),
};

/** A direction along ±Z is tilted slightly so that "up +Z" stays defined. */
export function safeDirection(d: Vec3): Vec3 | null {
  const n = normalize(d);
  if (length(n) === 0) return null;
  if (Math.abs(n[0]) <= 1e-9 && Math.abs(n[1]) <= 1e-9) return normalize([0, -0.00001, n[2] > 0 ? 1 : -1]);
  return n;
}

export const kFallbackBox: Box = { min: [-50, -50, -50], max: [50, 50, 50] };
export const kFitMargin = 0.08;

export interface Fit {
  target: Vec3;
  distance: number;
  zoom: number;
  visibleHeight: number;
}

/** The view basis of a camera looking along −direction with up +Z. */
export function viewBasis(direction: Vec3): { right: Vec3; up: Vec3; back: Vec3 } {
  const back = normalize(direction);
  let right = normalize(cross([0, 0, 1], back));
  if (length(right) === 0) right = [1, 0, 0];
  const up = cross(back, right);
  return { right, up, back };
}

export function fitBox(
  box: Box | null,
  direction: Vec3,
  aspect: number,
  perspective: boolean,
  fovDeg = 35,
  margin = kFitMargin,
): Fit {
  const b = box && isValidBox(box) ? box : kFallbackBox;
  const { right, up, back } = viewBasis(direction);
  const lo = [Infinity, Infinity, Infinity];
  const hi = [-Infinity, -Infinity, -Infinity];
  for (let i = 0; i < 8; i++) {
    const corner: Vec3 = [i & 1 ? b.max[0] : b.min[0], i & 2 ? b.max[1] : b.min[1], i & 4 ? b.max[2] : b.min[2]];
    const p = [dot(corner, right), dot(corner, up), dot(corner, back)];
    for (let k = 0; k < 3; k++) {
      lo[k] = Math.min(lo[k]!, p[k]!);
      hi[k] = Math.max(hi[k]!, p[k]!);
    }
  }
  const mid = [0, 1, 2].map((k) => (lo[k]! + hi[k]!) / 2) as Vec3;
  const target = addv(addv(scale(right, mid[0]), scale(up, mid[1])), scale(back, mid[2]));
  const wx = Math.max(hi[0]! - lo[0]!, 1e-6);
  const wy = Math.max(hi[1]! - lo[1]!, 1e-6);
  const visibleHeight = Math.max(wy, wx / aspect) / Math.max(1 - 2 * margin, 0.1);
  const diagonal = length(sub(b.max, b.min));
  const distance = perspective
    ? visibleHeight / (2 * Math.tan((fovDeg * Math.PI) / 360)) + (hi[2]! - lo[2]!) / 2
    : 2 * Math.max(diagonal, 1);
  return { target, distance, zoom: perspective ? 1 : 100 / visibleHeight, visibleHeight };
}

function rotate(v: Vec3, axis: Vec3, radians: number): Vec3 {
  // Rodrigues' rotation about a unit axis.
  const c = Math.cos(radians);
  const s = Math.sin(radians);
  const k = normalize(axis);
  return addv(addv(scale(v, c), scale(cross(k, v), s)), scale(k, dot(k, v) * (1 - c)));
}

export interface Frame {
  back: Vec3;
  up: Vec3;
}

/** Yaw about up, then pitch about right (= up × back), then −roll about back. */
export function turnFrame(frame: Frame, yawDeg: number, pitchDeg: number, rollDeg: number): Frame {
  const rad = Math.PI / 180;
  let { back, up } = frame;
  back = rotate(back, up, yawDeg * rad);
  const right = normalize(cross(up, back));
  back = rotate(back, right, pitchDeg * rad);
  up = rotate(up, right, pitchDeg * rad);
  up = rotate(up, back, -rollDeg * rad);
  return snapFrame({ back: normalize(back), up: normalize(up) });
}

/** Snaps a nearly upright view to up +Z, and a view straight along ±Z to a slightly tilted one. */
export function snapFrame(frame: Frame): Frame {
  const { back, up } = frame;
  if (Math.abs(back[2]) > 1 - 1e-6) {
    if (Math.abs(up[2]) < 1e-6) return { back: normalize(addv(back, scale(up, 0.00001))), up: [0, 0, 1] };
    return frame;
  }
  // World Z as seen in the view plane.
  const zInPlane = normalize(sub([0, 0, 1], scale(back, back[2])));
  if (dot(zInPlane, up) >= Math.cos((0.5 * Math.PI) / 180)) return { back, up: [0, 0, 1] };
  return frame;
}

const kWorldAxes: Vec3[] = [[1, 0, 0], [-1, 0, 0], [0, 1, 0], [0, -1, 0], [0, 0, 1], [0, 0, -1]];

/** The world axis that, projected into the plane perpendicular to n, lies closest to `current`. */
export function bestUpAxis(n: Vec3, current: Vec3): Vec3 {
  let best: Vec3 | null = null;
  let bestScore = -Infinity;
  for (const axis of kWorldAxes) {
    const projected = sub(axis, scale(n, dot(axis, n)));
    if (length(projected) < 1e-9) continue;
    const score = dot(normalize(projected), current);
    if (score > bestScore + 1e-9) {
      best = normalize(projected);
      bestScore = score;
    }
  }
  return best ?? [0, 0, 1];
}

export function nearestAxis(v: Vec3, among: Vec3[] = kWorldAxes): Vec3 {
  let best = among[0]!;
  for (const a of among) if (dot(a, v) > dot(best, v)) best = a;
  return best;
}

/** The frame that looks straight at a face with normal n, or flips when it already does. */
export function normalToFrame(frame: Frame, n: Vec3 | null): Frame {
  if (n === null) {
    const back = nearestAxis(frame.back);
    const up = nearestAxis(frame.up, kWorldAxes.filter((a) => Math.abs(dot(a, back)) < 1e-9));
    return { back, up };
  }
  const normal = normalize(n);
  if (dot(frame.back, normal) > Math.cos((0.5 * Math.PI) / 180)) return { back: scale(normal, -1), up: frame.up };
  return { back: normal, up: bestUpAxis(normal, frame.up) };
}

export function normalToTwoFacesFrame(frame: Frame, a: Vec3, b: Vec3): Frame {
  const back = normalize(a);
  const perpendicular = sub(b, scale(back, dot(b, back)));
  if (length(perpendicular) < 1e-4) return { back, up: bestUpAxis(back, frame.up) };
  return { back, up: normalize(perpendicular) };
}

/**
 * Axis of a cylinder- or cone-like face from its vertex normals: the
 * eigenvector of the smallest eigenvalue of their covariance, when that
 * eigenvalue is small against the next one.
 */
export function faceAxisFromNormals(normals: Vec3[]): Vec3 | null {
  if (normals.length < 3) return null;
  const mean = scale(normals.reduce((s, n) => addv(s, n), [0, 0, 0] as Vec3), 1 / normals.length);
  const c = [
    [0, 0, 0],
    [0, 0, 0],
    [0, 0, 0],
  ];
  for (const n of normals) {
    const d = sub(n, mean);
    for (let i = 0; i < 3; i++) for (let j = 0; j < 3; j++) c[i]![j]! += d[i]! * d[j]!;
  }
  const { values, vectors } = jacobiEigen(c);
  const order = [0, 1, 2].sort((i, j) => values[i]! - values[j]!);
  const l0 = values[order[0]!]!;
  const l1 = values[order[1]!]!;
  if (!(l1 >= 1e-6 && l0 <= 0.02 * l1)) return null;
  const k = order[0]!;
  return normalize([vectors[0]![k]!, vectors[1]![k]!, vectors[2]![k]!]);
}

/** Cyclic Jacobi rotations on a symmetric 3 × 3 matrix; columns of `vectors` are eigenvectors. */
export function jacobiEigen(m: number[][]): { values: number[]; vectors: number[][] } {
  const a = m.map((r) => r.slice());
  const v = [
    [1, 0, 0],
    [0, 1, 0],
    [0, 0, 1],
  ];
  for (let sweep = 0; sweep < 50; sweep++) {
    const off = a[0]![1]! ** 2 + a[0]![2]! ** 2 + a[1]![2]! ** 2;
    if (off < 1e-22) break;
    for (const [p, q] of [[0, 1], [0, 2], [1, 2]] as const) {
      const apq = a[p]![q]!;
      if (apq === 0) continue;
      const theta = (a[q]![q]! - a[p]![p]!) / (2 * apq);
      const t = Math.sign(theta || 1) / (Math.abs(theta) + Math.sqrt(theta * theta + 1));
      const cs = 1 / Math.sqrt(t * t + 1);
      const sn = t * cs;
      for (let k = 0; k < 3; k++) {
        const akp = a[k]![p]!;
        const akq = a[k]![q]!;
        a[k]![p] = cs * akp - sn * akq;
        a[k]![q] = sn * akp + cs * akq;
      }
      for (let k = 0; k < 3; k++) {
        const apk = a[p]![k]!;
        const aqk = a[q]![k]!;
        a[p]![k] = cs * apk - sn * aqk;
        a[q]![k] = sn * apk + cs * aqk;
      }
      for (let k = 0; k < 3; k++) {
        const vkp = v[k]![p]!;
        const vkq = v[k]![q]!;
        v[k]![p] = cs * vkp - sn * vkq;
        v[k]![q] = sn * vkp + cs * vkq;
      }
    }
  }
  return { values: [a[0]![0]!, a[1]![1]!, a[2]![2]!], vectors: v };
}

/** Sector of a radial drag: none below 18 px, else by angle from up, clockwise, for n sectors. */
export function radialSector(dx: number, dy: number, n: number): number | null {
  if (Math.hypot(dx, dy) < 18) return null;
  let angle = Math.atan2(dx, -dy);
  if (angle < 0) angle += 2 * Math.PI;
  return Math.floor((angle + Math.PI / n) / ((2 * Math.PI) / n)) % n;
}

/** The engine's reverse-wheel flag: the classic preset zooms out on a forward roll unless the user reverses it. */
export const reverseWheelFor = (preset: string, reverseWheelZoom: boolean) => (preset === "classic") !== reverseWheelZoom;
