// Placement rules of the scene that do not need a GPU: colour sets, clipping
// planes, the modelling light rig and body bounds.

export type Vec3 = [number, number, number];

export interface ColourSet {
  face: string;
  edge: string;
  hover: string;
  selection: string;
  backgroundTop: string;
  backgroundBottom: string;
}

export const kColourSets: Record<"light" | "dark", ColourSet> = {
  light: { face: "#c3ccd6", edge: "#1b2129", hover: "#ff8c1a", selection: "#2f7bf5", backgroundTop: "#f4f7fa", backgroundBottom: "#c2ccd8" },
  dark: { face: "#c3ccd6", edge: "#10141a", hover: "#ff8c1a", selection: "#2f7bf5", backgroundTop: "#4a5462", backgroundBottom: "#1d232b" },
};

export const kBodyPalette = ["#c3ccd6", "#d6cbb4", "#bccdbd", "#cbbfd3", "#b9cbd9", "#d4bdb8"] as const;

const add = (a: Vec3, b: Vec3, s = 1): Vec3 => [a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]];
const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

export interface Sphere {
  center: Vec3;
  radius: number;
}

/** Near and far planes around the scene sphere (radius 87 about the origin when it has none). */
export function clipPlanes(scene: Sphere, cameraPosition: Vec3, viewDirection: Vec3, perspective: boolean): { near: number; far: number } {
  const s = scene.radius > 0 && Number.isFinite(scene.radius) ? scene : { center: [0, 0, 0] as Vec3, radius: 87 };
  const d = dot(add(s.center, cameraPosition, -1), viewDirection);
  const r = 1.05 * s.radius + 0.001;
  if (!perspective) return { near: d - r, far: d + r };
  const far = Math.max(d + r, 1);
  return { near: Math.max(d - r, far / 5000), far };
}

/** Key and fill lights relative to the camera's right X, up Y and backward Z axes about the target T. */
export function lightPositions(target: Vec3, right: Vec3, up: Vec3, back: Vec3, sceneRadius: number): { key: Vec3; fill: Vec3 } {
  const a = 4 * Math.max(Number.isFinite(sceneRadius) ? sceneRadius : 0, 50);
  const key = add(add(add(target, back, a), up, 0.6 * a), right, -0.35 * a);
  const fill = add(add(add(target, back, 0.5 * a), up, -0.5 * a), right, 0.8 * a);
  return { key, fill };
}

export interface Box {
  min: Vec3;
  max: Vec3;
}

export const emptyBox = (): Box => ({ min: [Infinity, Infinity, Infinity], max: [-Infinity, -Infinity, -Infinity] });

export const isValidBox = (b: Box) =>
  [...b.min, ...b.max].every(Number.isFinite) && b.min[0] <= b.max[0] && b.min[1] <= b.max[1] && b.min[2] <= b.max[2];

/** The vertices' box grown by every finite edge point; empty when any bound ends up non-finite. */
/**
 * Widens `b` (the least x, y and z, then the greatest) to take in the points of `a`, three numbers a point; with
 * `onlyFinite` a point with a coordinate that is not finite is passed over, otherwise it makes the bounds not finite.
 * One loop with no allocation: a new revision of a large part waits for it before its first frame.
 */
export function growBounds(b: number[], a: ArrayLike<number>, onlyFinite: boolean): void {
  let x0 = b[0]!, y0 = b[1]!, z0 = b[2]!, x1 = b[3]!, y1 = b[4]!, z1 = b[5]!;
  const points = a.length / 3;
  for (let i = 0; i < points; i++) {
    const x = a[3 * i]!, y = a[3 * i + 1]!, z = a[3 * i + 2]!;
    if (onlyFinite && !(Number.isFinite(x) && Number.isFinite(y) && Number.isFinite(z))) continue;
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    z0 = Math.min(z0, z);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
    z1 = Math.max(z1, z);
  }
  b[0] = x0;
  b[1] = y0;
  b[2] = z0;
  b[3] = x1;
  b[4] = y1;
  b[5] = z1;
}

/** The box of a body's vertices and of its edge points that are finite; empty when a vertex is not finite. */
export function bodyBox(positions: ArrayLike<number>, edgePoints: ArrayLike<number>): Box {
  const b = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  growBounds(b, positions, false);
  growBounds(b, edgePoints, true);
  return b.every(Number.isFinite) ? { min: [b[0]!, b[1]!, b[2]!], max: [b[3]!, b[4]!, b[5]!] } : emptyBox();
}

export function sphereOfBox(b: Box): Sphere {
  if (!isValidBox(b)) return { center: [0, 0, 0], radius: 0 };
  const center: Vec3 = [(b.min[0] + b.max[0]) / 2, (b.min[1] + b.max[1]) / 2, (b.min[2] + b.max[2]) / 2];
  const radius = Math.hypot(b.max[0] - center[0], b.max[1] - center[1], b.max[2] - center[2]);
  return Number.isFinite(radius) ? { center, radius } : { center: [0, 0, 0], radius: 0 };
}

export function unionBoxes(boxes: Box[]): Box {
  const out = emptyBox();
  for (const b of boxes.filter(isValidBox)) {
    for (let k = 0; k < 3; k++) {
      out.min[k] = Math.min(out.min[k]!, b.min[k]!);
      out.max[k] = Math.max(out.max[k]!, b.max[k]!);
    }
  }
  return out;
}
